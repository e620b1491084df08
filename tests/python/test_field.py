"""MultiLayer.field and FieldData: the six normalised components of a mode."""
import cmath
import math

import pytest

from conftest import internal_error_class
from ondulo import FieldData, Layer, MultiLayer, Polarization

Z0 = 376.73031346177066
OMEGA = 2 * math.pi / 1.55
TE, TM = Polarization.TE, Polarization.TM
COMPONENTS = ["Ex", "Ey", "Ez", "Hx", "Hy", "Hz"]
VANISHING = {0: ["Ex", "Ez", "Hy"], 1: ["Ey", "Hx", "Hz"]}  # by int(polarization)


def film(outer=1.0, step=0.002):
    stack = MultiLayer([Layer(1.444, outer), Layer(3.476, 0.22), Layer(1.0, outer)])
    stack.plot_step = step
    return stack


def four_layers():
    stack = MultiLayer([Layer(1.45, 2.0), Layer(2.0, 0.8), Layer(1.6, 0.5), Layer(2.1, 0.6), Layer(1.0, 2.0)])
    stack.plot_step = 0.002
    return stack


def power(fields):
    x = fields.x
    flow = [ex * hy.conjugate() - ey * hx.conjugate()
            for ex, ey, hx, hy in zip(fields.Ex, fields.Ey, fields.Hx, fields.Hy)]
    return (sum(flow) - (flow[0] + flow[-1]) * 0.5) * (x[1] - x[0])


CASES = [(film, TE, 0), (film, TM, 0), (four_layers, TE, 0), (four_layers, TE, 1), (four_layers, TM, 1)]
IDS = ["film TE0", "film TM0", "four layers TE0", "four layers TE1", "four layers TM1"]


@pytest.mark.parametrize("make, polarization, mode", CASES, ids=IDS)
def test_shape_and_unit_power(make, polarization, mode):
    stack = make()
    fields = stack.field(OMEGA, polarization, mode)
    assert type(fields) is FieldData
    x = stack.index().x
    assert fields.x == x
    for name in COMPONENTS:
        values = getattr(fields, name)
        assert len(values) == len(x)
        assert all(type(value) is complex for value in values)
    for name in VANISHING[int(polarization)]:
        assert all(value == 0 for value in getattr(fields, name)), name
    total = power(fields)
    assert abs(total - 1) < 1e-12


@pytest.mark.parametrize("make, polarization, mode", CASES, ids=IDS)
def test_components_obey_the_mode_equations(make, polarization, mode):
    stack = make()
    fields = stack.field(OMEGA, polarization, mode)
    n_eff = stack.neff(OMEGA, polarization, mode)
    if polarization == TE:
        scale = max(abs(v) for v in fields.Hx)
        for ey, hx in zip(fields.Ey, fields.Hx):
            assert abs(hx - (-n_eff * ey / Z0)) <= 1e-12 * scale
        continuous = [fields.Ey, fields.Hz]
    else:
        continuous = [fields.Ez, fields.Hy]
    # the tangential components run on across every interface: neighbouring
    # samples differ by about one step's worth of slope, never by a jump
    for values in continuous:
        peak = max(abs(v) for v in values)
        steps = [abs(b - a) for a, b in zip(values, values[1:])]
        assert max(steps) < 0.05 * peak


@pytest.mark.parametrize("polarization", [TE, TM], ids=["TE", "TM"])
def test_tails_decay_in_both_outer_media(polarization):
    stack = film()
    fields = stack.field(OMEGA, polarization)
    n_eff = stack.neff(OMEGA, polarization)
    principal = fields.Ey if polarization == TE else fields.Ez
    x = fields.x
    step = x[1] - x[0]
    for n_outer, indices in [(1.444, range(0, 400)), (1.0, range(len(x) - 400, len(x) - 1))]:
        kappa = OMEGA * math.sqrt(n_eff**2 - n_outer**2)
        for i in indices:
            if x[i] < 0 < x[i + 1] or x[i] < 0.22 <= x[i + 1]:
                continue
            ratio = abs(principal[i + 1]) / abs(principal[i])
            expected = math.exp(kappa * step) if x[i] < 0 else math.exp(-kappa * step)
            assert ratio == pytest.approx(expected, rel=1e-9)


def test_a_far_reaching_evanescent_medium_stays_finite():
    # kappa * d is far above 710: the growing exponential overflows out there,
    # and the term it belongs to has amplitude zero
    stack = film(outer=120.0, step=0.01)
    for polarization in (TE, TM):
        fields = stack.field(OMEGA, polarization)
        for name in COMPONENTS:
            assert all(cmath.isfinite(v) for v in getattr(fields, name)), name
        for name in VANISHING[int(polarization)]:
            assert all(v == 0 for v in getattr(fields, name)), name
        assert abs(power(fields) - 1) < 1e-12
        principal = fields.Ey if polarization == TE else fields.Ez
        peak = max(abs(v) for v in principal)
        assert abs(principal[0]) < 1e-150 * peak and abs(principal[-1]) < 1e-150 * peak


def test_defaults_and_none():
    stack = film()
    expected = stack.field(OMEGA, TE, 0)
    for fields in (stack.field(OMEGA), stack.field(OMEGA, None, None), stack.field(omega=OMEGA, mode=0)):
        for name in ["x"] + COMPONENTS:
            assert getattr(fields, name) == getattr(expected, name)


def test_a_missing_mode_fails_like_neff():
    stack = film()
    with pytest.raises(Exception) as from_neff:
        stack.neff(OMEGA, TE, 5)
    with pytest.raises(Exception) as from_field:
        stack.field(OMEGA, TE, 5)
    assert type(from_field.value) is Exception
    assert from_field.value.args == from_neff.value.args
    with pytest.raises(Exception, match=r"^Mode 0 not found\. Only 0 modes"):
        MultiLayer([Layer(1.5, 1.0)]).field(1.0)


@pytest.mark.parametrize(
    "kwargs, exception",
    [({"mode": -1}, OverflowError), ({"mode": 1.0}, TypeError), ({"polarization": 1}, TypeError)],
)
def test_argument_refusals(kwargs, exception):
    with pytest.raises(exception) as caught:
        film().field(OMEGA, **kwargs)
    assert type(caught.value) is exception
    if exception is TypeError:
        assert str(caught.value).startswith(f"argument '{next(iter(kwargs))}': ")


def test_binding_errors():
    with pytest.raises(TypeError) as caught:
        film().field(OMEGA, None, 0, 1)
    assert str(caught.value) == "MultiLayer.field() takes from 1 to 3 positional arguments but 4 were given"
    with pytest.raises(TypeError) as caught:
        film().field()
    assert str(caught.value) == "MultiLayer.field() missing 1 required positional argument: 'omega'"


@pytest.mark.parametrize("step", [0.0, 100.0], ids=["zero step", "single sample"])
def test_grids_unfit_for_a_profile_fail_internally(step):
    stack = film()
    stack.plot_step = step
    with pytest.raises(BaseException) as caught:  # noqa: B017
        stack.field(OMEGA)
    assert type(caught.value) is internal_error_class()


def test_results_are_fresh_read_only_and_independent_of_the_stack():
    stack = film()
    fields = stack.field(OMEGA)
    first = fields.Ey
    assert first is not fields.Ey and first == fields.Ey
    first[0] = 99j
    assert fields.Ey[0] != 99j
    for name in ["x"] + COMPONENTS:
        with pytest.raises(AttributeError):
            setattr(fields, name, [])
    with pytest.raises(AttributeError):
        del fields.x
    samples = len(fields.x)
    stack.plot_step = 0.004
    assert len(fields.x) == samples
    coarser = stack.field(OMEGA)
    assert len(coarser.x) < samples
    assert [name for name in vars(FieldData) if not name.startswith("_")] == ["x"] + COMPONENTS
