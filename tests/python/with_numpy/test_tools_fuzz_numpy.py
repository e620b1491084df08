"""Property-based tests of ondulo_tools' NumPy functions: the methods of
Mode, reflectance and illuminated_field, and the native functions behind
them fed with hostile arguments directly.

Every call returns a valid result or raises a documented exception; results
of valid inputs obey physics laws that the code does not restate: power
fractions add up to 1, the group index follows from the sensitivities by the
scaling laws of Maxwell's equations (sum_j n_j dneff/dn_j = n_g =
neff + sum_j d_j dneff/dd_j), material dispersion enters as
-lambda * sum_j dneff/dn_j * dn_j/dlambda, modes of one stack are orthogonal,
a lossless stack conserves energy (R + T = 1, the flux across the lit stack
is the same everywhere).
"""
import math

import numpy as np
import pytest

hypothesis = pytest.importorskip("hypothesis")
from hypothesis import assume, event, example, given, note  # noqa: E402
from hypothesis import strategies as st  # noqa: E402

from ondulo import Polarization  # noqa: E402
from ondulo_tools import InternalError, _native, find_modes, illuminated_field, reflectance  # noqa: E402
from tools_fuzz_inputs import (FUZZ, FUZZ_GUIDED, FloatLike, HookFailure, Raises, Refused,  # noqa: E402
                               guided_stacks, hostile_float, hostile_stacks)

TE, TM = Polarization.TE, Polarization.TM
Z0 = 376.73031346177066


def extent(layers):
    return sum(d for _, d in layers[1:-1])


# ---- Mode and its methods -------------------------------------------------------------


@st.composite
def guided_modes_of_stacks(draw):
    layers, omega = draw(guided_stacks())
    polarization = draw(st.sampled_from([TE, TM]))
    modes = find_modes(layers, omega, polarization)
    assume(modes)
    return layers, omega, polarization, modes, draw(st.integers(0, len(modes) - 1))


positions = st.lists(st.one_of(st.floats(-3.0, 3.0), st.floats(0.0, 1.0).map(lambda t: t * 60.0),
                               st.floats(-1e6, 1e6)), min_size=1, max_size=40)


@FUZZ_GUIDED
@given(case=guided_modes_of_stacks(), x=positions, dispersion=st.lists(st.floats(-0.5, 0.5), min_size=60,
                                                                         max_size=60))
def test_a_modes_properties_obey_the_scaling_laws_and_its_fields_are_finite(case, x, dispersion):
    layers, omega, polarization, modes, pick = case
    mode = modes[pick]
    note(f"{layers}, omega {omega!r}, {mode!r}")
    event(f"{len(modes)} modes" if len(modes) < 4 else "4+ modes")
    fields = mode.fields(np.array(x))
    components = fields[1:]
    assert all(c.dtype == np.complex128 and c.shape == (len(x),) for c in components)
    assert all(np.isfinite(c).all() for c in components)
    vanishing = (fields.Ex, fields.Ez, fields.Hy) if polarization == TE else (fields.Ey, fields.Hx, fields.Hz)
    assert all((c == 0).all() for c in vanishing)

    fractions = mode.power_fractions()
    assert fractions.shape == (len(layers),)
    assert abs(math.fsum(fractions) - 1) < 1e-9
    # the power flows forwards in every layer of a lossless guide
    assert (fractions >= -1e-12).all(), fractions
    assert mode.power_fraction(-1) == fractions[-1]

    n = np.array([n for n, _ in layers])
    d = np.array([d for _, d in layers])
    s = mode.sensitivities()
    assert s.d[0] == 0 and s.d[-1] == 0
    group = mode.group_index()
    scale = max(1.0, abs(group), float(np.abs(n * s.n).sum()), float(np.abs(d * s.d).sum()))
    # neff(s n, k0) = s neff(n, s k0) and neff(d / s, s k0) = neff(d, k0)
    assert abs(float((n * s.n).sum()) - group) <= 1e-8 * scale
    assert abs(mode.neff + float((d * s.d).sum()) - group) <= 1e-8 * scale
    assert group > 0

    slopes = dispersion[:len(layers)]
    dispersive = mode.group_index(slopes)
    expected = group - mode.wavelength * float((s.n * np.array(slopes)).sum())
    assert abs(dispersive - expected) <= 1e-8 * (scale + mode.wavelength * float(np.abs(s.n).sum()))
    assert mode.group_index([0.0] * len(layers)) == group


@FUZZ_GUIDED
@given(case=guided_modes_of_stacks(), other=guided_stacks())
def test_modes_are_orthogonal_and_couple_at_most_all_their_power(case, other):
    layers, omega, polarization, modes, pick = case
    mode = modes[pick]
    assert abs(mode.overlap(mode) - 1) < 1e-9
    for k, another in enumerate(modes):
        if k != pick:
            assert abs(mode.overlap(another)) < 1e-7, (k, pick)
    crossed = find_modes(layers, omega, TM if polarization == TE else TE)
    assert all(mode.overlap(m) == 0 for m in crossed)
    # into every guided mode of another stack at the same omega: for TE the
    # normalised squared overlaps of Ey, so at most all the power (Bessel's inequality)
    targets = find_modes(other[0], omega, polarization)
    efficiencies = [mode.coupling_efficiency(target) for target in targets]
    assert all(math.isfinite(e) for e in efficiencies)
    if polarization == TE:
        assert all(-1e-12 <= e <= 1 + 1e-9 for e in efficiencies), efficiencies
        assert math.fsum(efficiencies) <= 1 + 1e-9
    assert all(abs(e - target.coupling_efficiency(mode)) <= 1e-9 for e, target in zip(efficiencies, targets))


def test_a_profile_behind_a_damping_layer_keeps_its_accuracy():
    # the layer of index 1.0 behind the core is the last medium's own index:
    # the modes and their fields are those of the slab without it
    with_layer = find_modes([(1.0, 0.0), (3.0, 1.0), (1.0, 2.0), (1.0, 0.0)], 5.0, TM)
    slab = find_modes([(1.0, 0.0), (3.0, 1.0), (1.0, 0.0)], 5.0, TM)
    # carried from the first medium alone, the rounding of the term that grows
    # in the layer was magnified by its damping, e^27, to 1e-2 of Ex
    assert len(with_layer) == len(slab)
    x = np.linspace(-1.0, 3.5, 46)
    for a, b in zip(with_layer, slab):
        assert a.beta == pytest.approx(b.beta, rel=1e-14)
        assert np.abs(a.fields(x).Ex - b.fields(x).Ex).max() < 1e-9
    assert abs(with_layer[0].overlap(with_layer[1])) < 1e-9


MODE = find_modes([(1.444, 1.0), (2.0, 1.5), (1.0, 1.0)], wavelength=1.55)[0]
FAR_MODE = find_modes([(1.444, 1.0), (2.0, 1.5), (1.0, 1.0)], wavelength=1.3)[0]

METHOD_CALLS = [
    # (call, exception or None, the argument its message names)
    (lambda v: MODE.fields(v), {TypeError: "x"}),
    (lambda v: MODE.power_fraction(v), {IndexError: "layer", TypeError: None}),
    (lambda v: MODE.group_index(v), {TypeError: "dn_dlambda", ValueError: "dn_dlambda"}),
    (lambda v: MODE.group_index([v, 0.0, 0.0]), {TypeError: "dn_dlambda", ValueError: "dn_dlambda"}),
    (lambda v: MODE.overlap(v), {TypeError: "other", ValueError: "other"}),
    (lambda v: MODE.coupling_efficiency(v), {TypeError: "other", ValueError: "other"}),
]
ODD_VALUES = [None, "ab", b"x", 1j, [], [[1.0], [1.0, 2.0]], {}, object(), 3, -4, 10**30, 1.5, math.nan,
              math.inf, [1.0, math.nan, math.inf], [0.0, 0.0, 0.0], np.zeros((2, 3)), FloatLike(1.0),
              Raises(), MODE, FAR_MODE, TE, np.array(["a"])]


@FUZZ
@given(method=st.sampled_from(range(len(METHOD_CALLS))),
       value=st.one_of(st.sampled_from(ODD_VALUES), hostile_float))
def test_a_modes_methods_take_any_argument_or_name_it(method, value):
    call, refusals = METHOD_CALLS[method]
    try:
        result = call(value)
    except BaseException as error:  # noqa: B036
        event(f"{method}: {type(error).__name__}")
        if isinstance(error, HookFailure):
            return
        assert type(error) in refusals, repr(error)
        name = refusals[type(error)]
        if name is not None:
            assert f"argument '{name}'" in str(error), str(error)
        return
    event(f"{method}: result")
    if method == 0:
        assert np.asarray(result.Ey).shape == np.shape(np.array(value, dtype=np.float64))
        finite = np.isfinite(np.asarray(result.x))
        assert all(np.isfinite(np.asarray(c)[finite]).all() for c in result[1:])
    elif method in (1, 5):
        assert isinstance(result, float) and math.isfinite(result)
    elif method in (2, 3):  # a huge finite dn/dlambda may overflow the sum, but never to NaN
        assert isinstance(result, float) and not math.isnan(result)
    else:
        assert isinstance(result, complex)


# ---- the native mode functions, fed directly -----------------------------------------


GOOD = ([(1.444, 1.0), (2.0, 1.5), (1.0, 1.0)], MODE.omega, TE, MODE.beta)
native_layers = st.one_of(st.just(GOOD[0]), hostile_stacks.map(lambda c: c.make()),
                          st.lists(st.tuples(hostile_float, hostile_float), max_size=4))
native_number = st.one_of(st.sampled_from([GOOD[1], GOOD[3], 0.0, -1.0]), hostile_float,
                          st.sampled_from([None, "1", 1j, FloatLike(2.0), Raises(), 2**1100]))
native_polarization = st.sampled_from([TE, TM, None, 0, "TE"])


def buffers(count):
    return st.sampled_from([
        np.linspace(-2, 3, count), np.linspace(-2, 3, count).astype(np.float32), np.zeros(0),
        np.zeros((6, count), dtype=np.complex128), np.zeros(6 * count, dtype=np.complex128),
        np.zeros(6 * count, dtype=np.complex128)[::2], bytes(8 * count), bytearray(7), "x", None,
        np.linspace(-2, 3, 2 * count)[::2], np.zeros(6 * count, dtype=np.complex128).view(np.float64),
    ])


@FUZZ
@given(function=st.sampled_from(["mode_fields", "mode_properties", "mode_overlap"]),
       layers=native_layers, omega=native_number, polarization=native_polarization, beta=native_number,
       count=st.integers(0, 5), data=st.data())
def test_the_native_mode_functions_refuse_bad_arguments_without_crashing(
        function, layers, omega, polarization, beta, count, data):
    if function == "mode_fields":
        rest = [data.draw(buffers(count)), data.draw(buffers(count))]
    elif function == "mode_properties":
        rest = [data.draw(st.one_of(st.just([0.0] * 3), st.lists(hostile_float, max_size=4),
                                    st.sampled_from(["abc", None, [Raises()], (1.0, "a", 2.0)])))]
    else:
        rest = [data.draw(native_layers), data.draw(native_polarization), data.draw(native_number)]
    arguments = [layers, omega, polarization, beta] + rest
    try:
        result = getattr(_native, function)(*arguments)
    except BaseException as error:  # noqa: B036
        event(f"{function}: {type(error).__name__}")
        assert isinstance(error, (TypeError, ValueError, OverflowError, BufferError, HookFailure)), repr(error)
        return
    event(f"{function}: result")
    if function == "mode_fields":
        assert result is None
    elif function == "mode_properties":
        fractions, group, dn, dd = result
        assert len(fractions) == len(dn) == len(dd) == len(rest[0])
    else:
        assert all(isinstance(value, complex) for value in result)


# ---- reflectance and the lit field ----------------------------------------------------


@st.composite
def lit_stacks(draw, lossless):
    """A stack with real or absorbing layers, lit from a lossless first medium."""
    n0 = draw(st.floats(1.0, 2.5))
    count = draw(st.integers(0, 12))
    inner = []
    for _ in range(count):
        n = draw(st.floats(0.05, 4.0))
        k = 0.0 if lossless else draw(st.one_of(st.just(0.0), st.floats(0.0, 5.0)))
        inner.append((complex(n, k) if k else n, draw(st.one_of(st.floats(0.0, 3.0), st.floats(0.0, 300.0)))))
    last = draw(st.floats(0.05, 4.0))
    if not lossless and draw(st.booleans()):
        last = complex(last, draw(st.floats(0.0, 2.0)))
    return [(n0, draw(st.floats(0.0, 1.0)))] + inner + [(last, draw(st.floats(0.0, 1.0)))]


# Inner layers at their own critical angle (index = n0*sin(theta), exactly:
# 2.0 * 0.75 = 1.5) and empty layers at grazing incidence.
CRITICAL_STACKS = [
    ([(2.0, 0.5), (1.5, 0.4), (2.2, 0.3), (1.5, 1.0), (1.52, 0.5)], 0.75),
    ([(2.0, 0.5), (3.0, 0.2), (1.5, 0.0), (1.0, 0.5)], 0.75),
    ([(1.5, 0.5), (2.0, 0.0), (1.5, 0.5)], 1.0),
    ([(1.5, 0.5), (1.0, 0.0), (1.2, 0.3), (1.5, 0.5)], -1.0),
]


@FUZZ
@given(layers=st.one_of(lit_stacks(True), lit_stacks(False)),
       wavelength=st.lists(st.floats(0.2, 20.0), min_size=1, max_size=8),
       sine=st.floats(-1.0, 1.0), polarization=st.sampled_from(["s", "p", TE, TM, None]))
@example(layers=CRITICAL_STACKS[0][0], wavelength=[0.6, 1.3], sine=CRITICAL_STACKS[0][1], polarization="p")
@example(layers=CRITICAL_STACKS[1][0], wavelength=[0.6], sine=CRITICAL_STACKS[1][1], polarization="s")
@example(layers=CRITICAL_STACKS[2][0], wavelength=[0.6], sine=CRITICAL_STACKS[2][1], polarization="p")
@example(layers=CRITICAL_STACKS[3][0], wavelength=[0.6], sine=CRITICAL_STACKS[3][1], polarization="s")
def test_a_stack_reflects_and_transmits_at_most_the_light_it_gets(layers, wavelength, sine, polarization):
    u = layers[0][0] * sine
    got = reflectance(layers, wavelength=np.array(wavelength), tangential_index=u, polarization=polarization)
    assert got.R.shape == got.T.shape == got.r.shape == (len(wavelength),)
    for array in got.R, got.T, got.A, got.r, got.t:
        assert np.isfinite(array).all(), (layers, array)
    assert ((got.R >= 0) & (got.R <= 1 + 1e-12) & (got.T >= 0) & (got.T <= 1 + 1e-12)).all()
    np.testing.assert_allclose(got.R, np.abs(got.r) ** 2, rtol=1e-15, atol=0)
    if all(not isinstance(n, complex) for n, _ in layers):
        np.testing.assert_allclose(got.R + got.T, 1.0, rtol=0, atol=1e-9)
    else:
        assert (got.A >= -1e-9).all(), got.A


reflectance_values = st.one_of(hostile_float, st.floats(0.2, 5.0), st.sampled_from(
    [None, "red", 1j, [1.0, -1.0], [[0.5, 1.0], [1.0]], np.array([0.6, np.nan]), FloatLike(1.0), []]))


@FUZZ
@given(stack=st.one_of(hostile_stacks, lit_stacks(False)),
       wavelength=reflectance_values, angle=st.one_of(st.none(), reflectance_values),
       polarization=st.sampled_from(["s", "p", "x", 1, None, TE]), lit=st.booleans(), step=reflectance_values)
def test_reflectance_and_the_lit_field_refuse_bad_input_naming_the_argument(
        stack, wavelength, angle, polarization, lit, step):
    layers = stack if isinstance(stack, list) else stack.make()
    note(repr(stack))
    try:
        if lit:
            result = illuminated_field(layers, wavelength, angle, polarization, plot_step=step)
        else:
            result = reflectance(layers, wavelength, angle, polarization)
    except BaseException as error:  # noqa: B036
        event(f"{'lit' if lit else 'reflectance'}: {type(error).__name__}")
        if isinstance(error, HookFailure):
            return
        if isinstance(error, (MemoryError, InternalError)):  # a grid too fine to sample, as ondulo's
            assert lit and str(error)
            if type(error) is InternalError:
                assert str(error).startswith("Cannot sample the stack"), str(error)
            return
        if type(error) is OverflowError:  # an integer too large for a float, as ondulo's
            assert "too large" in str(error), str(error)
            return
        assert type(error) in (TypeError, ValueError), repr(error)
        text = str(error)
        assert "argument '" in text or "omega or wavelength" in text or "not both" in text or (
            "one wavelength" in text) or "free-space wave number" in text or "tangential index" in text, text
        if not isinstance(stack, list) and isinstance(stack.expected("complex"), Refused):
            assert type(error) is stack.expected("complex").error or "argument 'layers'" not in text
        return
    event(f"{'lit' if lit else 'reflectance'}: result")
    if lit:
        assert result.x.dtype == np.float64 and all(c.shape == result.x.shape for c in
                                                    (result.Ex, result.Ey, result.Ez, result.Hx, result.Hy, result.Hz))
    else:
        assert ((result.R >= 0) | np.isnan(result.R)).all()


@FUZZ
@given(layers=lit_stacks(True), wavelength=st.floats(0.3, 5.0), sine=st.floats(-1.0, 1.0),
       polarization=st.sampled_from(["s", "p"]))
@example(layers=CRITICAL_STACKS[0][0], wavelength=0.6, sine=CRITICAL_STACKS[0][1], polarization="p")
@example(layers=CRITICAL_STACKS[0][0], wavelength=1.3, sine=CRITICAL_STACKS[0][1], polarization="s")
@example(layers=CRITICAL_STACKS[1][0], wavelength=0.6, sine=CRITICAL_STACKS[1][1], polarization="p")
def test_the_flux_across_a_lossless_lit_stack_is_the_transmitted_power(layers, wavelength, sine, polarization):
    assume(extent(layers) + layers[0][1] + layers[-1][1] <= 40.0)
    step = (extent(layers) + layers[0][1] + layers[-1][1]) / 3000 + 1e-4
    u = layers[0][0] * sine
    got = reflectance(layers, wavelength=wavelength, tangential_index=u, polarization=polarization)
    lit = illuminated_field(layers, wavelength, tangential_index=u, polarization=polarization, plot_step=step)
    assume(lit.x.size > 0)
    assert np.isfinite(lit.Ex).all() and np.isfinite(lit.Hz).all()
    flux = 0.5 * (lit.Ey * lit.Hz.conj() - lit.Ez * lit.Hy.conj()).real
    incident = 0.5 * math.sqrt(max(layers[0][0] ** 2 - u * u, 0.0)) / Z0
    size = max(1.0, float(np.abs(lit.Ey).max() * np.abs(lit.Hz).max() + np.abs(lit.Ez).max() * np.abs(lit.Hy).max()))
    np.testing.assert_allclose(flux, float(got.T) * incident, rtol=0, atol=1e-9 * size)
