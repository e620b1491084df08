"""Materials read outside their range warn the caller of a sweep, every
time, in the caller's thread and process, whichever way the sweep runs, and
collecting them leaves the process's warning machinery as it was."""
import platform
import sys
import warnings

import numpy as np
import pytest
import tools_builders

from ondulo_tools import Stack, labelled_sweep, sweep
from ondulo_tools.materials import SiO2, WavelengthRangeWarning

BEYOND = np.linspace(4.0, 4.2, 24)   # silica's model holds to 3.71 um


def range_warnings(call):
    with warnings.catch_warnings(record=True) as caught:
        warnings.simplefilter("always")
        result = call()
    return result, [w for w in caught if issubclass(w.category, WavelengthRangeWarning)]


@pytest.fixture
def switching_often():
    # Threads switch every microsecond: a shared record of warnings loses
    # some, and its hooks can be left in place.
    before = sys.getswitchinterval()
    sys.setswitchinterval(1e-6)
    yield
    sys.setswitchinterval(before)


def film(thickness, wavelength):
    return Stack([(SiO2, 1.0), (1.9, thickness), (1.0, 1.0)])


def test_a_labelled_sweep_on_threads_gives_every_warning_to_its_caller(switching_often):
    hooks = (warnings.showwarning, list(warnings.filters))
    serial, expected = range_warnings(lambda: labelled_sweep(film, wavelength=BEYOND,
                                                            thickness=[1.0, 2.0]))
    threaded, got = range_warnings(lambda: labelled_sweep(film, wavelength=BEYOND,
                                                         thickness=[1.0, 2.0], workers=4))
    assert len(expected) == 2 * len(BEYOND)   # one for each point's stack
    assert sorted(str(w.message) for w in got) == sorted(str(w.message) for w in expected)
    assert {w.filename for w in got} == {__file__}
    assert np.array_equal(threaded["neff"], serial["neff"], equal_nan=True)
    assert (warnings.showwarning, list(warnings.filters)) == hooks


@pytest.mark.parametrize("keywords", [{}, {"workers": 4}], ids=["serial", "threads"])
def test_a_sweep_gives_every_warning_to_its_caller(keywords, switching_often):
    _, got = range_warnings(lambda: sweep(tools_builders.beyond_silica, BEYOND, **keywords))
    assert len(got) == len(BEYOND)
    with warnings.catch_warnings():
        warnings.simplefilter("error", WavelengthRangeWarning)
        with pytest.raises(WavelengthRangeWarning, match="SiO2"):
            sweep(tools_builders.beyond_silica, BEYOND, **keywords)


@pytest.mark.worker_processes
@pytest.mark.skipif(platform.python_implementation() == "PyPy",
                    reason="Dask's scheduler and workers do not start under PyPy 3.9")
def test_a_sweep_on_dask_workers_gives_their_warnings_to_its_caller():
    pytest.importorskip("distributed", reason="the dask extra is not installed")
    _, got = range_warnings(lambda: sweep(tools_builders.beyond_silica, BEYOND, dask=True))
    assert len(got) == len(BEYOND)
    # A builder of a parameter runs once a row, in a worker.
    thicknesses = [0.5, 1.0, 1.5]
    _, got = range_warnings(lambda: sweep(tools_builders.film_on_silica_beyond, [1.55], parameters=thicknesses,
                                          dask=True))
    assert len(got) == len(thicknesses)
    with warnings.catch_warnings():
        warnings.simplefilter("error", WavelengthRangeWarning)
        with pytest.raises(WavelengthRangeWarning, match="SiO2"):
            sweep(tools_builders.beyond_silica, BEYOND, dask=True)
