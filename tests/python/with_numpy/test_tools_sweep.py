"""ondulo_tools.sweep: every guided mode over wavelengths and parameters,
serially and on a Dask cluster, with its progress bar."""
import importlib.util
import math
import platform

import numpy as np
import pytest

import tools_builders
from ondulo import Layer, Polarization
from ondulo_tools import guided_modes, sweep

PYPY = platform.python_implementation() == "PyPy"
SOI = [(1.444, 1.0), (3.476, 0.22), (1.444, 1.0)]
WAVELENGTHS = np.linspace(1.1, 2.2, 12)


def expected_rows(build, wavelengths, polarization=Polarization.TE):
    return [guided_modes(build(w), 2 * math.pi / w, polarization) for w in wavelengths]


def assert_rows(result, rows):
    """Each row holds the modes, largest first, then NaN to the common width."""
    width = max(len(row) for row in rows)
    assert result.shape == (len(rows), width) and result.dtype == np.float64
    for values, row in zip(result, rows):
        assert values[: len(row)].tolist() == row
        assert np.isnan(values[len(row):]).all()


@pytest.mark.parametrize("polarization", [Polarization.TE, Polarization.TM], ids=["TE", "TM"])
def test_a_fixed_stack_over_wavelengths(polarization):
    result = sweep(SOI, WAVELENGTHS, polarization)
    rows = expected_rows(lambda w: SOI, WAVELENGTHS, polarization)
    assert len({len(row) for row in rows}) > 1, "the fixture should pad some rows"
    assert_rows(result, rows)
    layers = [Layer(n, d) for n, d in SOI]
    assert np.array_equal(sweep(layers, list(WAVELENGTHS), polarization), result, equal_nan=True)


def test_a_builder_of_the_wavelength_for_dispersive_indices():
    result = sweep(tools_builders.dispersive_film, WAVELENGTHS)
    assert_rows(result, expected_rows(tools_builders.dispersive_film, WAVELENGTHS))


def test_a_builder_of_a_parameter_gives_one_plane_per_parameter():
    thicknesses = [0.15, 0.22, 0.6]
    result = sweep(tools_builders.silicon_film, WAVELENGTHS, parameters=thicknesses)
    width = result.shape[2]
    assert result.shape[:2] == (3, len(WAVELENGTHS))
    for plane, thickness in zip(result, thicknesses):
        rows = expected_rows(lambda w: tools_builders.silicon_film(thickness), WAVELENGTHS)
        assert_rows(plane[:, : max(len(row) for row in rows)], rows)
        assert np.isnan(plane[:, max(len(row) for row in rows):]).all()
    assert width == max(len(guided_modes(tools_builders.silicon_film(0.6), 2 * math.pi / 1.1)), 1)


def test_points_without_modes_and_empty_grids():
    assert sweep(SOI, []).shape == (0, 0)
    assert sweep(tools_builders.silicon_film, [1.55], parameters=[]).shape == (0, 1, 0)
    # Equal indices: nothing is guided anywhere.
    assert sweep([(1.5, 1.0), (1.5, 1.0), (1.5, 1.0)], [1.0, 2.0]).shape == (2, 0)


@pytest.mark.parametrize(
    "arguments, error, message",
    [
        ((SOI, [[1.55]]), ValueError, "argument 'wavelengths': expected a one-dimensional"),
        ((SOI, [1.55], 1), TypeError, "argument 'polarization': 'int' object cannot be converted"),
        ((SOI, [1.55], None, {"parameters": [1]}), TypeError, "argument 'parameters': needs a function"),
        (([(1.0, 1.0), "x"], [1.55]), TypeError, "argument 'layers': 'str' object"),
        ((tools_builders.refused, [1.55]), ValueError, "at least two layers"),
        ((SOI, [1.55], None, {"dask": 3}), TypeError, "argument 'dask': expected"),
    ],
    ids=["2-D wavelengths", "polarization", "parameters", "layers", "refused stack", "dask"],
)
def test_wrong_arguments(arguments, error, message):
    *positional, keywords = arguments if isinstance(arguments[-1], dict) else (*arguments, {})
    if "dask" in keywords and (PYPY or importlib.util.find_spec("distributed") is None):
        pytest.skip("Dask's distributed scheduler is not usable here")
    with pytest.raises(error, match=message):
        sweep(*positional, **keywords)


def test_progress_bar_when_asked_and_silence_otherwise(capsys):
    pytest.importorskip("tqdm")
    sweep(SOI, WAVELENGTHS, progress=True)
    assert f"{len(WAVELENGTHS)}/{len(WAVELENGTHS)}" in capsys.readouterr().err
    sweep(SOI, WAVELENGTHS, progress=False)
    sweep(SOI, WAVELENGTHS)  # short: the bar would wait two seconds to appear
    assert capsys.readouterr() == ("", "")


# ---- on a Dask cluster --------------------------------------------------------

@pytest.fixture(scope="module")
def distributed():
    if PYPY:
        pytest.skip("Dask's scheduler and workers do not start under PyPy 3.9: they hook "
                    "gc.callbacks, which PyPy lacks")
    return pytest.importorskip("distributed", reason="the dask extra is not installed")


@pytest.fixture(scope="module")
def cluster(distributed):
    # Threads in this process: fast to start, and tasks still cross the
    # scheduler as they would between processes.
    with distributed.LocalCluster(
        n_workers=2, threads_per_worker=1, processes=False, dashboard_address=None
    ) as local:
        yield local


def test_dask_gives_the_serial_result(distributed, cluster):
    with distributed.Client(cluster) as client:
        serial = sweep(SOI, WAVELENGTHS, Polarization.TM)
        assert np.array_equal(sweep(SOI, WAVELENGTHS, Polarization.TM, dask=client), serial, equal_nan=True)
        thicknesses = [0.15, 0.22, 0.6]
        assert np.array_equal(
            sweep(tools_builders.silicon_film, WAVELENGTHS, parameters=thicknesses, dask=client),
            sweep(tools_builders.silicon_film, WAVELENGTHS, parameters=thicknesses),
            equal_nan=True,
        )
        assert client.status == "running"  # a client passed in stays open


def test_dask_by_scheduler_address(cluster):
    result = sweep(tools_builders.dispersive_film, WAVELENGTHS, dask=cluster.scheduler_address)
    assert np.array_equal(result, sweep(tools_builders.dispersive_film, WAVELENGTHS), equal_nan=True)


def test_a_failing_task_raises_its_error(distributed, cluster):
    with distributed.Client(cluster) as client:
        with pytest.raises(ValueError, match="at least two layers"):
            sweep(tools_builders.refused, WAVELENGTHS, dask=client)


def test_dask_true_starts_and_closes_a_local_cluster_of_processes(distributed):
    # The builder travels to worker processes, which build the stacks there.
    result = sweep(tools_builders.silicon_film, [1.3, 1.55], parameters=[0.22, 0.5], dask=True)
    assert np.array_equal(
        result, sweep(tools_builders.silicon_film, [1.3, 1.55], parameters=[0.22, 0.5]), equal_nan=True
    )
