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

Reading needs PyYAML (``pip install 'ondulo[materials]'``).
"""
from __future__ import annotations

import importlib
import os
from typing import Any, Dict, List, Optional, Tuple

from .database_formulas import DatabaseFormula
from .dispersion_models import Combined, Tabulated
from .material_base import Material


def _yaml() -> Any:
    try:
        return importlib.import_module("yaml")
    except ImportError:
        raise ImportError("reading refractive-index database files needs PyYAML: "
                          "pip install 'ondulo[materials]' (or pip install pyyaml)") from None


def _numbers(where: str, field: str, value: Any) -> List[float]:
    """A field that holds numbers separated by blanks (or a bare number, or a list)."""
    if isinstance(value, (int, float)) and not isinstance(value, bool):
        return [float(value)]
    parts = value.split() if isinstance(value, str) else value
    try:
        return [float(part) for part in parts]
    except (TypeError, ValueError):
        raise ValueError(f"{where}: '{field}' must hold numbers, not {value!r}") from None


def _table(where: str, entry: Dict[str, Any], columns: int) -> Any:
    import numpy as np

    if "data" not in entry:
        raise ValueError(f"{where}: a tabulated entry needs 'data'")
    rows = []
    for number, line in enumerate(str(entry["data"]).splitlines(), start=1):
        if not line.strip():
            continue
        values = _numbers(where, "data", line)
        if len(values) != columns:
            raise ValueError(f"{where}: line {number} of 'data' has {len(values)} numbers, "
                             f"{columns} expected (wavelength and {columns - 1} values): {line.strip()!r}")
        rows.append(values)
    if len(rows) < 2:
        raise ValueError(f"{where}: a table needs at least two lines of data")
    return np.array(rows)


def _entry(where: str, entry: Any, name: str, source: str, interpolation: str) -> Tuple[Optional[Material], Optional[Material]]:
    """The n part and the k part that one DATA entry gives."""
    if not isinstance(entry, dict) or "type" not in entry:
        raise ValueError(f"{where}: every DATA entry needs a 'type'")
    kind = " ".join(str(entry["type"]).split()).lower()
    if kind.startswith("formula "):
        try:
            formula = int(kind.split()[1])
        except ValueError:
            formula = 0
        if not 1 <= formula <= 9:
            raise ValueError(f"{where}: unknown formula type {entry['type']!r} (formulas 1 to 9 are known)")
        span = entry.get("wavelength_range", entry.get("range"))
        if span is None:
            raise ValueError(f"{where}: formula {formula} needs 'wavelength_range'")
        bounds = _numbers(where, "wavelength_range", span)
        if len(bounds) != 2:
            raise ValueError(f"{where}: 'wavelength_range' must hold two numbers, not {span!r}")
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
        raise ValueError(f"{where}: unknown type {entry['type']!r}; known: formula 1 to 9, "
                         "tabulated n, tabulated k, tabulated nk")
    data = _table(where, entry, tables[kind])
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
        ValueError: the file is not such a YAML file, or an entry is
            malformed; the message names the file and the entry.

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
    with open(path, encoding="utf-8") as stream:
        try:
            document = yaml.safe_load(stream)
        except yaml.YAMLError as error:
            raise ValueError(f"{where}: not a readable YAML file: {error}") from None
    if not isinstance(document, dict) or not isinstance(document.get("DATA"), list) or not document["DATA"]:
        raise ValueError(f"{where}: a refractive-index database file needs a non-empty DATA list")
    if name is None:
        stem = os.path.splitext(os.path.basename(where))[0]
        parent = os.path.basename(os.path.dirname(os.path.abspath(where)))
        name = f"{parent}/{stem}" if parent else stem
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
