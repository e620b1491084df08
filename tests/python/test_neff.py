"""MultiLayer.neff: defaults, conversions, missing modes and internal failures."""
import math

import pytest

from conftest import cpython_only, internal_error_class
from ondulo import BackEnd, Layer, MultiLayer, Polarization
from slab import slab_neffs

OMEGA = 2 * math.pi / 1.55
SLAB = (1.444, 3.476, 1.0, 0.6)  # silicon film between silica and air, in micrometres


def slab_stack(n1, n2, n3, d):
    return MultiLayer([Layer(n1, 1.0), Layer(n2, d), Layer(n3, 1.0)])


def all_modes(stack, omega, polarization):
    found = []
    while True:
        try:
            found.append(stack.neff(omega, polarization, len(found)))
        except Exception as error:  # noqa: BLE001 - the end of the list
            return found, str(error)


@pytest.mark.parametrize("polarization", [Polarization.TE, Polarization.TM], ids=["TE", "TM"])
def test_every_guided_mode_is_found(polarization):
    expected = slab_neffs(*SLAB, OMEGA, tm=polarization == Polarization.TM)
    found, message = all_modes(slab_stack(*SLAB), OMEGA, polarization)
    assert len(found) == len(expected) >= 1
    for got, want in zip(found, expected):
        assert abs(got - want) <= 2e-9 / OMEGA
    assert found == sorted(found, reverse=True)
    k = len(found)
    assert message == f"Mode {k} not found. Only {k} modes (0->{k - 1}) available."


def test_defaults_select_the_largest_te_index():
    stack = slab_stack(*SLAB)
    expected = stack.neff(OMEGA, Polarization.TE, 0)
    assert stack.neff(OMEGA) == expected
    assert stack.neff(OMEGA, None, None) == expected
    assert stack.neff(omega=OMEGA, polarization=Polarization.TE, mode=0) == expected
    assert stack.neff(OMEGA, mode=None, polarization=None) == expected
    assert type(expected) is float
    assert stack.neff(OMEGA, Polarization.TM) != expected


def test_integer_and_float_like_omega():
    stack = slab_stack(1.5, 2.0, 1.5, 3.0)

    class Omega:
        def __float__(self):
            return 1.0

    assert stack.neff(1) == stack.neff(1.0) == stack.neff(Omega())


@pytest.mark.parametrize(
    "layers, omega",
    [
        ([Layer(1.5, 1.0)], 1.0),
        ([Layer(1.5, 1.0), Layer(1.5, 2.0), Layer(1.5, 1.0)], 1.0),
        ([Layer(1.0, 1.0), Layer(2.0, 2.0), Layer(1.0, 1.0)], 0.0),
        ([Layer(1.0, 1.0), Layer(2.0, 2.0), Layer(1.0, 1.0)], -1.0),
    ],
    ids=["one layer", "equal indices", "omega zero", "omega negative"],
)
def test_stacks_without_modes(layers, omega):
    stack = MultiLayer(layers)
    for mode, text in [(0, "Mode 0 not found. Only 0 modes (0->4294967295) available."),
                       (5, "Mode 5 not found. Only 0 modes (0->4294967295) available."),
                       (2**32 - 1, "Mode 4294967295 not found. Only 0 modes (0->4294967295) available.")]:
        with pytest.raises(Exception) as caught:
            stack.neff(omega, Polarization.TM, mode)
        assert type(caught.value) is Exception
        assert caught.value.args == (text,)


@pytest.mark.parametrize(
    "kwargs, exception, message",
    [
        ({"mode": -1}, OverflowError, "can't convert negative value to size_t"),
        ({"mode": -(2**70)}, OverflowError, "can't convert negative value to size_t"),
        ({"mode": 2**32}, OverflowError, "out of range integral type conversion attempted"),
        ({"mode": 2**70}, OverflowError, "out of range integral type conversion attempted"),
        ({"polarization": 0}, TypeError, "argument 'polarization': 'int' object cannot be converted to 'Polarization'"),
        ({"polarization": "TE"}, TypeError, "argument 'polarization': 'str' object cannot be converted to 'Polarization'"),
        ({"polarization": BackEnd.Transfer}, TypeError,
         "argument 'polarization': 'BackEnd' object cannot be converted to 'Polarization'"),
    ],
)
def test_argument_refusals(kwargs, exception, message):
    with pytest.raises(exception) as caught:
        slab_stack(*SLAB).neff(OMEGA, **kwargs)
    assert type(caught.value) is exception
    assert str(caught.value) == message


@pytest.mark.parametrize(
    "args, kwargs, name",
    [((OMEGA,), {"mode": 1.0}, "mode"), ((OMEGA,), {"mode": "1"}, "mode"),
     (("fast",), {}, "omega"), ((None,), {}, "omega"), ((1j,), {}, "omega")],
)
def test_conversion_type_errors_name_the_argument(args, kwargs, name):
    with pytest.raises(TypeError) as caught:
        slab_stack(*SLAB).neff(*args, **kwargs)
    assert str(caught.value).startswith(f"argument '{name}': ")
    assert type(caught.value.__cause__) is TypeError


def test_an_integer_like_mode_is_accepted():
    class Two:
        def __index__(self):
            return 1

    stack = slab_stack(*SLAB)
    assert stack.neff(OMEGA, mode=Two()) == stack.neff(OMEGA, mode=1)
    assert stack.neff(OMEGA, mode=True) == stack.neff(OMEGA, mode=1)


def test_conversions_stop_at_the_first_failure():
    calls = []

    class Omega:
        def __float__(self):
            calls.append("omega")
            raise TypeError("bad omega")

    class Mode:
        def __index__(self):
            calls.append("mode")
            return 0

    with pytest.raises(TypeError, match="^argument 'omega': bad omega$"):
        slab_stack(*SLAB).neff(Omega(), None, Mode())
    assert calls == ["omega"]


@pytest.mark.parametrize(
    "call, message",
    [
        (lambda s: s.neff(), "MultiLayer.neff() missing 1 required positional argument: 'omega'"),
        (lambda s: s.neff(1, None, 0, 4), "MultiLayer.neff() takes from 1 to 3 positional arguments but 4 were given"),
        (lambda s: s.neff(1, size=2), "MultiLayer.neff() got an unexpected keyword argument 'size'"),
        (lambda s: s.neff(1, omega=2), "MultiLayer.neff() got multiple values for argument 'omega'"),
        (lambda s: s.neff(1, None, polarization=None), "MultiLayer.neff() got multiple values for argument 'polarization'"),
        (lambda s: s.neff(mode=0), "MultiLayer.neff() missing 1 required positional argument: 'omega'"),
    ],
)
def test_binding_errors(call, message):
    with pytest.raises(TypeError) as caught:
        call(slab_stack(*SLAB))
    assert str(caught.value) == message


@pytest.mark.parametrize(
    "layers, omega",
    [
        ([], 1.0),
        ([Layer(1.0, 1.0), Layer(2.0, 1.0), Layer(1.0, 1.0)], float("nan")),
        ([Layer(1.0, 1.0), Layer(2.0, 1.0), Layer(1.0, 1.0)], float("inf")),
        ([Layer(1.0, 1.0), Layer(float("inf"), 1.0), Layer(1.0, 1.0)], 1.0),
        ([Layer(float("nan"), 1.0), Layer(2.0, 1.0)], 1.0),
        ([Layer(1.0, 1.0), Layer(1e8, 1.0), Layer(1.0, 1.0)], 1.0),  # too many first-level samples
    ],
)
def test_internal_failures(layers, omega):
    with pytest.raises(BaseException) as caught:  # noqa: B017
        MultiLayer(layers).neff(omega)
    assert type(caught.value) is internal_error_class()


def test_results_repeat_exactly():
    stack = slab_stack(*SLAB)
    assert [stack.neff(OMEGA, Polarization.TM, m) for m in (0, 0)] == [stack.neff(OMEGA, Polarization.TM)] * 2


@cpython_only
def test_signature():
    assert MultiLayer.neff.__text_signature__ == "($self, omega, polarization=None, mode=None)"
    assert MultiLayer.field.__text_signature__ == "($self, omega, polarization=None, mode=None)"
