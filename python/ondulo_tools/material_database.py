"""Materials from the YAML files of the public refractive-index database, read from a local copy.

A file holds ``REFERENCES``, ``COMMENTS`` and a ``DATA`` list; each entry has
a ``type``:

- ``formula 1`` to ``formula 9`` with ``coefficients`` (C1 C2 ...) and
  ``wavelength_range`` (or the older ``range``): n from that formula
  (``ondulo_tools.materials.DatabaseFormula``);
- ``tabulated n``, ``tabulated k``, ``tabulated nk`` with ``data``: lines of
  ``wavelength n``, ``wavelength k`` or ``wavelength n k``.

Wavelengths are in um throughout. An entry gives n, k or both; a file gives
n once and k at most once. n alone is a lossless material; with k (from a
table) it is complex n + ik over the overlap of both ranges. Tables are
interpolated as ``Tabulated`` does (monotone cubic by default).

Reading needs PyYAML (``pip install 'ondulo[materials]'``), with its C
parser (libyaml) when it has one. A file of more than ``MAX_FILE_BYTES``
(16 MiB) is refused, and so are anchors and aliases (``&name``, ``*name``):
the database does not use them, and an alias repeated inside aliases makes a
few hundred bytes stand for gigabytes of text.
"""
from __future__ import annotations

import importlib
import math
import os
import re
from typing import Any, Dict, List, Optional, Tuple

from .database_formulas import DatabaseFormula
from .dispersion_models import Combined, Tabulated
from .material_base import Material


#: The largest file that ``load_database_file`` reads, in bytes (the
#: database's largest tables take a few hundred kB).
MAX_FILE_BYTES = 16 << 20
#: The deepest nesting of lists and mappings in a file (the database's files
#: nest three levels).
_MAX_DEPTH = 32
#: A plain scalar that YAML reads as an integer (decimal, or 0x, 0o, 0b with
#: digits and underscores), and the most characters one may have.
_INTEGER = re.compile(r"[-+]?(?:[0-9][0-9_]*|0[xX][0-9a-fA-F_]+|0[oO][0-7_]+|0[bB][01_]+)")
_MAX_INTEGER_DIGITS = 320


def _yaml() -> Any:
    try:
        return importlib.import_module("yaml")
    except ImportError:
        raise ImportError("reading refractive-index database files needs PyYAML: "
                          "pip install 'ondulo[materials]' (or pip install pyyaml)") from None


def _numbers(where: str, field: str, value: Any) -> List[float]:
    """A field that holds numbers separated by blanks (or a bare number, or a list)."""
    if isinstance(value, (int, float)) and not isinstance(value, bool):
        value = [value]
    if isinstance(value, str):
        parts: List[Any] = value.split()
    elif isinstance(value, list):
        parts = value
    else:
        raise ValueError(f"{where}: '{field}' must hold numbers, not {type(value).__name__}")
    try:
        numbers = [float(part) for part in parts if not isinstance(part, bool)]
    except OverflowError:   # an integer that no float holds
        raise ValueError(f"{where}: '{field}' must hold finite numbers, not {_shown(value)}") from None
    except (TypeError, ValueError):
        numbers = []
    if len(numbers) != len(parts) or not all(isinstance(part, (int, float, str)) for part in parts):
        raise ValueError(f"{where}: '{field}' must hold numbers, not {_shown(value)}")
    if not all(math.isfinite(number) for number in numbers):
        raise ValueError(f"{where}: '{field}' must hold finite numbers, not {_shown(value)}")
    return numbers


def _shown(value: Any) -> str:
    """A value for a message, cut short."""
    if isinstance(value, int) and value.bit_length() > 256:
        return f"an integer of {value.bit_length()} bits"   # repr() of a huge one may be refused
    if isinstance(value, list):
        text = "[" + ", ".join(_shown(item) for item in value[:8]) + (", ...]" if len(value) > 8 else "]")
    else:
        text = repr(value)
    return text if len(text) <= 80 else text[:77] + "..."


def _text(where: str, entry: Dict[str, Any], field: str) -> str:
    value = entry[field]
    if not isinstance(value, str):
        raise ValueError(f"{where}: '{field}' must be text, not {type(value).__name__}")
    return value


def _table(where: str, entry: Dict[str, Any], kind: str, columns: int) -> Any:
    import numpy as np

    if "data" not in entry:
        raise ValueError(f"{where}: a tabulated entry needs 'data'")
    rows = []
    for number, line in enumerate(_text(where, entry, "data").splitlines(), start=1):
        if not line.strip():
            continue
        values = _numbers(where, "data", line)
        if len(values) != columns:
            raise ValueError(f"{where}: line {number} of 'data' has {len(values)} numbers, "
                             f"{columns} expected (wavelength and {columns - 1} values): {line.strip()!r}")
        rows.append(values)
    if len(rows) < 2:
        raise ValueError(f"{where}: a table needs at least two lines of data")
    table = np.array(rows)
    for column, quantity in enumerate(("wavelength", "n", "k")[1:columns], start=1):
        if kind == "tabulated k" and column == 1:
            quantity = "k"
        negative = np.flatnonzero(table[:, column] < 0)
        if negative.size:
            first = int(negative[0])
            raise ValueError(f"{where}: {quantity} must not be negative, not {float(table[first, column])!r} "
                             f"(at wavelength {float(table[first, 0])!r})")
    return table


def _entry(where: str, entry: Any, name: str, source: str, interpolation: str) -> Tuple[Optional[Material], Optional[Material]]:
    """The n part and the k part that one DATA entry gives."""
    if not isinstance(entry, dict) or "type" not in entry:
        raise ValueError(f"{where}: every DATA entry needs a 'type'")
    kind = " ".join(_text(where, entry, "type").split()).lower()
    if kind.startswith("formula "):
        try:
            formula = int(kind.split()[1])
        except ValueError:
            formula = 0
        if not 1 <= formula <= 9:
            raise ValueError(f"{where}: unknown formula type {_shown(entry['type'])} (formulas 1 to 9 are known)")
        span = entry.get("wavelength_range", entry.get("range"))
        if span is None:
            raise ValueError(f"{where}: formula {formula} needs 'wavelength_range'")
        bounds = _numbers(where, "wavelength_range", span)
        if len(bounds) != 2:
            raise ValueError(f"{where}: 'wavelength_range' must hold two numbers, not {_shown(span)}")
        if "coefficients" not in entry:
            raise ValueError(f"{where}: formula {formula} needs 'coefficients'")
        coefficients = _numbers(where, "coefficients", entry["coefficients"])
        try:
            model = DatabaseFormula(formula, coefficients, wavelength_range=(bounds[0], bounds[1]),
                                    name=name, source=source)
        except ValueError as error:
            raise ValueError(f"{where}: {error}") from None
        return model, None
    tables = {"tabulated n": 2, "tabulated k": 2, "tabulated nk": 3}
    if kind not in tables:
        raise ValueError(f"{where}: unknown type {_shown(entry['type'])}; known: formula 1 to 9, "
                         "tabulated n, tabulated k, tabulated nk")
    data = _table(where, entry, kind, tables[kind])
    try:
        if kind == "tabulated n":
            return Tabulated(data[:, 0], data[:, 1], interpolation=interpolation, name=name, source=source), None
        if kind == "tabulated k":
            return None, Tabulated(data[:, 0], 0.0 * data[:, 1], data[:, 1], interpolation=interpolation,
                                   name=name, source=source)
        both = Tabulated(data[:, 0], data[:, 1], data[:, 2], interpolation=interpolation, name=name,
                         source=source)
    except ValueError as error:
        raise ValueError(f"{where}: {error}") from None
    return both, both


def _read_yaml(yaml: Any, path: "os.PathLike[str] | str", where: str) -> Any:
    """The document of a YAML file, read with the safe loader (the C one
    when PyYAML has it) after its events were checked: no anchor or alias,
    nesting at most ``_MAX_DEPTH`` deep, the file at most ``MAX_FILE_BYTES``."""
    with open(path, "rb") as stream:
        raw = stream.read(MAX_FILE_BYTES + 1)
    if len(raw) > MAX_FILE_BYTES:
        raise ValueError(f"{where}: the file is larger than {MAX_FILE_BYTES} bytes, the most a "
                         "database file is read with")
    try:
        text = raw.decode("utf-8")
    except UnicodeDecodeError as error:
        raise ValueError(f"{where}: not a readable YAML file: not UTF-8 text ({error})") from None
    loader = getattr(yaml, "CSafeLoader", None) or yaml.SafeLoader
    try:
        depth = 0
        for event in yaml.parse(text, Loader=loader):
            if isinstance(event, yaml.AliasEvent) or getattr(event, "anchor", None) is not None:
                raise ValueError(f"{where}: the file uses YAML anchors or aliases "
                                 f"(line {event.start_mark.line + 1}), which database files do not")
            if isinstance(event, (yaml.SequenceStartEvent, yaml.MappingStartEvent)):
                depth += 1
                if depth > _MAX_DEPTH:
                    raise ValueError(f"{where}: lists and mappings nest more than {_MAX_DEPTH} deep "
                                     f"(line {event.start_mark.line + 1})")
            elif isinstance(event, (yaml.SequenceEndEvent, yaml.MappingEndEvent)):
                depth -= 1
            elif (isinstance(event, yaml.ScalarEvent) and not event.style   # plain: None or ""
                  and len(event.value) > _MAX_INTEGER_DIGITS and _INTEGER.fullmatch(event.value)):
                # an integer beyond any float (1.8e308 has 309 digits); more than
                # 4300 digits, CPython's int() refuses it where PyPy's converts
                raise ValueError(f"{where}: a number of {len(event.value)} digits (line "
                                 f"{event.start_mark.line + 1}), more than any float holds")
        return yaml.load(text, Loader=loader)
    except yaml.YAMLError as error:
        raise ValueError(f"{where}: not a readable YAML file: {error}") from None


def load_database_file(path: "os.PathLike[str] | str", *, name: Optional[str] = None,
                       interpolation: str = "pchip") -> Material:
    """The material that a database YAML file describes.

    ``name`` defaults to the file's name without its extension (for
    ``.../SiO2/Malitson.yml``, "SiO2/Malitson"); the file's REFERENCES become
    the material's ``source`` and its COMMENTS part of its documentation.
    ``interpolation`` ("pchip" or "linear") applies to its tables.

    Raises:
        ImportError: PyYAML is not installed.
        OSError: the file cannot be read.
        ValueError: the file is not such a YAML file, is larger than
            ``MAX_FILE_BYTES``, uses anchors or aliases, or an entry is
            malformed (a field of the wrong type, a number that is NaN or
            infinite, a negative n or k in a table); the message names the
            file and the entry.

    >>> import pathlib, tempfile
    >>> path = pathlib.Path(tempfile.mkdtemp()) / "Malitson.yml"
    >>> _ = path.write_text('''
    ... REFERENCES: "I. H. Malitson. J. Opt. Soc. Am. 55, 1205-1209 (1965)"
    ... DATA:
    ...   - type: formula 1
    ...     wavelength_range: 0.21 6.7
    ...     coefficients: 0 0.6961663 0.0684043 0.4079426 0.1162414 0.8974794 9.896161
    ... ''')
    >>> silica = load_database_file(path, name="silica")
    >>> round(silica.n(1.55), 6), silica.wavelength_range
    (1.444024, (0.21, 6.7))
    """
    yaml = _yaml()
    where = os.fspath(path)
    if interpolation not in ("pchip", "linear"):
        raise ValueError(f"argument 'interpolation' must be 'pchip' or 'linear', not {interpolation!r}")
    document = _read_yaml(yaml, path, where)
    if not isinstance(document, dict) or not isinstance(document.get("DATA"), list) or not document["DATA"]:
        raise ValueError(f"{where}: a refractive-index database file needs a non-empty DATA list")
    if name is None:
        stem = os.path.splitext(os.path.basename(where))[0]
        parent = os.path.basename(os.path.dirname(os.path.abspath(where)))
        name = f"{parent}/{stem}" if parent else stem
    for field in ("REFERENCES", "COMMENTS"):
        value = document.get(field, "")
        if isinstance(value, bool) or not isinstance(value, (str, int, float)):
            raise ValueError(f"{where}: '{field}' must be text, not {type(value).__name__}")
    source = " ".join(str(document.get("REFERENCES", "")).split())
    comments = " ".join(str(document.get("COMMENTS", "")).split())

    real: Optional[Material] = None
    imaginary: Optional[Material] = None
    for number, entry in enumerate(document["DATA"], start=1):
        n_part, k_part = _entry(f"{where}, DATA entry {number}", entry, name, source, interpolation)
        if n_part is not None:
            if real is not None:
                raise ValueError(f"{where}, DATA entry {number}: n is given twice")
            real = n_part
        if k_part is not None:
            if imaginary is not None:
                raise ValueError(f"{where}, DATA entry {number}: k is given twice")
            imaginary = k_part
    if real is None:
        raise ValueError(f"{where}: the file gives k but no n")
    doc = (f"{name}, read from {where}.\n\nSource: {source or 'not stated'}\n"
           + (f"\nComments: {comments}\n" if comments else ""))
    if imaginary is None:
        real.__doc__ = doc
        return real
    if imaginary is real:
        real.__doc__ = doc
        return real
    return Combined(real, imaginary, name=name, source=source, doc=doc)
