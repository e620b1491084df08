"""ondulo_tools at its boundary: the forms a stack may take, wrong arguments,
refused stacks, the shared InternalError, and its native library."""
import math
import subprocess

import pytest

import ondulo_tools
from conftest import internal_error_class
from ondulo import Layer, MultiLayer, Polarization
from ondulo_tools import _native, guided_modes, plain_layers, search_modes

OMEGA = 2 * math.pi / 1.55
SOI = [(1.444, 1.0), (3.476, 0.6), (1.0, 1.0)]


class Index:
    def __init__(self, value):
        self.value = value

    def __float__(self):
        return self.value


@pytest.mark.parametrize(
    "layers",
    [
        [Layer(1.444, 1.0), Layer(3.476, 0.6), Layer(1.0, 1.0)],
        tuple(SOI),
        [[1.444, 1], [3.476, 0.6], [1, 1]],
        [Layer(1.444, 1.0), (3.476, 0.6), [1.0, 1.0]],
        [(Index(1.444), 1.0), (3.476, Index(0.6)), (1, 1)],
    ],
    ids=["Layer objects", "tuple of tuples", "lists with ints", "mixed", "__float__"],
)
def test_a_stack_of_layers_or_pairs_gives_the_same_modes(layers):
    assert plain_layers(layers) == ((1.444, 1.0), (3.476, 0.6), (1.0, 1.0))
    assert search_modes(layers, OMEGA) == search_modes(SOI, OMEGA)
    assert guided_modes(layers, OMEGA) == guided_modes(SOI, OMEGA)


@pytest.mark.parametrize(
    "layers, message",
    [
        (3, "argument 'layers': 'int' object cannot be converted to 'Sequence'"),
        ("stack", "argument 'layers': 'str' object cannot be converted to an array of 'Layer'"),
        ({(1.0, 1.0)}, "argument 'layers': 'set' object cannot be converted to 'Sequence'"),
        ([(1.0, 1.0), 2.0], "argument 'layers': 'float' object cannot be converted to 'Layer' or an (n, d) pair"),
        ([(1.0, 1.0), "ab"], "argument 'layers': 'str' object cannot be converted to 'Layer' or an (n, d) pair"),
        ([(1.0, 1.0), Polarization.TE],
         "argument 'layers': 'Polarization' object cannot be converted to 'Layer' or an (n, d) pair"),
        ([(1.0, 1.0, 1.0)], "argument 'layers': an (n, d) pair has 2 items, not 3"),
        ([(1.0,)], "argument 'layers': an (n, d) pair has 2 items, not 1"),
    ],
    ids=["int", "str", "set", "float item", "str item", "other class", "triple", "single"],
)
@pytest.mark.parametrize("function", [search_modes, guided_modes, plain_layers])
def test_a_wrong_stack_is_refused_naming_the_argument(function, layers, message):
    arguments = (layers,) if function is plain_layers else (layers, OMEGA)
    with pytest.raises(TypeError) as caught:
        function(*arguments)
    assert str(caught.value) == message
    assert type(caught.value.__cause__) is TypeError


def test_a_pair_of_non_numbers_carries_the_interpreters_message():
    with pytest.raises(TypeError, match=r"^argument 'layers': ") as caught:
        search_modes([(1.0, 1.0), ("n", 1.0)], OMEGA)
    assert isinstance(caught.value.__cause__, TypeError)
    with pytest.raises(TypeError, match=r"^argument 'layers': "):
        guided_modes([(1.0, 1.0), (1.5, 1j)], OMEGA)


def test_iteration_errors_pass_unchanged():
    class Broken:
        def __len__(self):
            return 2

        def __getitem__(self, index):
            raise KeyError("broken")

    with pytest.raises(KeyError, match="broken"):
        search_modes(Broken(), OMEGA)


@pytest.mark.parametrize("function", [search_modes, guided_modes])
def test_omega_and_polarization_are_converted_like_neff_does(function):
    assert function(SOI, 4) == function(SOI, 4.0) == function(SOI, Index(4.0))
    with pytest.raises(TypeError, match=r"^argument 'omega': "):
        function(SOI, "4")
    with pytest.raises(TypeError) as caught:
        function(SOI, OMEGA, 1)
    assert str(caught.value) == "argument 'polarization': 'int' object cannot be converted to 'Polarization'"


def test_the_native_functions_bind_their_arguments_like_ondulo():
    assert _native.search_modes(layers=SOI, omega=OMEGA, polarization=None) == search_modes(SOI, OMEGA)
    cases = [
        ((SOI,), {}, "ondulo_tools.search_modes() missing 1 required positional argument: 'omega'"),
        ((SOI, OMEGA, None, 1), {},
         "ondulo_tools.search_modes() takes from 2 to 3 positional arguments but 4 were given"),
        ((SOI, OMEGA), {"mode": 1}, "ondulo_tools.search_modes() got an unexpected keyword argument 'mode'"),
    ]
    for args, kwargs, message in cases:
        with pytest.raises(TypeError) as caught:
            _native.search_modes(*args, **kwargs)
        assert str(caught.value) == message


@pytest.mark.parametrize(
    "layers, omega, fragment",
    [
        ([(1.5, 1.0)], OMEGA, "at least two layers"),
        (SOI, 0.0, "omega"),
        (SOI, math.nan, "omega"),
        ([(1.444, 1.0), (-3.476, 0.6), (1.0, 1.0)], OMEGA, "index"),
        ([(1.444, 1.0), (math.inf, 0.6), (1.0, 1.0)], OMEGA, "index"),
        ([(1.444, 1.0), (3.476, -0.6), (1.0, 1.0)], OMEGA, "thickness"),
    ],
    ids=["one layer", "omega zero", "omega NaN", "negative index", "infinite index", "negative thickness"],
)
def test_guided_modes_refuses_a_stack_it_cannot_treat_with_value_error(layers, omega, fragment):
    with pytest.raises(ValueError, match=fragment):
        guided_modes(layers, omega)


def test_internal_error_is_ondulos_own_class():
    assert ondulo_tools.InternalError is internal_error_class()
    assert ondulo_tools.InternalError.__qualname__ == "InternalError"
    with pytest.raises(BaseException) as caught:  # noqa: B017 - it is no Exception
        try:
            search_modes([], OMEGA)
        except Exception:  # noqa: BLE001 - must not catch it
            pytest.fail("InternalError was caught as an Exception")
    assert type(caught.value) is ondulo_tools.InternalError
    with pytest.raises(ondulo_tools.InternalError):
        MultiLayer([]).index()
    with pytest.raises(ondulo_tools.InternalError):
        search_modes(SOI, math.inf)


def test_the_native_library_exports_only_its_init_function():
    result = subprocess.run(
        ["nm", "-D", "--defined-only", _native.__file__], check=True, capture_output=True, text=True
    )
    assert [line.split()[-1] for line in result.stdout.splitlines()] == ["PyInit__native"]
