"""Modes as objects: Stack, find_modes and Mode, checked against closed forms,
finite differences, numerical quadrature and MultiLayer.field on a table of
stacks, TE and TM."""
import math
import pickle

import numpy as np
import pytest

from ondulo import Layer, MultiLayer, Polarization
from ondulo_tools import (ComplexMode, Mode, Stack, audit, find_modes, guided_modes, plain_layers,
                          search_modes, sweep)

TE, TM = Polarization.TE, Polarization.TM
WAVELENGTH = 1.55
OMEGA = 2 * math.pi / WAVELENGTH
Z0 = 376.73031346177066


def bragg(count):
    """Outer 1.45; inner layers alternating 3.4 and 1.6, 0.05 + 0.01*(i % 7) thick."""
    return [(1.45 if i in (0, count - 1) else (3.4 if i % 2 else 1.6), 0.05 + 0.01 * (i % 7))
            for i in range(count)]


STACKS = {
    "symmetric slab": [(1.444, 1.0), (2.0, 1.5), (1.444, 1.0)],
    "asymmetric SOI": [(1.444, 1.0), (3.476, 0.6), (1.0, 1.0)],
    "coupled pair": [(1.444, 1.0), (3.476, 0.22), (1.444, 0.5), (3.476, 0.22), (1.444, 1.0)],
    "40-layer Bragg": bragg(40),
}
CASES = [pytest.param(name, polarization, id=f"{name} {'TM' if polarization == TM else 'TE'}")
         for name in STACKS for polarization in (TE, TM)]


def modes_of(name, polarization):
    modes = find_modes(STACKS[name], OMEGA, polarization)
    assert modes, name
    return modes


def interfaces(layers):
    return np.cumsum([0.0] + [d for _, d in layers[1:-1]])


def gauss_integral(function, layers, decay):
    """Integral over the whole line of function(x), layer by layer with
    Gauss-Legendre nodes, the outer media up to 60 decay lengths."""
    nodes, weights = np.polynomial.legendre.leggauss(120)
    edges = interfaces(layers)
    pieces = [(edges[0] - 60 / decay[0], edges[0])]
    pieces += list(zip(edges[:-1], edges[1:]))
    pieces.append((edges[-1], edges[-1] + 60 / decay[1]))
    parts = []
    for left, right in pieces:
        if right <= left:
            parts.append(0.0)
            continue
        # the open interval, so that every node lies inside the layer
        x = 0.5 * (left + right) + 0.5 * (right - left) * nodes
        parts.append(0.5 * (right - left) * np.sum(weights * function(x)))
    return np.array(parts)


def outer_decay(mode):
    layers = mode.stack.layers
    return [math.sqrt(mode.beta**2 - (layers[i][0] * mode.omega) ** 2) for i in (0, -1)]


def flux(field):
    return (field.Ex * field.Hy.conj() - field.Ey * field.Hx.conj()).real


# ---- Stack ---------------------------------------------------------------------

def test_a_stack_is_the_same_value_from_layers_pairs_and_arrays():
    pairs = [(1.444, 1), (3.476, 0.22), (1.0, 1)]
    forms = [Stack(pairs), Stack([Layer(n, d) for n, d in pairs]), Stack(np.array(pairs)),
             Stack(Stack(pairs))]
    assert all(stack == forms[0] for stack in forms)
    assert len({hash(stack) for stack in forms}) == 1
    stack = forms[0]
    assert stack.layers == ((1.444, 1.0), (3.476, 0.22), (1.0, 1.0))
    assert all(type(value) is float for layer in stack.layers for value in layer)
    assert (len(stack), stack[1], stack[-1], list(stack)) == (3, (3.476, 0.22), (1.0, 1.0),
                                                             list(stack.layers))
    assert repr(stack) == "Stack([(1.444, 1.0), (3.476, 0.22), (1.0, 1.0)])"
    assert eval(repr(stack)) == stack  # noqa: S307 - the repr is the constructor call
    assert stack != Stack(pairs[:2]) and stack != pairs
    assert pickle.loads(pickle.dumps(stack)) == stack


def test_a_stack_cannot_be_changed():
    stack = Stack([(1.444, 1), (3.476, 0.22), (1.0, 1)])
    with pytest.raises(AttributeError):
        stack.layers = ()
    with pytest.raises(AttributeError):
        stack.extra = 1
    with pytest.raises(TypeError):
        stack[0] = (1.0, 1.0)


@pytest.mark.parametrize("layers, message", [
    ("abc", "argument 'layers'"),
    ([(1.0, 1.0, 1.0)], "an (n, d) pair has 2 items, not 3"),
    ([(1.0, "x")], "argument 'layers'"),
])
def test_a_stack_refuses_what_is_no_stack(layers, message):
    with pytest.raises(TypeError, match=message.replace("(", r"\(").replace(")", r"\)")):
        Stack(layers)


def test_every_function_that_takes_layers_takes_a_stack():
    pairs = [(1.0, 1.0), (3.47, 5.0), (1.444, 1.0)]
    stack = Stack(pairs)
    assert guided_modes(stack, OMEGA, TM) == guided_modes(pairs, OMEGA, TM)
    assert search_modes(stack, OMEGA, TM) == search_modes(pairs, OMEGA, TM)
    assert plain_layers(stack) == stack.layers
    assert repr(audit(stack, OMEGA, TM)) == repr(audit(pairs, OMEGA, TM))
    np.testing.assert_array_equal(sweep(stack, [1.3, 1.55], progress=False),
                                  sweep(pairs, [1.3, 1.55], progress=False))
    assert find_modes(stack, OMEGA, TM) == find_modes(pairs, OMEGA, TM)


# ---- find_modes ------------------------------------------------------------------

@pytest.mark.parametrize("name, polarization", CASES)
def test_find_modes_gives_the_guided_modes_bit_for_bit(name, polarization):
    layers = STACKS[name]
    modes = find_modes(layers, OMEGA, polarization)
    assert [mode.neff for mode in modes] == guided_modes(layers, OMEGA, polarization)
    by_wavelength = find_modes(layers, wavelength=0.8, polarization=polarization)
    assert [mode.neff for mode in by_wavelength] == guided_modes(layers, 2 * math.pi / 0.8,
                                                                 polarization)
    for order, mode in enumerate(modes):
        assert (mode.order, mode.polarization, mode.omega, mode.kind) == (
            order, polarization, OMEGA, "guided")
        assert mode.stack == Stack(layers)
        assert mode.beta == pytest.approx(mode.neff * OMEGA, rel=1e-15)
        assert mode.wavelength == pytest.approx(WAVELENGTH, rel=1e-15)
    assert by_wavelength[0].wavelength == 0.8


def test_find_modes_takes_te_by_default_and_reads_as_the_issue_shows():
    modes = find_modes([(1.444, 1), (3.476, 0.22), (1.0, 1)], wavelength=1.55)
    assert [repr(mode) for mode in modes] == ["Mode(TE0, neff=2.8308824381, guided)"]
    (tm0, *rest) = find_modes([(1.0, 1.0), (3.47, 5.0), (1.444, 1.0)], OMEGA, TM)
    assert repr(tm0) == "Mode(TM0, neff=3.4665636392, guided)" and len(rest) == 19


@pytest.mark.parametrize("arguments, message", [
    ({}, "find_modes() needs omega or wavelength"),
    ({"omega": OMEGA, "wavelength": 1.55}, "find_modes() takes omega or wavelength, not both"),
    ({"omega": 0.0}, "argument 'omega' must be positive and finite, not 0.0"),
    ({"omega": -1.0}, "argument 'omega' must be positive and finite, not -1.0"),
    ({"omega": math.inf}, "argument 'omega' must be positive and finite, not inf"),
    ({"omega": math.nan}, "argument 'omega' must be positive and finite, not nan"),
    ({"wavelength": 0}, "argument 'wavelength' must be positive and finite, not 0.0"),
    ({"wavelength": -1.55}, "argument 'wavelength' must be positive and finite, not -1.55"),
    ({"wavelength": math.inf}, "argument 'wavelength' must be positive and finite, not inf"),
    ({"wavelength": math.nan}, "argument 'wavelength' must be positive and finite, not nan"),
])
def test_find_modes_refuses_a_missing_doubled_or_impossible_frequency(arguments, message):
    with pytest.raises(ValueError) as raised:
        find_modes([(1.444, 1), (3.476, 0.22), (1.0, 1)], **arguments)
    assert str(raised.value) == message


def test_find_modes_names_the_argument_of_a_wrong_type():
    with pytest.raises(TypeError, match="argument 'polarization'"):
        find_modes([(1.444, 1), (3.476, 0.22), (1.0, 1)], OMEGA, "TE")
    with pytest.raises(TypeError, match="argument 'wavelength'"):
        find_modes([(1.444, 1), (3.476, 0.22), (1.0, 1)], wavelength="1.55")


# ---- fields ------------------------------------------------------------------------

@pytest.mark.parametrize("polarization", [TE, TM])
def test_slab_fields_are_cos_inside_and_exp_outside(polarization):
    n1, n2, d = 1.444, 2.0, 1.5
    modes = find_modes([(n1, 1.0), (n2, d), (n1, 1.0)], OMEGA, polarization)
    assert len(modes) >= 3
    x = np.concatenate([np.linspace(-2.0, 0.0, 41, endpoint=False), np.linspace(0, d, 61),
                        np.linspace(d, d + 2.0, 41)[1:]])
    for mode in modes:
        kx = math.sqrt((n2 * OMEGA) ** 2 - mode.beta**2)
        gamma = math.sqrt(mode.beta**2 - (n1 * OMEGA) ** 2)
        shape = np.cos if mode.order % 2 == 0 else np.sin
        u = x - d / 2
        expected = np.where(np.abs(u) <= d / 2, shape(kx * u),
                            shape(kx * np.sign(u) * d / 2) * np.exp(-gamma * (np.abs(u) - d / 2)))
        field = mode.fields(x)
        principal = field.Ey if polarization == TE else field.Hy
        factor = principal[np.argmax(np.abs(expected))] / expected[np.argmax(np.abs(expected))]
        np.testing.assert_allclose(principal, factor * expected, rtol=0,
                                   atol=1e-10 * abs(factor))
        zero = (field.Ex, field.Ez, field.Hy) if polarization == TE else (field.Ey, field.Hx, field.Hz)
        assert all(not component.any() for component in zero)


@pytest.mark.parametrize("polarization", [TE, TM])
def test_the_confinement_of_a_symmetric_slab_is_its_closed_form(polarization):
    n1, n2, d = 1.444, 2.0, 1.5
    a = d / 2
    for mode in find_modes([(n1, 1.0), (n2, d), (n1, 1.0)], OMEGA, polarization):
        kx = math.sqrt((n2 * OMEGA) ** 2 - mode.beta**2)
        gamma = math.sqrt(mode.beta**2 - (n1 * OMEGA) ** 2)
        sign = 1 if mode.order % 2 == 0 else -1
        edge = math.cos(kx * a) ** 2 if sign == 1 else math.sin(kx * a) ** 2
        # TE power goes with |Ey|^2, TM with |Hy|^2 / n^2
        w1, w2 = (1.0, 1.0) if polarization == TE else (1 / n1**2, 1 / n2**2)
        core = w2 * (a + sign * math.sin(2 * kx * a) / (2 * kx))
        cladding = w1 * edge / gamma
        fractions = mode.power_fractions()
        assert fractions[1] == pytest.approx(core / (core + cladding), abs=1e-12)
        assert fractions[0] == pytest.approx(fractions[2], abs=1e-12)
        assert mode.power_fraction(1) == fractions[1] and mode.power_fraction(-1) == fractions[2]


@pytest.mark.parametrize("name, polarization", CASES)
def test_unit_power_and_power_fractions_agree_with_quadrature(name, polarization):
    for mode in modes_of(name, polarization):
        def power(x, mode=mode):
            return flux(mode.fields(x))
        parts = gauss_integral(power, mode.stack.layers, outer_decay(mode))
        assert parts.sum() == pytest.approx(1.0, abs=1e-9)
        fractions = mode.power_fractions()
        np.testing.assert_allclose(fractions, parts, rtol=0, atol=1e-9)
        assert fractions.sum() == pytest.approx(1.0, abs=1e-12)


@pytest.mark.parametrize("name, polarization", CASES)
def test_tangential_fields_are_continuous_at_every_interface(name, polarization):
    for mode in modes_of(name, polarization):
        edges = interfaces(mode.stack.layers)
        indices = np.array([n for n, _ in mode.stack.layers])
        before = mode.fields(np.nextafter(edges, -np.inf))
        after = mode.fields(edges)
        scale = {name: np.abs(getattr(mode.fields(np.linspace(-1, edges[-1] + 1, 400)), name)).max()
                 for name in ("Ex", "Ey", "Ez", "Hx", "Hy", "Hz")}
        continuous = ("Ey", "Hz") if polarization == TE else ("Hy", "Ez")
        for component in continuous:
            np.testing.assert_allclose(getattr(after, component), getattr(before, component),
                                       rtol=0, atol=1e-9 * scale[component])
        if polarization == TM:  # the normal displacement n^2 * Ex is continuous
            left, right = indices[:-1] ** 2, indices[1:] ** 2
            np.testing.assert_allclose(right * after.Ex, left * before.Ex, rtol=0,
                                       atol=1e-9 * scale["Ex"] * indices.max() ** 2)


def test_fields_take_any_shape_and_are_zero_far_out_in_the_tails():
    mode = find_modes(STACKS["asymmetric SOI"], OMEGA, TM)[0]
    grid = np.linspace(-1, 1.6, 12).reshape(3, 4)
    field = mode.fields(grid)
    assert field.x.shape == field.Ez.shape == (3, 4)
    np.testing.assert_array_equal(field.Ez.reshape(-1), mode.fields(grid.reshape(-1).tolist()).Ez)
    assert mode.fields(0.3).Ez.shape == ()
    far = mode.fields([-1e6, 1e6])
    assert np.isfinite(far.Ez).all() and not far.Ez.any() and not far.Hy.any()
    field.Ez[0, 0] = 0  # the arrays are the caller's
    with pytest.raises(TypeError, match="argument 'x'"):
        mode.fields([1 + 2j])


@pytest.mark.parametrize("name, polarization", CASES)
def test_fields_are_multilayer_field_up_to_one_positive_factor(name, polarization):
    layers = STACKS[name]
    stack = MultiLayer([Layer(n, d) for n, d in layers])
    stack.plot_step = 0.01
    found = search_modes(layers, OMEGA, polarization)
    edges = interfaces(layers)
    compared = 0
    for mode in find_modes(layers, OMEGA, polarization):
        numbers = [m for m, neff in enumerate(found) if abs(neff - mode.neff) < 1e-8]
        if not numbers:
            continue
        reference = stack.field(OMEGA, polarization, numbers[0])
        x = np.array(reference.x)
        away = np.min(np.abs(x[:, None] - edges[None, :]), axis=1) > 1e-9
        ours = mode.fields(x[away])
        theirs = np.array([getattr(reference, c) for c in ("Ex", "Ey", "Ez", "Hx", "Hy", "Hz")])
        mine = np.array(ours[1:])
        theirs = theirs[:, away]
        factor = np.vdot(theirs.reshape(-1), mine.reshape(-1)) / np.vdot(theirs.reshape(-1),
                                                                         theirs.reshape(-1))
        assert factor.real > 0 and abs(factor.imag) <= 1e-7 * abs(factor)
        np.testing.assert_allclose(mine, factor.real * theirs, rtol=0,
                                   atol=1e-7 * np.abs(mine).max())
        compared += 1
    assert compared >= 1


# ---- group index and sensitivities --------------------------------------------------------

def neffs_at(layers, polarization, wavelength):
    return guided_modes(layers, 2 * math.pi / wavelength, polarization)


def derivative(function, at, h):
    """d/dt of every entry of function(t) (a list), by central differences at
    steps h and 2h combined by Richardson extrapolation (error of order h^4:
    near cut-off the plain central difference is off by 1e-7 at h = 1e-4)."""
    def central(step):
        up, down = function(at + step), function(at - step)
        return [(u - d) / (2 * step) for u, d in zip(up, down)]

    fine, coarse = central(h), central(2 * h)
    return [(4 * f - c) / 3 for f, c in zip(fine, coarse)]


@pytest.mark.parametrize("name, polarization", CASES)
def test_the_group_index_is_a_central_difference_over_wavelength(name, polarization):
    layers = STACKS[name]
    slope = derivative(lambda w: neffs_at(layers, polarization, w), WAVELENGTH, 1e-4)
    for mode in modes_of(name, polarization):
        if mode.order < len(slope):
            expected = mode.neff - WAVELENGTH * slope[mode.order]
            assert mode.group_index() == pytest.approx(expected, abs=1e-7)


@pytest.mark.parametrize("polarization", [TE, TM])
def test_the_group_index_takes_material_dispersion(polarization):
    # made-up Cauchy laws n = A + B / wavelength^2 per layer
    cauchy = [(1.44, 0.004, 1.0), (3.42, 0.08, 0.3), (1.44, 0.004, 0.1), (2.0, 0.03, 0.4),
              (1.0, 0.0, 1.0)]

    def at(wavelength):
        return [(a + b / wavelength**2, d) for a, b, d in cauchy]

    slope = [-2 * b / WAVELENGTH**3 for _, b, _ in cauchy]
    change = derivative(lambda w: neffs_at(at(w), polarization, w), WAVELENGTH, 1e-4)
    for mode in find_modes(at(WAVELENGTH), wavelength=WAVELENGTH, polarization=polarization):
        expected = mode.neff - WAVELENGTH * change[mode.order]
        assert mode.group_index(slope) == pytest.approx(expected, abs=1e-7)
        assert mode.group_index(slope) > mode.group_index()
        assert mode.group_index([0.0] * 5) == mode.group_index()


@pytest.mark.parametrize("name, polarization", CASES)
def test_sensitivities_are_central_differences(name, polarization):
    layers = STACKS[name]
    modes = modes_of(name, polarization)
    analytic = [mode.sensitivities() for mode in modes]
    for j in range(len(layers)):
        for part in (0, 1):
            if part == 1 and j in (0, len(layers) - 1):
                continue

            def changed(value, j=j, part=part):
                varied = [list(layer) for layer in layers]
                varied[j][part] = value
                return guided_modes(varied, OMEGA, polarization)

            numeric = derivative(changed, layers[j][part], 1e-5)
            for mode, found in zip(modes, analytic):
                if mode.order < len(numeric):
                    scale = np.abs(found[part]).max()
                    assert found[part][j] == pytest.approx(
                        numeric[mode.order], rel=1e-6, abs=1e-6 * scale), (j, part, mode.order)
    for found in analytic:
        assert found.d[0] == found.d[-1] == 0.0
        assert (found.n > 0).all()


# ---- overlaps ------------------------------------------------------------------------------

@pytest.mark.parametrize("name", list(STACKS))
def test_modes_of_one_stack_are_orthogonal_and_each_overlaps_itself_once(name):
    modes = modes_of(name, TE) + modes_of(name, TM)
    for a in modes:
        for b in modes:
            expected = 1.0 if a is b else 0.0
            assert abs(a.overlap(b) - expected) < 1e-12, (a, b)
            assert abs(a.coupling_efficiency(b) - expected) < 1e-12, (a, b)
        assert a.coupling_efficiency(a) == pytest.approx(1.0, abs=1e-12)


FIBRE = [(1.444, 1.0), (1.46, 6.0), (1.444, 1.0)]


def film(thickness):
    """A film centred on the fibre's core, so that the merged interfaces are
    0, 3 - thickness/2, 3 + thickness/2 and 6."""
    return [(1.444, 1.0), (1.444, 3 - thickness / 2), (2.0, thickness), (1.444, 3 - thickness / 2),
            (1.444, 1.0)]


@pytest.mark.parametrize("polarization", [TE, TM])
def test_the_overlap_of_two_stacks_agrees_with_quadrature(polarization):
    fibre = find_modes(FIBRE, OMEGA, polarization)[0]
    target = find_modes(film(1.0), OMEGA, polarization)[0]
    merged = [(1.444, 1.0), (1.0, 2.5), (1.0, 1.0), (1.0, 2.5), (1.0, 1.0)]
    decay = [min(a, b) for a, b in zip(outer_decay(fibre), outer_decay(target))]

    def cross(first, second):
        def integrand(x):
            f, g = first.fields(x), second.fields(x)
            return f.Ex * g.Hy.conj() - f.Ey * g.Hx.conj()
        return gauss_integral(integrand, merged, decay).sum()

    forward, backward = cross(fibre, target), cross(target, fibre)
    assert fibre.overlap(target) == pytest.approx(forward, abs=1e-10)
    assert target.overlap(fibre) == pytest.approx(backward, abs=1e-10)
    efficiency = fibre.coupling_efficiency(target)
    assert efficiency == pytest.approx((forward * backward).real, abs=1e-10)
    assert efficiency == pytest.approx(target.coupling_efficiency(fibre), abs=1e-13)
    if polarization == TE:  # the normalised squared overlap of the two Ey
        def product(x):
            return fibre.fields(x).Ey * target.fields(x).Ey.conj()

        def norm(mode):
            return gauss_integral(lambda x: np.abs(mode.fields(x).Ey) ** 2, merged, decay).sum()

        scalar = abs(gauss_integral(product, merged, decay).sum()) ** 2 / (norm(fibre) * norm(target))
        assert efficiency == pytest.approx(scalar, abs=1e-10)


@pytest.mark.parametrize("thickness", [0.3, 1.2, 2.5])
def test_the_power_coupled_into_every_te_mode_of_a_stack_is_at_most_all(thickness):
    fibre = find_modes(FIBRE, OMEGA)[0]
    targets = find_modes(film(thickness), OMEGA)
    efficiencies = [fibre.coupling_efficiency(target) for target in targets]
    assert all(0 <= e <= 1 for e in efficiencies)
    assert sum(efficiencies) <= 1 + 1e-12
    # the fibre's own modes take all of its power
    assert sum(fibre.coupling_efficiency(m) for m in find_modes(FIBRE, OMEGA)) == pytest.approx(1, abs=1e-12)


def test_tm_efficiencies_between_stacks_are_no_shares_and_can_add_up_to_more_than_all():
    """220 nm of silicon in silica into a 3 um slab of n = 1.996 centred on
    it: for TE the efficiencies into all the slab's modes add up to less
    than 1; for TM, where the two overlaps weight the fields by 1/eps of
    different stacks, to 1.0246, by quadrature of the fields as by the
    method."""
    source = [(1.444, 1.0), (1.444, 1.39), (3.476, 0.22), (1.444, 1.39), (1.444, 1.0)]
    slab = [(1.444, 1.0), (1.996, 3.0), (1.444, 1.0)]
    merged = [(1.444, 1.0), (1.0, 1.39), (1.0, 0.22), (1.0, 1.39), (1.444, 1.0)]
    totals = []
    for polarization in (TE, TM):
        wire = find_modes(source, OMEGA, polarization)[0]
        targets = find_modes(slab, OMEGA, polarization)
        assert len(targets) == 6
        total = 0.0
        for target in targets:
            decay = [min(a, b) for a, b in zip(outer_decay(wire), outer_decay(target))]

            def cross(first, second):
                def integrand(x):
                    f, g = first.fields(x), second.fields(x)
                    return f.Ex * g.Hy.conj() - f.Ey * g.Hx.conj()
                return gauss_integral(integrand, merged, decay).sum()

            quadrature = (cross(wire, target) * cross(target, wire)).real
            assert wire.coupling_efficiency(target) == pytest.approx(quadrature, abs=1e-10)
            total += quadrature
        totals.append(total)
    te, tm = totals
    assert te < 1
    assert tm == pytest.approx(1.0246, abs=1e-4)


def test_overlap_refuses_other_things_and_other_frequencies():
    mode = find_modes(STACKS["asymmetric SOI"], OMEGA)[0]
    with pytest.raises(TypeError, match="argument 'other': must be Mode, not tuple"):
        mode.overlap((1, 2))
    other = find_modes(STACKS["asymmetric SOI"], wavelength=1.3)[0]
    with pytest.raises(ValueError, match="argument 'other': a mode at omega="):
        mode.overlap(other)
    with pytest.raises(ValueError, match="argument 'dn_dlambda' needs one value per layer, 3, not 2"):
        mode.group_index([0.0, 0.0])
    with pytest.raises(IndexError, match="argument 'layer'"):
        mode.power_fraction(3)


# ---- values --------------------------------------------------------------------------------

@pytest.mark.parametrize("name, polarization", CASES)
def test_modes_pickle_and_come_back_the_same(name, polarization):
    x = np.linspace(-1, 3, 50)
    for mode in modes_of(name, polarization)[:3]:
        copy = pickle.loads(pickle.dumps(mode))
        assert copy == mode and hash(copy) == hash(mode) and repr(copy) == repr(mode)
        assert (copy.neff, copy.beta, copy.wavelength, copy.order) == (
            mode.neff, mode.beta, mode.wavelength, mode.order)
        assert copy.polarization == polarization
        for ours, theirs in zip(copy.fields(x), mode.fields(x)):
            np.testing.assert_array_equal(ours, theirs)


def test_a_mode_cannot_be_changed():
    mode = find_modes(STACKS["asymmetric SOI"], OMEGA)[0]
    for name in ("neff", "beta", "stack", "order", "new"):
        with pytest.raises(AttributeError):
            setattr(mode, name, 1)
    assert isinstance(mode, Mode)


SOI = [(1.444, 1), (3.476, 0.22), (1.0, 1)]
SOI_TE0 = dict(stack=SOI, omega=2 * math.pi / 1.55, polarization=Polarization.TE, order=0,
               beta=2 * math.pi / 1.55 * 2.8308824381, neff=2.8308824381)


@pytest.mark.parametrize("call, error, message", [
    (lambda: Mode(**dict(SOI_TE0, omega=0.0)), ValueError, "argument 'omega': must be positive"),
    (lambda: Mode(**dict(SOI_TE0, omega=math.inf)), ValueError, "argument 'omega'"),
    (lambda: Mode(**dict(SOI_TE0, polarization=5)), ValueError, "argument 'polarization'"),
    (lambda: Mode(**dict(SOI_TE0, polarization="TE")), ValueError, "argument 'polarization'"),
    (lambda: ComplexMode(SOI, 0.0, Polarization.TE, 2.8 + 0j, "guided"), ValueError, "argument 'omega'"),
    (lambda: ComplexMode(SOI, 4.0, 7, 2.8 + 0j, "guided"), ValueError, "argument 'polarization'"),
    (lambda: Mode(**SOI_TE0).fields("1.5"), TypeError, "argument 'x'"),
    (lambda: Mode(**SOI_TE0).fields(b"1.5"), TypeError, "argument 'x'"),
    (lambda: Mode(**SOI_TE0).fields(None), TypeError, "argument 'x'"),
    (lambda: Mode(**SOI_TE0).fields([0.0, None]), TypeError, "argument 'x'"),
    (lambda: Mode(**SOI_TE0).fields(np.array([1.5 + 1j])), TypeError, "argument 'x'"),
    (lambda: Mode(**SOI_TE0).fields(["1.5"]), TypeError, "argument 'x'"),
    (lambda: find_modes(SOI, wavelength=1.55, region=(1, 1e300, -1e300, 1e300)), ValueError,
     "within ±1e100"),
    (lambda: find_modes(SOI, wavelength=1.55, region=(1.5, 1e20, -1e20, 1e20)), ValueError,
     r"reaches \|neff\| = 1e\+20, beyond 1e6 times"),
], ids=["omega 0", "omega inf", "polarization 5", "polarization str", "complex omega 0",
        "complex polarization 7", "x str", "x bytes", "x None", "x list with None",
        "x complex array", "x list of str", "huge region", "far region"])
def test_wrong_arguments_give_clear_errors_with_short_numbers(call, error, message):
    with pytest.raises(error, match=message) as raised:
        call()
    assert len(str(raised.value)) < 300


def test_positions_of_every_real_kind_are_taken():
    mode = Mode(**SOI_TE0)
    reference = mode.fields(np.array([0.0, 0.1])).Ey
    for x in ([0, 0.1], (0.0, 0.1), np.array([0.0, 0.1]).tolist(),
              [np.float64(0.0), 0.1], np.array([0.0, 0.1], dtype=object)):
        assert np.array_equal(mode.fields(x).Ey, reference)
