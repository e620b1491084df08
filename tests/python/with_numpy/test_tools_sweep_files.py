"""Files of labelled sweeps: a save that is killed part-way keeps the old file,
and load_sweep refuses torn, damaged, hostile or oversized files with one
ValueError that names the file, before it reads more than it may."""
import importlib.util
import json
import os
import signal
import subprocess
import sys
import textwrap
import time
import zipfile

import numpy as np
import pytest

from ondulo_tools import LabelledSweep, load_sweep

has_netcdf = (importlib.util.find_spec("xarray") is not None
              and importlib.util.find_spec("netCDF4") is not None)
needs_netcdf = pytest.mark.skipif(not has_netcdf, reason="NetCDF needs xarray and netCDF4, which PyPy "
                                  "lacks (no wheels of pandas or of the netCDF library)")
FORMATS = ["npz", pytest.param("netcdf", marks=needs_netcdf)]


def labelled(values, wavelengths=None, **options):
    """A sweep over polarization x wavelength x mode of the given values."""
    values = np.asarray(values)
    return LabelledSweep({"neff": values}, {"polarization": ["TE"],
                                            "wavelength": wavelengths if wavelengths is not None
                                            else np.linspace(1.2, 1.6, values.shape[1]),
                                            "mode": np.arange(values.shape[2])},
                         ("polarization", "wavelength", "mode"), **options)


@pytest.fixture
def small():
    return labelled([[[2.9, 2.1], [2.8, np.nan], [2.7, np.nan]]],
                    coord_attrs={"wavelength": {"units": "um"}}, attrs={"title": "film"})


def refused(path, match=None, **options):
    """load_sweep's one ValueError, naming the file."""
    with pytest.raises(ValueError, match=match) as caught:
        load_sweep(path, **options)
    assert f"cannot load a sweep from {os.fspath(path)!r}: " in str(caught.value)
    return str(caught.value)


# ---- saving: all or nothing -----------------------------------------------------

SAVER = textwrap.dedent("""
    import sys
    import numpy as np
    from ondulo_tools import LabelledSweep
    path, format, size = sys.argv[1], sys.argv[2], int(sys.argv[3])
    def labelled(value):
        return LabelledSweep({"neff": np.full((1, size, 2), value)},
                             {"polarization": ["TE"], "wavelength": np.arange(1.0, size + 1.0), "mode": [0, 1]},
                             ("polarization", "wavelength", "mode"))
    sweeps = [labelled(1.0), labelled(2.0)]
    print("saving", flush=True)
    count = 0
    while True:
        sweeps[count % 2].save(path, format=format)
        count += 1
""")


def kill_while_writing(child, folder, full_size, fraction):
    """Kill ``child`` once a file in ``folder`` is part-written, at least
    ``fraction`` of ``full_size`` long (or after two seconds)."""
    deadline = time.monotonic() + 2.0
    try:
        while time.monotonic() < deadline:
            for entry in os.scandir(folder):
                try:
                    size = entry.stat().st_size
                except FileNotFoundError:
                    continue
                if fraction * full_size <= size < full_size and (size or fraction == 0):
                    return
    finally:
        child.send_signal(signal.SIGKILL)
        child.wait()


@pytest.mark.child_processes
@pytest.mark.parametrize("format", FORMATS)
@pytest.mark.parametrize("fraction", [0.0, 0.3, 0.7, 0.95])
def test_a_save_killed_while_writing_leaves_a_whole_file(tmp_path, format, fraction):
    """A process that saves sweeps of 12 MB over one file again and again,
    killed once a file it writes has some of its bytes: the file is always
    one whole sweep (the first, or one the process finished), and a file
    left part-written beside it is refused."""
    size = 500_000
    path = tmp_path / "modes.data"
    first = LabelledSweep({"neff": np.full((1, size, 2), 0.5)},
                          {"polarization": ["TE"], "wavelength": np.arange(1.0, size + 1.0), "mode": [0, 1]},
                          ("polarization", "wavelength", "mode"))
    first.save(path, format=format)
    environment = dict(os.environ, PYTHONPATH=os.pathsep.join(sys.path))
    child = subprocess.Popen([sys.executable, "-c", SAVER, str(path), format, str(size)],
                             stdout=subprocess.PIPE, env=environment)
    try:
        assert child.stdout.readline() == b"saving\n"
    finally:
        kill_while_writing(child, tmp_path, path.stat().st_size, fraction)
    loaded = load_sweep(path)
    assert loaded.shape == first.shape and loaded.coords["wavelength"].tolist() == first.coords["wavelength"].tolist()
    value = loaded["neff"][0, 0, 0]
    assert value in (0.5, 1.0, 2.0) and (loaded["neff"] == value).all()
    for leftover in tmp_path.glob(".modes.data.*.tmp"):
        try:
            partial = load_sweep(leftover)
        except ValueError as error:
            assert repr(str(leftover)) in str(error)
        else:   # killed between its last byte and the rename
            assert (partial["neff"] == partial["neff"][0, 0, 0]).all()


@pytest.mark.parametrize("format", FORMATS)
@pytest.mark.parametrize("kept", [0.1, 0.5, 0.9, 0.999])
def test_a_torn_file_is_refused(tmp_path, format, kept):
    """The first part of a saved file, as a killed write leaves it: NetCDF
    that would read as NaN, a zip file without its directory."""
    values = np.random.default_rng(1).uniform(1.5, 3.0, (1, 20_000, 2))
    labelled(values).save(tmp_path / "whole", format=format)
    data = (tmp_path / "whole").read_bytes()
    (tmp_path / "torn").write_bytes(data[: int(len(data) * kept)])
    refused(tmp_path / "torn")


def test_a_failed_save_keeps_the_old_file_and_leaves_nothing_beside_it(tmp_path, small, monkeypatch):
    path = tmp_path / "modes.npz"
    small.save(path)
    before = path.read_bytes()

    def full_disk(file, **arrays):
        file.write(b"PK\x03\x04 partial")
        raise OSError(28, "No space left on device")

    monkeypatch.setattr(np, "savez", full_disk)
    with pytest.raises(OSError, match="No space left"):
        labelled(np.zeros((1, 3, 1))).save(path)
    assert path.read_bytes() == before
    assert sorted(os.listdir(tmp_path)) == ["modes.npz"]


def test_a_save_keeps_the_permissions_and_writes_through_a_link(tmp_path, small):
    path = tmp_path / "modes.npz"
    small.save(path)
    os.chmod(path, 0o640)
    small.save(path)
    assert path.stat().st_mode & 0o777 == 0o640
    link = tmp_path / "latest.npz"
    link.symlink_to(path)
    other = labelled(np.ones((1, 2, 1)))
    other.save(link)
    assert link.is_symlink() and load_sweep(path) == other


# ---- round trips --------------------------------------------------------------------

@pytest.mark.parametrize("format", FORMATS)
def test_complex_values_stay_complex(tmp_path, format):
    values = np.array([[[2.1 + 1e-4j, np.nan], [2.0 - 3e-7j, 1.5 + 0j]]])
    result = labelled(values)
    assert result["neff"].dtype == np.complex128
    result.save(tmp_path / "lossy", format=format)
    loaded = load_sweep(tmp_path / "lossy")
    assert loaded["neff"].dtype == np.complex128
    assert loaded == result and loaded["neff"].tobytes() == result["neff"].tobytes()


@pytest.mark.parametrize("format", FORMATS)
@pytest.mark.parametrize("units", ["days since 2000-01-01", "seconds", "hours", "um"])
def test_a_units_attribute_is_kept_as_text_and_the_coordinate_as_numbers(tmp_path, format, units):
    """NetCDF readers turn a coordinate with time units into dates or
    durations; a sweep's coordinates stay the numbers saved."""
    result = labelled(np.full((1, 3, 1), 2.5), coord_attrs={"wavelength": {"units": units}},
                      data_attrs={"neff": {"units": "1", "scale_factor": "2"}})
    result.save(tmp_path / "sweep", format=format)
    loaded = load_sweep(tmp_path / "sweep")
    assert loaded.coords["wavelength"].dtype == np.float64
    assert loaded == result and loaded.coord_attrs["wavelength"] == {"units": units}
    assert loaded.attrs == result.attrs


# ---- hostile and malformed files ---------------------------------------------------

def npz_parts(tmp_path, result):
    """The members of the .npz file that ``save`` writes for ``result``."""
    result.save(tmp_path / "base.npz")
    with np.load(tmp_path / "base.npz") as archive:
        return {name: archive[name] for name in archive.files}


def rezip(path, parts, compression=zipfile.ZIP_STORED):
    with zipfile.ZipFile(path, "w", compression) as archive:
        for name, array in parts.items():
            with archive.open(name if "." in name else name + ".npy", "w", force_zip64=True) as member:
                if isinstance(array, bytes):
                    member.write(array)
                else:
                    np.lib.format.write_array(member, np.asanyarray(array), allow_pickle=False)


def with_meta(parts, **changes):
    meta = json.loads(str(parts["meta"]))
    meta.update(changes)
    return dict(parts, meta=np.array(json.dumps(meta)))


def npy_header(shape, dtype="<f8"):
    """A .npy header that declares ``shape`` and no data after it."""
    header = repr({"descr": dtype, "fortran_order": False, "shape": shape}).encode()
    header += b" " * (63 - (len(header) + 10) % 64) + b"\n"
    return b"\x93NUMPY\x01\x00" + len(header).to_bytes(2, "little") + header


def half_file(path, parts):
    rezip(path, parts)
    data = path.read_bytes()
    path.write_bytes(data[: len(data) // 2])


NPZ_CASES = {
    "torn zip": (half_file, "no zip directory at its end"),
    "trailing bytes": (lambda path, parts: (rezip(path, parts), path.write_bytes(path.read_bytes() + b"\0" * 100)),
                       "no zip directory at its end"),
    "other npz": (lambda path, parts: rezip(path, {"values": np.zeros(3)}), "not one that LabelledSweep.save wrote"),
    "member not an array": (lambda path, parts: rezip(path, dict(parts, **{"notes.txt": b"text"})),
                            "not one that LabelledSweep.save wrote \\(member 'notes.txt'\\)"),
    "extra array": (lambda path, parts: rezip(path, dict(parts, data_7=np.zeros(3))), "are not those"),
    "missing array": (lambda path, parts: rezip(path, {k: v for k, v in parts.items() if k != "coord_1"}),
                      "are not those"),
    "unknown layout": (lambda path, parts: rezip(path, with_meta(parts, layout="other/9")), "unknown layout"),
    "description of numbers": (lambda path, parts: rezip(path, dict(parts, meta=np.zeros(4))), "not a short text"),
    "description not JSON": (lambda path, parts: rezip(path, dict(parts, meta=np.array("{dims"))),
                             "JSONDecodeError"),
    "deeply nested description": (lambda path, parts: rezip(path, dict(parts, meta=np.array("[" * 200_000))),
                                  "RecursionError"),
    "description a list": (lambda path, parts: rezip(path, dict(parts, meta=np.array("[1, 2]"))),
                           "not a JSON object"),
    "dims a string": (lambda path, parts: rezip(path, with_meta(parts, dims="wavelength")),
                      "field 'dims' of its description is 'wavelength', not a list"),
    "a dim not a name": (lambda path, parts: rezip(path, with_meta(parts, dims=["polarization", 1.5, "mode"])),
                         "other things than names"),
    "attribute not text": (lambda path, parts: rezip(path, with_meta(parts, attrs={"title": 3})),
                           "must be str"),
    "coordinate attributes a list": (lambda path, parts: rezip(path, with_meta(parts, coord_attrs={"mode": [1]})),
                                     "other things than attributes"),
    "no checksum": (lambda path, parts: rezip(path, with_meta(parts, checksum=None)), "field 'checksum'"),
    "changed value": (lambda path, parts: rezip(path, dict(parts, data_0=parts["data_0"] + 1e-15)),
                      "do not match its checksum"),
    "changed attribute": (lambda path, parts: rezip(path, with_meta(parts, attrs={"title": "other"})),
                          "do not match its checksum"),
    "quantity of the wrong shape": (lambda path, parts: rezip(path, dict(parts, data_0=np.zeros((1, 2, 2)))),
                                    r"has the shape \(1, 2, 2\), not the coordinates' \(1, 3, 2\)"),
    "quantity of integers": (lambda path, parts: rezip(path, dict(parts, data_0=np.zeros((1, 3, 2), int))),
                             "not float64 or complex128"),
    "quantity of float32": (lambda path, parts: rezip(path, dict(parts, data_0=np.zeros((1, 3, 2), "f4"))),
                            "not float64 or complex128"),
    "quantity of records": (lambda path, parts: rezip(path, dict(parts, data_0=np.zeros((1, 3, 2), "f8,f8"))),
                            "of the type"),
    "quantity of objects": (lambda path, parts: rezip(path, dict(parts, data_0=npy_header((1, 3, 2), "|O"))),
                            "of the type object"),
    "quantity in Fortran order": (lambda path, parts: rezip(path, dict(parts, data_0=np.asfortranarray(
        np.zeros((1, 3, 2))))), "Fortran order"),
    "coordinate of two dimensions": (lambda path, parts: rezip(path, dict(parts, coord_1=np.zeros((3, 1)))),
                                     "not a one-dimensional array"),
    "coordinate of complex numbers": (lambda path, parts: rezip(path, dict(parts, coord_1=np.zeros(3, complex))),
                                      "not a one-dimensional array of numbers or text"),
    "huge declared shape": (lambda path, parts: rezip(path, dict(parts, coord_1=npy_header((10**9,)),
                                                                 data_0=npy_header((1, 10**9, 2)))),
                            "declare 24000000024 bytes"),
    "short member": (lambda path, parts: rezip(path, dict(parts, data_0=npy_header((1, 3, 2)))), "EOF"),
    "many members": (lambda path, parts: rezip(path, {f"a{number}": b"" for number in range(5000)}),
                     "lists 5000 members"),
}


@pytest.mark.parametrize("case", sorted(NPZ_CASES))
def test_a_malformed_npz_file_gives_one_error_naming_the_file(tmp_path, small, case):
    build, message = NPZ_CASES[case]
    path = tmp_path / "hostile.npz"
    build(path, npz_parts(tmp_path, small))
    refused(path, message)


def test_a_npz_of_the_layout_before_checksums_is_still_read(tmp_path, small):
    """Its zip directory comes last and each member has a CRC-32: a torn or
    changed one still fails."""
    parts = npz_parts(tmp_path, small)
    meta = json.loads(str(parts["meta"]))
    del meta["checksum"]
    meta["layout"] = "ondulo_tools.LabelledSweep/1"
    rezip(tmp_path / "old.npz", dict(parts, meta=np.array(json.dumps(meta))))
    assert load_sweep(tmp_path / "old.npz") == small
    data = bytearray((tmp_path / "old.npz").read_bytes())
    position = data.index(np.ascontiguousarray(parts["data_0"]).tobytes())
    data[position] ^= 1
    (tmp_path / "changed.npz").write_bytes(bytes(data))
    refused(tmp_path / "changed.npz", "Bad CRC-32 for file 'data_0.npy'")


def test_a_compressed_npz_is_refused_by_its_declared_size_before_it_expands(tmp_path, small):
    """8 MB of zeros deflate to 8 kB; the sizes the file declares are checked
    against max_bytes before anything is decompressed."""
    result = labelled(np.zeros((1, 500_000, 2)), wavelengths=np.full(500_000, 1.55))
    parts = npz_parts(tmp_path, result)
    rezip(tmp_path / "bomb.npz", parts, zipfile.ZIP_DEFLATED)
    assert (tmp_path / "bomb.npz").stat().st_size < 100_000
    refused(tmp_path / "bomb.npz", "declare 12000024 bytes, more than max_bytes=1000000", max_bytes=1_000_000)
    assert load_sweep(tmp_path / "bomb.npz") == result   # under the default of 1 GiB
    with pytest.raises(TypeError, match="argument 'max_bytes' must be int, not float"):
        load_sweep(tmp_path / "bomb.npz", max_bytes=1e9)
    with pytest.raises(ValueError, match="argument 'max_bytes' must be at least 0, not -1"):
        load_sweep(tmp_path / "bomb.npz", max_bytes=-1)


def test_a_file_of_neither_format_and_a_missing_file(tmp_path):
    (tmp_path / "text.nc").write_text("not a sweep")
    refused(tmp_path / "text.nc", "neither NetCDF nor .npz")
    (tmp_path / "binary").write_bytes(b"\xff\xfe\x00 not text")
    refused(tmp_path / "binary", "neither NetCDF nor .npz")
    with pytest.raises(FileNotFoundError):
        load_sweep(tmp_path / "absent.npz")


def netcdf_file(path, variables, dims, checksum=None):
    """A NetCDF file written with netCDF4 alone: ``variables`` maps a name
    to (dimensions, NumPy type, values or None for nothing written)."""
    import netCDF4

    with netCDF4.Dataset(path, "w") as dataset:
        for name, size in dims.items():
            dataset.createDimension(name, size)
        for name, (over, dtype, values) in variables.items():
            variable = dataset.createVariable(name, dtype, over, zlib=values is None,
                                              chunksizes=(1,) * len(over) if values is None and over else None)
            if values is not None:
                variable[...] = values
        if checksum is not None:
            dataset.setncattr("ondulo_tools_checksum", checksum)


SWEEP_DIMS = {"polarization": 1, "wavelength": 3, "mode": 2}


def sweep_variables(**changes):
    variables = {
        "polarization": (("polarization",), str, np.array(["TE"], dtype=object)),
        "wavelength": (("wavelength",), "f8", np.array([1.2, 1.4, 1.6])),
        "mode": (("mode",), "i8", np.array([0, 1])),
        "neff": (("polarization", "wavelength", "mode"), "f8", np.full((1, 3, 2), 2.5)),
    }
    variables.update(changes)
    return variables


NETCDF_CASES = {
    "no checksum": (sweep_variables(), SWEEP_DIMS, "holds no checksum"),
    "wrong checksum": (sweep_variables(), SWEEP_DIMS, "do not match its checksum"),
    "no quantity": ({"mode": (("mode",), "i8", np.array([0, 1]))}, {"mode": 2}, "holds no quantity"),
    "quantities over other dimensions": (
        sweep_variables(beta=(("wavelength", "mode"), "f8", np.zeros((3, 2)))), SWEEP_DIMS,
        r"quantity 'beta' has the dimensions \('wavelength', 'mode'\)"),
    "quantity of integers": (sweep_variables(neff=(("polarization", "wavelength", "mode"), "i4",
                                                   np.zeros((1, 3, 2), "i4"))), SWEEP_DIMS, "not float64"),
    "quantity of text": (sweep_variables(neff=(("polarization", "wavelength", "mode"), str,
                                               np.full((1, 3, 2), "x", dtype=object))),
                         SWEEP_DIMS, "not float64"),
    "dimension without coordinate": ({k: v for k, v in sweep_variables().items() if k != "mode"}, SWEEP_DIMS,
                                     "the dimension 'mode' has no coordinate"),
    "huge declared shape": (
        {"wavelength": (("wavelength",), "f8", None),
         "neff": (("polarization", "wavelength", "mode"), "f8", None),
         "polarization": (("polarization",), "f8", None), "mode": (("mode",), "f8", None)},
        {"polarization": 1, "wavelength": 200_000_000, "mode": 2}, "declare 4800000024 bytes"),
}


@needs_netcdf
@pytest.mark.parametrize("case", sorted(NETCDF_CASES))
def test_a_malformed_netcdf_file_gives_one_error_naming_the_file(tmp_path, case):
    variables, dims, message = NETCDF_CASES[case]
    path = tmp_path / "hostile.nc"
    netcdf_file(path, variables, dims, checksum="sha256:" + "0" * 64 if case == "wrong checksum" else None)
    assert path.stat().st_size < 100_000
    refused(path, message)


@needs_netcdf
def test_a_changed_value_in_a_saved_netcdf_file_is_refused(tmp_path, small):
    import netCDF4

    small.save(tmp_path / "modes.nc")
    assert load_sweep(tmp_path / "modes.nc") == small
    with netCDF4.Dataset(tmp_path / "modes.nc", "r+") as dataset:
        dataset["neff"][0, 1, 1] = 2.0   # was NaN: a mode that was not there
    refused(tmp_path / "modes.nc", "do not match its checksum")


@needs_netcdf
def test_a_netcdf_file_over_max_bytes_is_refused_before_it_is_read(tmp_path, small):
    small.save(tmp_path / "modes.nc")
    refused(tmp_path / "modes.nc", "declare 96 bytes, more than max_bytes=95", max_bytes=95)
    assert load_sweep(tmp_path / "modes.nc", max_bytes=96) == small
