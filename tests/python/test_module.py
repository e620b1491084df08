"""The module object, the registration of the classes and their common shape."""
import ctypes
import importlib.util
import subprocess
import sys

import pytest

import ondulo
from conftest import internal_error_class

CLASSES = ["BackEnd", "Polarization", "Layer", "MultiLayer", "IndexData", "FieldData"]


def test_all_lists_the_six_classes_in_registration_order():
    assert ondulo.__all__ == CLASSES
    assert isinstance(ondulo.__all__, list)
    for name in CLASSES:
        cls = getattr(ondulo, name)
        assert cls.__name__ == name
        assert cls.__qualname__ == name


def test_module_docstring_is_empty_and_nothing_else_is_exported():
    assert ondulo.__doc__ == ""
    public = {name for name in dir(ondulo) if not name.startswith("_")}
    assert public == set(CLASSES)


def test_a_second_init_returns_the_same_module_object():
    spec = importlib.util.spec_from_file_location("ondulo", ondulo.__file__)
    again = importlib.util.module_from_spec(spec)
    assert again is ondulo
    assert again.Layer is ondulo.Layer


@pytest.mark.skipif(not hasattr(ctypes, "PyDLL"), reason="this interpreter's ctypes cannot call C-API functions")
def test_calling_the_init_function_again_returns_the_same_module_object():
    init = ctypes.PyDLL(ondulo.__file__).PyInit_ondulo
    init.restype = ctypes.py_object
    for _ in range(3):
        assert init() is ondulo
    assert ondulo.__all__ == CLASSES


def test_the_library_exports_only_its_init_function():
    listing = subprocess.run(
        ["nm", "-D", "--defined-only", ondulo.__file__], check=True, capture_output=True, text=True
    ).stdout
    symbols = [line.split()[-1] for line in listing.splitlines() if line.strip()]
    assert symbols == ["PyInit_ondulo"]


@pytest.mark.parametrize("name", ["BackEnd", "Polarization", "IndexData", "FieldData"])
def test_classes_without_constructor_refuse_to_be_called(name):
    with pytest.raises(TypeError) as caught:
        getattr(ondulo, name)()
    assert str(caught.value) == f"No constructor defined for {name}"


@pytest.mark.parametrize("name", CLASSES)
def test_no_class_can_be_subclassed(name):
    with pytest.raises(TypeError):
        type("Sub", (getattr(ondulo, name),), {})


@pytest.mark.parametrize(
    "make",
    [
        lambda: ondulo.Layer(1.5, 0.2),
        lambda: ondulo.MultiLayer([ondulo.Layer(1.5, 0.2)]),
        lambda: ondulo.Polarization.TE,
        lambda: ondulo.MultiLayer([ondulo.Layer(1.5, 1.0)]).index(),
    ],
    ids=["Layer", "MultiLayer", "Polarization", "IndexData"],
)
def test_instances_take_no_new_attributes(make):
    instance = make()
    with pytest.raises(AttributeError):
        instance.extra = 1
    assert not hasattr(instance, "__dict__")


@pytest.mark.parametrize("name", CLASSES)
def test_an_instance_made_by_object_new_is_refused_safely(name):
    # CPython refuses object.__new__ here; PyPy makes a zero-filled instance,
    # which every entry point must refuse and which must be safe to free.
    cls = getattr(ondulo, name)
    try:
        instance = object.__new__(cls)
    except TypeError:
        return
    for use in (repr, str, lambda x: x.index(), lambda x: x.plot_step, lambda x: x.x,
                lambda x: x.neff(1.0), int):
        try:
            use(instance)
        except (TypeError, AttributeError):
            pass
    assert (instance == 0) is False
    del instance


def test_class_docstrings_carry_the_text_signatures():
    assert ondulo.Layer.__text_signature__ == "(n, d)"
    assert ondulo.MultiLayer.__text_signature__ == "(layers)"
    for name in ["BackEnd", "Polarization", "IndexData", "FieldData"]:
        assert getattr(ondulo, name).__doc__ is None


def test_internal_error_derives_from_base_exception_only():
    cls = internal_error_class()
    assert cls.__name__ == "InternalError"
    assert cls.__module__ == "ondulo_runtime"
    assert cls.__bases__ == (BaseException,)
    assert not issubclass(cls, Exception)
    assert "BaseException" in cls.__doc__ and "internally" in cls.__doc__
    assert not hasattr(ondulo, "InternalError")
    assert "ondulo_runtime" not in sys.modules
    assert internal_error_class() is cls


def test_internal_error_passes_a_handler_of_exception():
    stack = ondulo.MultiLayer([])
    with pytest.raises(BaseException) as caught:
        try:
            stack.index()
        except Exception:  # noqa: BLE001 - this handler must not see it
            pytest.fail("a handler of Exception caught InternalError")
    assert type(caught.value) is internal_error_class()


@pytest.mark.parametrize("name", CLASSES)
def test_type_names_are_bare(name):
    cls = getattr(ondulo, name)
    assert cls.__module__ == "ondulo"
    assert repr(cls) == f"<class 'ondulo.{name}'>"


def test_instances_come_and_go_without_harming_their_classes():
    import gc

    stack = ondulo.MultiLayer([ondulo.Layer(1.0, 0.01), ondulo.Layer(2.0, 0.01)])
    stack.plot_step = 0.01
    counts = []
    for _ in range(2):
        for _ in range(50_000):
            ondulo.Layer(1.0, 2.0)
            stack.index()
            ondulo.MultiLayer([])
        gc.collect()
        if hasattr(sys, "getrefcount"):
            counts.append(sys.getrefcount(ondulo.Layer))
    # each instance gives back the reference it holds on its class
    assert len(set(counts)) <= 1
    assert str(ondulo.Layer(1.0, 2.0)) == "Layer(n=1, d=2)"
    assert stack.index().n == [1.0, 2.0]
