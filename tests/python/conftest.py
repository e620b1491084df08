import platform

import pytest

import ondulo

PYPY = platform.python_implementation() == "PyPy"
cpython_only = pytest.mark.skipif(PYPY, reason="PyPy does not expose method signatures of C types")


def internal_error_class():
    """The class of the module's internal failures (it is no module attribute)."""
    try:
        ondulo.MultiLayer([]).index()
    except BaseException as error:  # noqa: B036 - the class derives from BaseException
        return type(error)
    raise AssertionError("an empty stack should fail internally")
