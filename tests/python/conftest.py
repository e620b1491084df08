import platform
from pathlib import Path

import pytest

import ondulo

PYPY = platform.python_implementation() == "PyPy"
cpython_only = pytest.mark.skipif(PYPY, reason="PyPy does not expose method signatures of C types")


def _address_sanitizer_loaded():
    try:
        with open("/proc/self/maps") as maps:
            return "libasan" in maps.read()
    except OSError:
        return False


# AddressSanitizer's operator new reports a failed allocation and ends the
# process instead of throwing std::bad_alloc, even with
# allocator_may_return_null=1, and its shadow memory leaves no room for an
# address-space cap: a refused allocation cannot be observed under it.
not_under_address_sanitizer = pytest.mark.skipif(
    _address_sanitizer_loaded(),
    reason="AddressSanitizer ends the process on a failed operator new",
)


def internal_error_class():
    """The class of the module's internal failures (it is no module attribute)."""
    try:
        ondulo.MultiLayer([]).index()
    except BaseException as error:  # noqa: B036 - the class derives from BaseException
        return type(error)
    raise AssertionError("an empty stack should fail internally")


# The tests that import NumPy carry the marker numpy: those in with_numpy/
# and single cases elsewhere. The sanitizer run selects them (-m numpy) for
# the process whose leak suppressions cover NumPy's import, and every other
# test (-m "not numpy") for the process that never imports it.
WITH_NUMPY = Path(__file__).resolve().parent / "with_numpy"


def pytest_configure(config):
    config.addinivalue_line("markers", "numpy: the test imports NumPy")
    # The sanitizer run leaves these to the plain run (-m "not worker_processes").
    config.addinivalue_line("markers", "worker_processes: starts interpreters of its own as Dask workers")
    # The same: starts a child interpreter, which would run under the
    # sanitizers again; what it calls, other tests call in their own process.
    config.addinivalue_line("markers", "child_processes: starts a child interpreter of its own")
    # The sanitizer run leaves these to the plain run too: their time goes to
    # oracles computed in mpmath, which allocate Python numbers by the million
    # (each a call of the sanitizers' malloc there); the native calls they
    # make are made under the sanitizers by the C++ tests and the other tests
    # of their modules.
    config.addinivalue_line("markers", "mpmath_oracle: checks against an oracle computed at length in mpmath")
    # The test command runs them with the rest; -m "not slow" leaves them out
    # of a quick run.
    config.addinivalue_line("markers", "slow: takes ten seconds or more on a two-core machine")
    # pytest-xdist's, named here for the runs without it (the sanitizer run).
    config.addinivalue_line("markers", "xdist_group(name): runs in the same process as its group (--dist loadgroup)")


def pytest_collection_modifyitems(config, items):
    for item in items:
        if WITH_NUMPY in item.path.resolve().parents:
            item.add_marker(pytest.mark.numpy)
