"""Saved sweeps and material files, damaged in every way a disk, a transfer or
a hand can damage them: bits flipped, cut short at many places, bytes put in
or taken out, zip members swapped or rewritten, headers, shapes, types,
checksums and declared sizes edited.

load_sweep gives back exactly the sweep that was saved (when the damage does
not touch its meaning: the zip's order of members, its compression, the byte
order of an array) or raises one ValueError that names the file; the
material loader gives the material of the undamaged file when the YAML
document is unchanged, another well-formed material, or one ValueError that
names the file. Nothing else escapes, nothing hangs: every file is a few kB
and each load takes milliseconds.

NetCDF files are parsed by the HDF5 library before load_sweep sees them, and
the documentation says to open only NetCDF files you trust: what is promised
for them, and tested, is that a file cut short or whose values or checksum
changed is refused.
"""
import importlib.util
import io
import json
import os
import struct
import zipfile

import numpy as np
import pytest

hypothesis = pytest.importorskip("hypothesis")
from hypothesis import event, given, note  # noqa: E402
from hypothesis import strategies as st  # noqa: E402

from ondulo_tools import LabelledSweep, load_sweep  # noqa: E402
from fuzz_budget import examples  # noqa: E402
from tools_fuzz_inputs import FUZZ  # noqa: E402

# Each damaged file loads in a millisecond or two: more examples than the
# companion's default budget. PyYAML parses in Python under PyPy (no libyaml
# there), several times slower: fewer material files.
DAMAGE = hypothesis.settings(FUZZ, max_examples=examples(300))
DAMAGED_TEXT = hypothesis.settings(FUZZ, max_examples=examples(150))

has_netcdf = (importlib.util.find_spec("xarray") is not None
              and importlib.util.find_spec("netCDF4") is not None)
needs_netcdf = pytest.mark.skipif(not has_netcdf, reason="NetCDF needs xarray and netCDF4, which PyPy "
                                  "lacks (no wheels of pandas or of the netCDF library)")


def saved_sweep():
    """A small sweep with every kind of coordinate, NaN, a complex quantity and attributes."""
    return LabelledSweep(
        {"neff": np.array([[[2.9, 2.1], [2.8, np.nan], [2.7, np.nan]]]),
         "beta": np.array([[[11.5 + 1e-4j, np.nan], [11.2 - 3e-7j, 0j], [10.9 + 0j, np.nan]]])},
        {"polarization": ["TE"], "wavelength": [1.3, 1.45, 1.6], "mode": [0, 1]},
        ("polarization", "wavelength", "mode"),
        attrs={"title": "film"}, coord_attrs={"wavelength": {"units": "um"}},
        data_attrs={"neff": {"long_name": "effective index"}})


ORIGINAL = saved_sweep()


def same_sweep(loaded):
    """Equal to the saved sweep, every array of the same type and bits."""
    if loaded != ORIGINAL:
        return False
    pairs = [(loaded.coords[name], ORIGINAL.coords[name]) for name in ORIGINAL.dims]
    pairs += [(loaded[name], ORIGINAL[name]) for name in ORIGINAL.quantities]
    return all(a.dtype == b.dtype and a.shape == b.shape and a.tobytes() == b.tobytes() for a, b in pairs)


def loads_the_original_or_is_refused(path):
    """What load_sweep makes of ``path``: "same" or "refused"; anything else fails."""
    try:
        loaded = load_sweep(path)
    except ValueError as error:
        assert str(error).startswith(f"cannot load a sweep from {os.fspath(path)!r}: "), str(error)
        assert len(str(error)) < 2000, "the message holds the file's contents"
        return "refused"
    assert same_sweep(loaded), "a damaged file loaded as another sweep"
    return "same"


@pytest.fixture(scope="module")
def npz_bytes(tmp_path_factory):
    path = tmp_path_factory.mktemp("saved") / "sweep.npz"
    ORIGINAL.save(path)
    return path.read_bytes()


# ---- .npz: damage to the bytes --------------------------------------------------------

def flip(data, position, bit):
    data = bytearray(data)
    data[position % len(data)] ^= 1 << bit
    return bytes(data)


def overwrite(data, position, chunk):
    position %= len(data)
    return data[:position] + chunk + data[position + len(chunk):]


@st.composite
def damaged(draw, data):
    """A damaged copy of ``data``, and what was done to it."""
    size = len(data)
    kind = draw(st.sampled_from(["flip", "flips", "cut", "insert", "delete", "overwrite", "huge size"]))
    position = draw(st.integers(0, size - 1))
    if kind == "flip":
        bit = draw(st.integers(0, 7))
        return f"flip bit {bit} of byte {position}", flip(data, position, bit)
    if kind == "flips":
        for _ in range(draw(st.integers(2, 8))):
            data = flip(data, draw(st.integers(0, size - 1)), draw(st.integers(0, 7)))
        return "flips", data
    if kind == "cut":
        return f"cut at {position}", data[:position]
    if kind == "insert":
        chunk = draw(st.binary(min_size=1, max_size=16))
        return f"insert {chunk!r} at {position}", data[:position] + chunk + data[position:]
    if kind == "delete":
        length = draw(st.integers(1, 16))
        return f"delete {length} at {position}", data[:position] + data[position + length:]
    if kind == "overwrite":
        chunk = draw(st.binary(min_size=1, max_size=16))
        return f"overwrite {chunk!r} at {position}", overwrite(data, position, chunk)
    # sizes, counts and offsets of the zip records and .npy headers are
    # little-endian words: all ones declare the largest
    width = draw(st.sampled_from([2, 4, 8]))
    return f"{width} bytes of 0xff at {position}", overwrite(data, position, b"\xff" * width)


@DAMAGE
@given(data=st.data())
def test_a_damaged_npz_file_loads_as_saved_or_is_refused_by_name(tmp_path_factory, npz_bytes, data):
    what, mutant = data.draw(damaged(npz_bytes))
    note(what)
    path = tmp_path_factory.mktemp("damaged") / "sweep.npz"
    path.write_bytes(mutant)
    event(loads_the_original_or_is_refused(path))


def test_an_npz_file_cut_short_anywhere_is_refused(tmp_path, npz_bytes):
    """Every length from nothing to one byte short: a save that did not finish."""
    path = tmp_path / "cut.npz"
    for length in range(0, len(npz_bytes), max(1, len(npz_bytes) // examples(100))):
        path.write_bytes(npz_bytes[:length])
        assert loads_the_original_or_is_refused(path) == "refused", length


def test_a_member_whose_local_name_length_is_huge_is_refused_in_a_short_message(tmp_path, npz_bytes):
    """A local header that gives a name of 65,535 bytes: the zip reader reads
    that much of the file as the name and quotes it when it differs from the
    directory's; the refusal must not carry it."""
    with zipfile.ZipFile(io.BytesIO(npz_bytes)) as archive:
        offsets = [info.header_offset for info in archive.infolist()]
    path = tmp_path / "named.npz"
    for offset in offsets:
        mutant = bytearray(npz_bytes)
        mutant[offset + 26:offset + 28] = b"\xff\xff"
        path.write_bytes(bytes(mutant))
        assert loads_the_original_or_is_refused(path) == "refused", offset


def test_every_single_bit_flip_in_the_npz_members_is_refused(tmp_path, npz_bytes):
    """Each bit of each member's stored bytes (the arrays, their headers and
    the description): the member's CRC-32 or the checksum catches it."""
    with zipfile.ZipFile(io.BytesIO(npz_bytes)) as archive:
        infos = archive.infolist()
    spans = []
    for info in infos:
        # a local header: 30 bytes, then the name and the extra field of the lengths it gives
        name_length, extra_length = struct.unpack("<HH", npz_bytes[info.header_offset + 26:info.header_offset + 30])
        spans.append((info.header_offset + 30 + name_length + extra_length, info.compress_size))
    path = tmp_path / "flipped.npz"
    for start, length in spans:
        # every fourth byte by default, every fortieth under the sanitizers
        for position in range(start, start + length, max(1, 400 // examples(100))):
            path.write_bytes(flip(npz_bytes, position, position % 8))
            assert loads_the_original_or_is_refused(path) == "refused", position


# ---- .npz: damage to the members ------------------------------------------------------

def members(data):
    with zipfile.ZipFile(io.BytesIO(data)) as archive:
        return {info.filename: archive.read(info) for info in archive.infolist()}


def zipped(parts, compression=zipfile.ZIP_STORED):
    """A zip file of ``parts`` (name: bytes), in their order."""
    buffer = io.BytesIO()
    with zipfile.ZipFile(buffer, "w", compression) as archive:
        for name, content in parts.items():
            archive.writestr(name, content)
    return buffer.getvalue()


def npy(array):
    buffer = io.BytesIO()
    np.lib.format.write_array(buffer, np.asanyarray(array), allow_pickle=False)
    return buffer.getvalue()


def edited_meta(parts, edit):
    meta = json.loads(str(np.load(io.BytesIO(parts["meta.npy"]))))
    edit(meta)
    return dict(parts, **{"meta.npy": npy(np.array(json.dumps(meta)))})


def renamed(parts, first, second):
    swapped = dict(parts)
    swapped[first], swapped[second] = parts[second], parts[first]
    return swapped


def with_header(parts, member, old, new):
    """A member whose .npy header has ``old`` replaced by ``new`` (padded to its length)."""
    content = parts[member]
    header_end = content.index(b"\n") + 1
    header = content[:header_end].replace(old, new)
    return dict(parts, **{member: header + content[header_end:]})


def tampered_checksum(meta):
    digit = meta["checksum"][-1]
    meta["checksum"] = meta["checksum"][:-1] + ("0" if digit != "0" else "1")


# name: (what to do to the members, what load_sweep may make of it: "same" when
# the sweep stays what was saved, "refused", or either when the edit leaves the
# values as they were)
EITHER = ("same", "refused")
MEMBER_EDITS = {
    "members in reverse order": (lambda p: dict(reversed(list(p.items()))), "same"),
    "members compressed": (lambda p: p, "same"),
    "a quantity rewritten big-endian": (lambda p: dict(p, **{"data_0.npy": npy(
        np.load(io.BytesIO(p["data_0.npy"])).astype(">f8"))}), "same"),
    "two coordinates swapped": (lambda p: renamed(p, "coord_0.npy", "coord_1.npy"), "refused"),
    "a coordinate and a quantity swapped": (lambda p: renamed(p, "coord_1.npy", "data_0.npy"), "refused"),
    "two quantities swapped": (lambda p: renamed(p, "data_0.npy", "data_1.npy"), "refused"),
    "the description swapped with a quantity": (lambda p: renamed(p, "meta.npy", "data_0.npy"), "refused"),
    "a member twice": (lambda p: dict(p, **{"data_2.npy": p["data_0.npy"]}), "refused"),
    "the checksum tampered": (lambda p: edited_meta(p, tampered_checksum), "refused"),
    "the checksum of another length": (lambda p: edited_meta(p, lambda m: m.update(checksum="sha256:00")),
                                       "refused"),
    "the quantities listed in reverse": (lambda p: edited_meta(p, lambda m: m["quantities"].reverse()), "refused"),
    "a dimension renamed": (lambda p: edited_meta(p, lambda m: m["dims"].__setitem__(2, "order")), "refused"),
    "the description a huge number": (lambda p: dict(p, **{"meta.npy": npy(np.array("9" * 5000))}), "refused"),
    "a shape edited": (lambda p: with_header(p, "data_0.npy", b"(1, 3, 2)", b"(1, 2, 3)"), "refused"),
    "a shape of a huge length": (lambda p: with_header(p, "data_0.npy", b"(1, 3, 2)", b"(1, 3, 2" + b"0" * 40 + b")"),
                                 "refused"),
    "a shape of a negative length": (lambda p: with_header(p, "coord_1.npy", b"(3,)", b"(-3,)"), "refused"),
    "a type edited to big-endian": (lambda p: with_header(p, "data_0.npy", b"<f8", b">f8"), "refused"),
    "a type edited to float32": (lambda p: with_header(p, "data_0.npy", b"<f8", b"<f4"), "refused"),
    "a type edited to objects": (lambda p: with_header(p, "data_0.npy", b"'<f8'", b"'|O' "), "refused"),
    "a complex quantity read as float": (lambda p: with_header(p, "data_1.npy", b"<c16", b"<f8 "), "refused"),
    "Fortran order": (lambda p: with_header(p, "data_0.npy", b"False", b"True "), "refused"),
    "a header that is no dict": (lambda p: with_header(p, "data_0.npy", b"{", b"["), "refused"),
    "a header of a huge length": (lambda p: dict(p, **{"data_0.npy": b"\x93NUMPY\x02\x00\xff\xff\xff\xff"
                                                                     + p["data_0.npy"][10:]}), "refused"),
    "a header of another version": (lambda p: dict(p, **{"data_0.npy": b"\x93NUMPY\x09\x00"
                                                                       + p["data_0.npy"][8:]}), "refused"),
    "an array cut short": (lambda p: dict(p, **{"data_0.npy": p["data_0.npy"][:-8]}), "refused"),
    "an array with bytes after it": (lambda p: dict(p, **{"data_0.npy": p["data_0.npy"] + bytes(8)}), EITHER),
    "a member of a huge declared size": (lambda p: dict(p, **{"data_0.npy": p["data_0.npy"] + bytes(70_000)}),
                                         "refused"),
    "an empty description": (lambda p: dict(p, **{"meta.npy": b""}), "refused"),
}


@pytest.mark.parametrize("edit", sorted(MEMBER_EDITS))
def test_an_npz_file_with_edited_members_loads_as_saved_or_is_refused(tmp_path, npz_bytes, edit):
    change, expected = MEMBER_EDITS[edit]
    parts = change(members(npz_bytes))
    path = tmp_path / "edited.npz"
    path.write_bytes(zipped(parts, zipfile.ZIP_DEFLATED if edit == "members compressed" else zipfile.ZIP_STORED))
    assert loads_the_original_or_is_refused(path) in (expected if expected == EITHER else (expected,))


@pytest.mark.parametrize("field, value", [
    ("members", 0xFFFF), ("directory size", 0xFFFFFFFF), ("directory offset", 0xFFFFFFFF),
    ("members", 0), ("directory offset", 0),
])
def test_an_npz_file_whose_zip_directory_declares_other_sizes_is_refused(tmp_path, npz_bytes, field, value):
    """The end record of the zip directory: the count of members, the size
    and the offset of the directory."""
    end = npz_bytes.rindex(b"PK\x05\x06")
    offset, width = {"members": (10, 2), "directory size": (12, 4), "directory offset": (16, 4)}[field]
    data = bytearray(npz_bytes)
    data[end + offset:end + offset + width] = value.to_bytes(width, "little")
    if field == "members":
        data[end + 8:end + 10] = value.to_bytes(2, "little")   # the count on this disk too
    (tmp_path / "directory.npz").write_bytes(bytes(data))
    # the zip reader walks the directory by its size and offset: a count of 0 changes nothing
    allowed = EITHER if (field, value) == ("members", 0) else ("refused",)
    assert loads_the_original_or_is_refused(tmp_path / "directory.npz") in allowed


# ---- NetCDF: what is promised ---------------------------------------------------------

@pytest.fixture(scope="module")
def netcdf_bytes(tmp_path_factory):
    path = tmp_path_factory.mktemp("saved") / "sweep.nc"
    ORIGINAL.save(path, format="netcdf")
    assert same_sweep(load_sweep(path))
    return path.read_bytes()


@needs_netcdf
def test_a_netcdf_file_cut_short_anywhere_is_refused(tmp_path, netcdf_bytes):
    """A save that did not finish; the library reads the part that was
    written as NaN, which the checksum tells from "no mode"."""
    path = tmp_path / "cut.nc"
    for length in range(0, len(netcdf_bytes), max(1, len(netcdf_bytes) // 41)):
        path.write_bytes(netcdf_bytes[:length])
        assert loads_the_original_or_is_refused(path) == "refused", length


@needs_netcdf
@pytest.mark.parametrize("what", ["neff", "beta", "wavelength", "checksum"])
def test_a_netcdf_file_whose_values_or_checksum_changed_is_refused(tmp_path, netcdf_bytes, what):
    """Each bit flipped in turn, in the stored bytes of a quantity, a
    coordinate or the checksum attribute: values that read without error, as
    other numbers or another text."""
    if what == "checksum":
        stored = ORIGINAL._checksum().encode()
    else:
        values = ORIGINAL[what] if what in ORIGINAL.quantities else ORIGINAL.coords[what]
        # as the file stores them: big- or little-endian, a complex as its two parts
        candidates = [values.astype(values.dtype.newbyteorder(order)).tobytes() for order in "<>"]
        stored = next((c for c in candidates if c in netcdf_bytes), None)
        assert stored is not None, "the values are not stored in one piece"
    start = netcdf_bytes.index(stored)
    path = tmp_path / "changed.nc"
    for position in range(start, start + len(stored), max(1, len(stored) // 24)):
        bit = position % 8
        mutant = flip(netcdf_bytes, position, bit)
        if what == "checksum" and not chr(mutant[position]).isalnum():
            continue   # a flip into a byte that is no digit or letter leaves a text HDF5 may not read
        path.write_bytes(mutant)
        assert loads_the_original_or_is_refused(path) == "refused", position


# ---- material files ---------------------------------------------------------------------

yaml = pytest.importorskip("yaml", reason="the loader reads YAML with PyYAML (the materials extra)")
from ondulo_tools.materials import Material, load_database_file  # noqa: E402

MATERIAL_FILE = """\
# a database file with a formula for n and a table of k
REFERENCES: "A. Author, J. Example 1, 2 (1999)"
COMMENTS: "Room temperature"
DATA:
  - type: formula 2
    wavelength_range: 0.3 2.5
    coefficients: 0 1.1 0.01 0.2 0.04
  - type: tabulated k
    data: |
        0.4 1.0e-5
        1.0 4.0e-6
        3.0 2.0e-6
SPECS:
  temperature: 293 K
"""

# What a hand or a tool may put into a YAML file.
TOKENS = ["&a ", "*a", "!!binary ", "!!python/object:os.system ", "[", "]", "{", "}", ": ", "\n", "- ",
          "  ", "nan", ".inf", "-.inf", "-", "9" * 400, "9" * 5000, "1e400", "0x1F", "0o17", "1_000",
          "\t", "\x00", "\ufeff", "#", "'", '"', "? ", "<<: ", "~", "true", "2001-01-01", "formula 99",
          "tabulated nk", "|", ">", "%YAML 1.1\n---\n", "---\n", "..."]


@st.composite
def damaged_text(draw):
    text = MATERIAL_FILE
    kind = draw(st.sampled_from(["token", "tokens", "cut", "delete", "flip", "number"]))
    position = draw(st.integers(0, len(text)))
    if kind == "token":
        token = draw(st.sampled_from(TOKENS))
        return f"insert {token[:20]!r} at {position}", (text[:position] + token + text[position:]).encode()
    if kind == "tokens":
        for _ in range(draw(st.integers(2, 6))):
            position = draw(st.integers(0, len(text)))
            text = text[:position] + draw(st.sampled_from(TOKENS)) + text[position:]
        return "tokens", text.encode()
    if kind == "cut":
        return f"cut at {position}", text[:position].encode()
    if kind == "delete":
        length = draw(st.integers(1, 12))
        return f"delete {length} at {position}", (text[:position] + text[position + length:]).encode()
    if kind == "flip":
        data = text.encode()
        return f"flip at {position}", flip(data, min(position, len(data) - 1), draw(st.integers(0, 7)))
    # one number of the file replaced by another
    numbers = ["0.3", "2.5", "1.1", "0.01", "0.04", "0.4", "1.0e-5", "3.0", "2.0e-6"]
    old = draw(st.sampled_from(numbers))
    new = draw(st.sampled_from(["nan", ".nan", "inf", "-1", "0", "-0.0", "1e400", "1e-400", "9" * 400,
                                "-" + "9" * 5000, "1e308", "[1, 2]", "{a: 1}", "''"]))
    return f"{old} -> {new[:20]}", text.replace(old, new, 1).encode()


def parsed(data):
    """The YAML document of ``data``, or None when PyYAML cannot read it."""
    try:
        return yaml.safe_load(data.decode("utf-8"))
    except Exception:  # noqa: BLE001 - any failure: not a document to compare with
        return None


@pytest.fixture(scope="module")
def original_material(tmp_path_factory):
    path = tmp_path_factory.mktemp("material") / "glass.yml"
    path.write_text(MATERIAL_FILE, encoding="utf-8")
    return load_database_file(path, name="glass")


@DAMAGED_TEXT
@given(data=st.data())
def test_a_damaged_material_file_gives_a_material_or_one_error_naming_the_file(
        tmp_path_factory, original_material, data):
    what, mutant = data.draw(damaged_text())
    note(what)
    path = tmp_path_factory.mktemp("material") / "glass.yml"
    path.write_bytes(mutant)
    try:
        material = load_database_file(path, name="glass")
    except ValueError as error:
        event("refused")
        assert str(error).startswith(f"{path}"), str(error)
        assert len(str(error)) < 1000, "the message holds a number or the text spelt out in full"
        return
    event("loaded")
    assert isinstance(material, Material)
    low, high = material.wavelength_range
    assert 0 <= low <= high < float("inf")
    if parsed(mutant) == parsed(MATERIAL_FILE.encode()):
        # the same document (a comment or blank changed): the same material
        # (its documentation names the file, which lies elsewhere)
        assert type(material) is type(original_material) and material.source == original_material.source
        assert material.wavelength_range == original_material.wavelength_range
        grid = np.linspace(low, high, 9)
        assert material.n(grid).tobytes() == original_material.n(grid).tobytes()


@pytest.mark.parametrize("number", ["9" * 400, "-" + "9" * 400, "9" * 5000, "1" + "0" * 4300])
@pytest.mark.parametrize("field", ["coefficients", "wavelength_range", "data", "REFERENCES"])
def test_a_material_file_with_a_number_of_hundreds_of_digits_is_refused_by_name(tmp_path, number, field):
    """An integer that no float holds, or more digits than Python converts to text."""
    entries = {
        "coefficients": f"DATA:\n  - type: formula 5\n    range: 0.4 2\n    coefficients: [1.5, {number}]\n",
        "wavelength_range": f"DATA:\n  - type: formula 5\n    range: [0.4, {number}]\n    coefficients: 1.5\n",
        "data": f"DATA:\n  - type: tabulated n\n    data: |\n      1.0 1.5\n      2.0 {number}\n",
        "REFERENCES": f"REFERENCES: {number}\nDATA:\n  - type: formula 5\n    range: 0.4 2\n    coefficients: 1.5\n",
    }
    path = tmp_path / "digits.yml"
    path.write_text(entries[field], encoding="utf-8")
    with pytest.raises(ValueError) as caught:
        load_database_file(path)
    assert str(caught.value).startswith(str(path)), str(caught.value)
    assert len(str(caught.value)) < 400, str(caught.value)
