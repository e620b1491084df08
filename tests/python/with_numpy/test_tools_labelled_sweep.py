"""ondulo_tools.sweep with a builder of named parameters: the labelled result,
its values against direct find_modes calls, saving and loading, and errors."""
import importlib.util
import itertools
import math
import sys

import numpy as np
import pytest

import ondulo_tools
from ondulo import Polarization
from ondulo_tools import LabelledSweep, Stack, find_modes, guided_modes, load_sweep, sweep
from ondulo_tools.mode_sweep import sweep as grid_sweep

TE, TM = Polarization.TE, Polarization.TM


def coupler(thickness, gap):
    """Two silicon films in oxide, ``gap`` apart: the modes come in even/odd
    pairs, and a thicker film holds more of them."""
    return [(1.444, 1.0), (3.476, thickness), (1.444, gap), (3.476, thickness), (1.444, 1.0)]


def film(thickness, wavelength):
    """A film whose index falls with the wavelength (a made-up Cauchy law)."""
    return [(1.444, 1.0), (3.4 + 0.1 / wavelength**2, thickness), (1.0, 1.0)]


def soi(thickness):
    return Stack([("SiO2", 1.0), ("Si", thickness), (1.0, 1.0)])


def find(stack, wavelength, polarization):
    return find_modes(stack, wavelength=wavelength, polarization=polarization)


def check_against_find_modes(result, build, passes_wavelength):
    """Every point of the result against find_modes at that point: equal bits
    for each mode, NaN after the last guided one."""
    names = result.dims[1:-2]
    coords = result.coords
    counts = []
    for index in itertools.product(*(range(size) for size in result.shape[:-1])):
        polarization = TM if coords["polarization"][index[0]] == "TM" else TE
        parameters = {name: coords[name][i].item() for name, i in zip(names, index[1:-1])}
        wavelength = float(coords["wavelength"][index[-1]])
        if passes_wavelength:
            parameters["wavelength"] = wavelength
        modes = find(build(**parameters), wavelength, polarization)
        counts.append(len(modes))
        expected = {"neff": [m.neff for m in modes], "beta": [m.beta for m in modes],
                    "group_index": [m.group_index() for m in modes],
                    "beta2": [m.dispersion().beta2 for m in modes],
                    "beta3": [m.dispersion().beta3 for m in modes],
                    "D": [m.dispersion().D for m in modes]}
        for quantity in result.quantities:
            values = result[quantity][index]
            assert values[: len(modes)].tolist() == expected[quantity], (quantity, index)
            assert np.isnan(values[len(modes):]).all(), (quantity, index)
    return counts


@pytest.mark.parametrize("quantities", [("neff",), ("neff", "beta", "group_index"), ("group_index",),
                                        ("D", "neff", "beta2", "beta3")],
                         ids=["neff", "all", "group index", "dispersion"])
def test_every_point_holds_the_modes_of_find_modes_padded_with_nan(quantities):
    thicknesses, gaps, wavelengths = [0.22, 0.6], [0.3, 1.0], [1.3, 1.55, 2.0]
    result = sweep(coupler, wavelength=wavelengths, thickness=thicknesses, gap=gaps,
                   polarization=(TE, TM), quantities=quantities)
    assert result.dims == ("polarization", "thickness", "gap", "wavelength", "mode")
    assert result.quantities == quantities
    counts = check_against_find_modes(result, coupler, passes_wavelength=False)
    assert len(set(counts)) > 1, "the fixture should pad some points"
    assert result.shape == (2, 2, 2, 3, max(counts))
    assert result.coords["mode"].tolist() == list(range(max(counts)))
    assert result.coords["polarization"].tolist() == ["TE", "TM"]
    assert result.coords["thickness"].tolist() == thicknesses
    assert result.coords["gap"].tolist() == gaps
    assert result.coords["wavelength"].tolist() == wavelengths
    if quantities == ("neff",):
        # The effective index alone comes from guided_modes: the same bits.
        assert result["neff"][1, 1, 0, 2, : counts[-1]].tolist() == guided_modes(
            coupler(0.6, 0.3), wavelength=2.0, polarization=TM)


@pytest.mark.parametrize("order", [("gap", "thickness"), ("thickness", "gap")])
def test_the_dimensions_follow_the_order_of_the_call(order):
    grids = {"gap": [0.3, 0.5, 1.0], "thickness": [0.22, 0.4]}
    result = sweep(coupler, **{name: grids[name] for name in order}, wavelength=[1.55])
    assert result.dims == ("polarization", *order, "wavelength", "mode")
    assert result.shape[:-1] == (1, *(len(grids[name]) for name in order), 1)
    check_against_find_modes(result, coupler, passes_wavelength=False)


def test_a_builder_that_takes_the_wavelength_gets_it_at_every_point():
    calls = []

    def counted(thickness, wavelength):
        calls.append((thickness, wavelength))
        return film(thickness, wavelength)

    result = sweep(counted, thickness=[0.3, 0.9], wavelength=[1.2, 1.6, 2.4])
    assert calls == [(t, w) for t in (0.3, 0.9) for w in (1.2, 1.6, 2.4)]
    check_against_find_modes(result, film, passes_wavelength=True)


def test_a_builder_without_the_wavelength_runs_once_per_parameter():
    calls = []

    def counted(thickness):
        calls.append(thickness)
        return coupler(thickness, 0.5)

    result = sweep(counted, wavelength=[1.3, 1.55, 2.0], thickness=[0.22, 0.5],
                   polarization=(TE, TM))
    assert calls == [0.22, 0.5]
    assert result.shape[:-1] == (2, 2, 3)


def test_mode_order_counts_the_zeros_of_the_principal_field():
    """One index along ``mode`` is one mode: mode m has m sign changes of Ey
    (TE) or of Hy (TM) across the stack, wherever it sits in the grid."""
    result = sweep(coupler, wavelength=[1.1, 1.55], thickness=[0.6], gap=[0.4],
                   polarization=(TE, TM), quantities=("beta",))
    x = np.linspace(-1.0, 2.6, 4001)
    for p, polarization in enumerate((TE, TM)):
        for w, wavelength in enumerate((1.1, 1.55)):
            modes = find(coupler(0.6, 0.4), wavelength, polarization)
            for order, beta in enumerate(result["beta"][p, 0, 0, w]):
                if np.isnan(beta):
                    continue
                mode = next(m for m in modes if m.beta == beta)
                fields = mode.fields(x)
                principal = (fields.Ey.real if polarization == TE else fields.Hy.imag)
                significant = principal[np.abs(principal) > 1e-6 * np.abs(principal).max()]
                assert np.count_nonzero(np.diff(np.sign(significant))) == order


def test_materials_are_resolved_at_each_wavelength_with_their_dispersion():
    h = 1e-4
    wavelengths = [1.55 - h, 1.55, 1.55 + h]
    result = sweep(soi, thickness=[0.22, 0.3], wavelength=wavelengths,
                   quantities=("neff", "group_index", "beta"))
    check_against_find_modes(result, soi, passes_wavelength=False)
    assert result.coord_attrs["wavelength"]["units"] == "um"
    assert result.data_attrs["beta"]["units"] == "rad/um"
    # The group index is neff - wavelength * d(neff)/d(wavelength), the slope
    # taken along the sweep's own wavelength axis with the materials resolved.
    neff = result["neff"][0, :, :, 0]
    slope = (neff[:, 2] - neff[:, 0]) / (2 * h)
    assert np.allclose(result["group_index"][0, :, 1, 0], neff[:, 1] - 1.55 * slope, atol=1e-6)
    nanometres = sweep(lambda thickness: Stack([("SiO2", 1000), ("Si", thickness), (1.0, 1000)],
                                               unit="nm"), thickness=[220.0], wavelength=[1550.0])
    assert nanometres.coord_attrs["wavelength"]["units"] == "nm"
    assert nanometres["neff"][0, 0, 0, 0] == result["neff"][0, 0, 1, 0]


def test_units_name_the_coordinates_and_attributes_describe_the_quantities():
    result = sweep(coupler, wavelength=[1.55], thickness=[0.22], gap=[0.5],
                   quantities=("neff", "beta", "group_index"), units={"gap": "um", "wavelength": "um"})
    assert result.coord_attrs["gap"] == {"units": "um"}
    assert result.coord_attrs["thickness"] == {}
    assert result.coord_attrs["wavelength"]["units"] == "um"
    assert result.data_attrs["neff"]["units"] == "1"
    assert result.data_attrs["beta"]["units"] == "rad/um"
    assert set(result.data_attrs) == {"neff", "beta", "group_index"}
    plain = sweep(coupler, wavelength=[1.55], thickness=[0.22], gap=[0.5], quantities="beta")
    assert "units" not in plain.coord_attrs["wavelength"]


@pytest.mark.parametrize("polarization, expected", [(None, ["TE"]), (TM, ["TM"]),
                                                    ([TM, TE], ["TM", "TE"])])
def test_the_polarization_axis_is_always_there(polarization, expected):
    result = sweep(coupler, wavelength=[1.55], thickness=[0.22], gap=[0.5], polarization=polarization)
    assert result.coords["polarization"].tolist() == expected
    for p, name in enumerate(expected):
        member = TM if name == "TM" else TE
        count = len(guided_modes(coupler(0.22, 0.5), wavelength=1.55, polarization=member))
        assert result["neff"][p, 0, 0, 0, :count].tolist() == guided_modes(
            coupler(0.22, 0.5), wavelength=1.55, polarization=member)


def test_grids_of_strings_and_integers_keep_their_type():
    cores = {"silicon": 3.476, "nitride": 2.0}

    def strip(core, layers):
        return [(1.444, 1.0)] + [(cores[core], 0.2), (1.444, 0.2)] * layers + [(1.444, 1.0)]

    result = sweep(strip, core=["silicon", "nitride"], layers=[1, 3], wavelength=[1.55])
    assert result.coords["core"].tolist() == ["silicon", "nitride"]
    assert result.coords["layers"].dtype.kind == "i"
    check_against_find_modes(result, strip, passes_wavelength=False)


# ---- the old form -----------------------------------------------------------------

SLAB = [(1.444, 1.0), (3.476, 0.22), (1.444, 1.0)]


def silicon_film(thickness):
    return [(1.444, 1.0), (3.476, thickness), (1.444, 1.0)]


@pytest.mark.parametrize("call", [
    lambda f: f(SLAB, [1.3, 1.55, 2.0]),
    lambda f: f(SLAB, wavelengths=[1.3, 1.55], polarization=TM),
    lambda f: f(lambda w: film(0.3, w), [1.2, 2.4]),
    lambda f: f(lambda w: film(0.3, w), wavelengths=[1.2, 2.4]),
    lambda f: f(silicon_film, [1.55], parameters=[0.22, 0.6]),
    lambda f: f(SLAB, [1.55], layout="long"),
    lambda f: f(SLAB, [1.3, 1.55], TM, layout="ragged"),
], ids=["stack", "keywords", "builder of the wavelength", "wavelengths by name", "parameters",
        "long", "ragged"])
def test_the_grid_form_is_unchanged(call):
    expected = call(grid_sweep)
    result = call(sweep)
    assert type(result) is type(expected)
    if isinstance(expected, np.ndarray):
        assert np.array_equal(result, expected, equal_nan=True)
    elif isinstance(expected, tuple):
        assert all(np.array_equal(a, b) for a, b in zip(result, expected))
    else:
        assert all(np.array_equal(a, b) for a, b in zip(result, expected))


def test_the_grid_forms_errors_are_unchanged():
    for call in (lambda f: f(SLAB), lambda f: f(SLAB, [1.55], parameters=[1])):
        with pytest.raises(TypeError) as expected:
            call(grid_sweep)
        with pytest.raises(TypeError) as raised:
            call(sweep)
        assert str(raised.value) == str(expected.value)


# ---- conversion, saving and loading -------------------------------------------------

@pytest.fixture(scope="module")
def labelled():
    return sweep(coupler, wavelength=[1.3, 2.0], thickness=[0.22, 0.6], gap=[0.5],
                 polarization=(TE, TM), quantities=("neff", "group_index"), units={"gap": "um"})


def test_to_numpy_gives_every_coordinate_and_quantity_as_new_arrays(labelled):
    arrays = labelled.to_numpy()
    assert list(arrays) == [*labelled.dims, "neff", "group_index"]
    for name in labelled.dims:
        assert np.array_equal(arrays[name], labelled.coords[name])
    assert np.array_equal(arrays["neff"], labelled["neff"], equal_nan=True)
    arrays["neff"][...] = 0.0
    assert not (labelled["neff"] == 0.0).any()
    with pytest.raises(ValueError):
        labelled["neff"][0, 0, 0, 0, 0] = 1.0


needs_xarray = pytest.mark.skipif(importlib.util.find_spec("xarray") is None,
                                  reason="xarray (the xarray extra) is not installed")


def netcdf_engine():
    for module in ("netCDF4", "h5netcdf", "scipy"):
        if importlib.util.find_spec(module) is not None:
            return module
    return None


@needs_xarray
def test_to_xarray_labels_every_axis(labelled):
    dataset = labelled.to_xarray()
    assert dataset["neff"].dims == labelled.dims
    assert dataset.attrs == labelled.attrs
    assert dataset["gap"].attrs == {"units": "um"}
    te0 = dataset["neff"].sel(polarization="TE", thickness=0.6, gap=0.5, wavelength=2.0, mode=0)
    assert float(te0) == find(coupler(0.6, 0.5), 2.0, TE)[0].neff
    assert LabelledSweep.from_xarray(dataset) == labelled


@pytest.mark.parametrize("name", ["modes.npz", "modes.sweep"])
def test_npz_round_trip_keeps_coordinates_values_and_attributes(labelled, tmp_path, monkeypatch, name):
    monkeypatch.setitem(sys.modules, "xarray", None)  # without xarray: .npz whatever the name
    path = tmp_path / name
    assert labelled.save(path) == "npz"
    loaded = load_sweep(path)
    assert loaded == labelled
    for dim in labelled.dims:
        assert loaded.coords[dim].dtype == labelled.coords[dim].dtype
    assert loaded.attrs == labelled.attrs and loaded.coord_attrs == labelled.coord_attrs
    assert loaded.data_attrs == labelled.data_attrs
    assert np.array_equal(loaded["group_index"], labelled["group_index"], equal_nan=True)


def test_a_sweep_without_any_guided_mode_has_an_empty_mode_axis(tmp_path):
    # A film no denser than its cladding guides nothing.
    result = sweep(lambda n: [(1.444, 1.0), (n, 0.2), (1.444, 1.0)], n=[1.0, 1.444],
                   wavelength=[1.55], quantities=("neff", "group_index"))
    assert result.shape == (1, 2, 1, 0) and result.coords["mode"].tolist() == []
    result.save(tmp_path / "empty.npz")
    assert load_sweep(tmp_path / "empty.npz") == result


@needs_xarray
@pytest.mark.skipif(netcdf_engine() is None, reason="no NetCDF back end for xarray is installed")
def test_netcdf_round_trip_keeps_coordinates_values_and_attributes(labelled, tmp_path):
    path = tmp_path / "modes.nc"
    assert labelled.save(path) == "netcdf"
    with open(path, "rb") as file:
        assert file.read(4) in (b"CDF\x01", b"CDF\x02", b"\x89HDF")
    loaded = ondulo_tools.load_sweep(path)
    assert loaded == labelled
    assert loaded.coords["polarization"].tolist() == ["TE", "TM"]
    assert loaded.coords["mode"].dtype == np.int64
    assert labelled.save(tmp_path / "other", format="npz") == "npz"
    assert LabelledSweep.load(tmp_path / "other") == loaded


def test_xarray_and_netcdf_without_xarray_name_the_extra(labelled, tmp_path, monkeypatch):
    monkeypatch.setitem(sys.modules, "xarray", None)
    for call in (labelled.to_xarray, lambda: labelled.save(tmp_path / "modes.nc"),
                 lambda: labelled.save(tmp_path / "modes.npz", format="netcdf")):
        with pytest.raises(ImportError, match=r"ondulo\[xarray\]"):
            call()
    assert not (tmp_path / "modes.nc").exists()


def test_loading_refuses_files_it_did_not_write(tmp_path):
    (tmp_path / "text.nc").write_text("not a sweep")
    np.savez(tmp_path / "other.npz", values=np.zeros(3))
    for name, message in (("text.nc", "neither NetCDF nor .npz"), ("other.npz", "not one that")):
        with pytest.raises(ValueError, match=message):
            load_sweep(tmp_path / name)
    with pytest.raises(ValueError, match="argument 'format'"):
        sweep(coupler, wavelength=[1.55], thickness=[0.22], gap=[0.5]).save(tmp_path / "x", format="hdf")


# ---- errors ---------------------------------------------------------------------------

@pytest.mark.parametrize("grids, error, message", [
    ({"wavelength": [1.55], "thickness": [0.22], "gap": [0.5], "quantities": ("neff", "loss")},
     ValueError, "unknown quantity 'loss'"),
    ({"wavelength": [1.55], "thickness": [0.22], "gap": [0.5], "quantities": ()},
     ValueError, "at least one quantity"),
    ({"wavelength": [1.55], "thickness": [[0.22, 0.3]], "gap": [0.5]},
     ValueError, "grid 'thickness': must be one-dimensional, not 2 dimensions"),
    ({"wavelength": [1.55], "thickness": 0.22, "gap": [0.5]},
     ValueError, r"grid 'thickness': must be one-dimensional, not 0 dimensions \(a single value: thickness=\[0.22\]\)"),
    ({"wavelength": [1.55], "thickness": [], "gap": [0.5]}, ValueError, "grid 'thickness' is empty"),
    ({"wavelength": [1.55], "thickness": [0.22, float("nan")], "gap": [0.5]},
     ValueError, r"grid 'thickness' holds NaN \(item 1\)"),
    ({"wavelength": [1.55, -1.0], "thickness": [0.22], "gap": [0.5]},
     ValueError, r"every wavelength must be positive and finite, not -1.0 \(item 1\)"),
    ({"wavelength": [1.55, float("nan")], "thickness": [0.22], "gap": [0.5]},
     ValueError, r"grid 'wavelength' holds NaN"),
    ({"wavelength": [], "thickness": [0.22], "gap": [0.5]}, ValueError, "grid 'wavelength' is empty"),
    ({"wavelength": "1.55", "thickness": [0.22], "gap": [0.5]}, TypeError, "grid 'wavelength'"),
    ({"wavelength": [1.55], "thickness": [0.22 + 1j], "gap": [0.5]},
     TypeError, "grid 'thickness': must hold real numbers or strings"),
    ({"thickness": [0.22], "gap": [0.5]}, TypeError, "needs the grid 'wavelength'"),
    ({"wavelength": [1.55], "thickness": [0.22]}, TypeError, "its parameter 'gap' has no grid"),
    ({"wavelength": [1.55], "thickness": [0.22], "gap": [0.5], "width": [1.0]},
     TypeError, "grid 'width': the builder has no parameter 'width'"),
    ({"wavelength": [1.55], "thickness": [0.22], "gap": [0.5], "mode": [0]}, ValueError, "reserved"),
    ({"wavelength": [1.55], "thickness": [0.22], "gap": [0.5], "polarization": "TE"},
     TypeError, "argument 'polarization'"),
    ({"wavelength": [1.55], "thickness": [0.22], "gap": [0.5], "polarization": [TE, 1]},
     TypeError, "'int' object cannot be converted to 'Polarization'"),
    ({"wavelength": [1.55], "thickness": [0.22], "gap": [0.5], "units": {"width": "um"}},
     ValueError, "argument 'units': no grid 'width'"),
])
def test_refused_calls_say_what_is_wrong(grids, error, message):
    with pytest.raises(error, match=message):
        sweep(coupler, **grids)


def test_a_failure_at_one_point_names_that_point():
    def fragile(thickness, wavelength):
        if thickness > 0.5 and wavelength > 2:
            raise ValueError("no data there")
        return film(thickness, wavelength)

    with pytest.raises(ValueError, match=r"building the stack at thickness=0.6, wavelength=2.4: no data there"):
        sweep(fragile, thickness=[0.3, 0.6], wavelength=[1.55, 2.4])
    with pytest.raises(TypeError, match=r"building the stack at thickness=0.3: argument 'layers'"):
        sweep(lambda thickness: "not a stack", thickness=[0.3], wavelength=[1.55])
    # A stack the guided-mode method refuses (a negative thickness) at one point.
    with pytest.raises(ValueError, match=r"at thickness=-0.1, wavelength=1.55, polarization=TE: "):
        sweep(silicon_film, thickness=[0.2, -0.1], wavelength=[1.55], polarization=(TE, TM))


@pytest.mark.parametrize("workers", [2, 3])
def test_threads_give_the_serial_result_bit_for_bit(workers):
    grids = dict(thickness=[0.2, 0.45, 0.8], gap=[0.1, 0.3], wavelength=[1.3, 1.55, 2.0])
    options = dict(polarization=(TE, TM), quantities=("neff", "group_index"))
    serial = sweep(coupler, **grids, **options)
    threaded = sweep(coupler, **grids, **options, workers=workers)
    assert threaded.shape == serial.shape
    for quantity in serial.quantities:
        assert threaded[quantity].tobytes() == serial[quantity].tobytes()


def test_threads_raise_the_failure_of_the_earliest_point():
    def fragile(thickness, wavelength):
        if wavelength > 2 and thickness > 0.2:
            raise ValueError(f"no data at {thickness}")
        return film(thickness, wavelength)

    with pytest.raises(ValueError, match=r"at thickness=0.3, wavelength=2.4: no data at 0.3"):
        sweep(fragile, thickness=[0.1, 0.3, 0.6], wavelength=[1.55, 2.4], workers=2)
    with pytest.raises(ValueError, match="argument 'workers' must be at least 1"):
        sweep(film, thickness=[0.1], wavelength=[1.55], workers=0)


def test_a_builder_with_positional_only_parameters_is_refused():
    def positional(thickness, /):
        return silicon_film(thickness)

    with pytest.raises(TypeError, match="positional-only"):
        sweep(positional, thickness=[0.22], wavelength=[1.55])


def test_a_builder_with_open_keywords_gets_every_grid_and_the_wavelength():
    seen = []

    def open_builder(**values):
        seen.append(values)
        return silicon_film(values["thickness"])

    sweep(open_builder, thickness=[0.22], wavelength=[1.55])
    assert seen == [{"thickness": 0.22, "wavelength": 1.55}]
    assert math.isfinite(sweep(open_builder, thickness=[0.22], wavelength=[1.55])["neff"][0, 0, 0, 0])
