"""Lossy stacks and leaky modes: complex indices in Stack, find_modes with
kinds and region, against closed forms (the interface plasmon), relations
solved here (the plasmons of a thin film, the leaky modes of an anti-guide),
first-order perturbation from the lossless mode, the real method, and the
exponential fall of substrate leakage with the buried oxide's thickness."""
import cmath
import math
import pickle

import numpy as np
import pytest

from ondulo import Polarization
from ondulo_tools import (ComplexMode, Mode, Stack, find_modes, guided_modes, plain_layers,
                          search_modes)

TE, TM = Polarization.TE, Polarization.TM
WAVELENGTH = 1.55
OMEGA = 2 * math.pi / WAVELENGTH
SILVER = 0.145 + 11.438j
GLASS = 1.444
SI = 3.476


def complete(modes):
    """Every zero counted in the region is located, or lies where no mode of
    the kinds asked for can be."""
    return modes.roots_found + modes.improper_not_located == modes.zeros_in_region


def newton(function, start, steps=100):
    """A root of an analytic function of one complex variable, by Newton steps
    with a central-difference derivative."""
    z = complex(start)
    for _ in range(steps):
        h = 1e-7 * abs(z)
        derivative = (function(z + h) - function(z - h)) / (2 * h)
        step = function(z) / derivative
        z -= step
        if abs(step) < 1e-15 * abs(z):
            break
    return z


# ---- complex indices in Stack and the real methods -------------------------------

def test_stack_keeps_complex_indices_and_real_stacks_unchanged():
    lossy = Stack([(GLASS, 1), (np.complex128(SI + 0.01j), 0.22), (1.0, 1)])
    assert lossy.lossy
    assert lossy[1] == (SI + 0.01j, 0.22) and type(lossy[1][0]) is complex
    assert type(lossy[0][0]) is float
    array = Stack(np.array([[GLASS, 1], [SI + 0.01j, 0.22], [1.0, 1]]))
    assert array == lossy
    real = [(GLASS, 1), (SI, 0.22), (1.0, 1)]
    assert Stack(real).layers == plain_layers(real)
    assert not Stack(real).lossy
    # A complex type with imaginary part zero is a real stack.
    assert Stack([(GLASS, 1), (complex(SI), 0.22), (1.0, 1)]).layers == plain_layers(real)
    assert pickle.loads(pickle.dumps(lossy)) == lossy


@pytest.mark.parametrize("function", [guided_modes, search_modes])
@pytest.mark.parametrize("index", [SI + 0.01j, np.complex128(SI + 0.01j), np.complex64(SI + 0.5j)])
def test_real_methods_refuse_lossy_stacks_instead_of_dropping_the_loss(function, index):
    with pytest.raises(TypeError, match=r"argument 'layers'.*complex index.*find_modes"):
        function([(GLASS, 1), (index, 0.22), (1.0, 1)], OMEGA)
    with pytest.raises(TypeError, match="find_modes"):
        function(Stack([(GLASS, 1), (index, 0.22), (1.0, 1)]), OMEGA)


# ---- plasmons ---------------------------------------------------------------------

@pytest.mark.parametrize("dielectric", [1.0, GLASS, 1.5])
def test_one_interface_has_the_closed_form_plasmon_and_no_te_mode(dielectric):
    e_m, e_d = SILVER ** 2, dielectric ** 2
    expected = cmath.sqrt(e_m * e_d / (e_m + e_d))
    modes = find_modes([(SILVER, 1), (dielectric, 1)], OMEGA, TM)
    assert len(modes) == 1
    assert isinstance(modes[0], ComplexMode) and modes[0].kind == "guided"
    assert abs(modes[0].neff - expected) < 1e-13 * abs(expected)
    assert modes[0].beta == modes[0].neff * OMEGA
    assert complete(modes)
    # Over its propagation length 1/(2 Im beta) the power falls by a factor e.
    length = 1 / (2 * modes[0].beta.imag)
    assert modes[0].loss_db(length) == pytest.approx(10 * math.log10(math.e), rel=1e-12)
    te = find_modes([(SILVER, 1), (dielectric, 1)], OMEGA, TE)
    assert len(te) == 0 and complete(te)


def film_plasmon(thickness, even):
    """A plasmon of a silver film in glass: tanh(k_m*omega*t/2) =
    -(eps_m*k_d)/(eps_d*k_m) (Hy even about the film's centre) or coth (odd),
    followed by Newton steps from a thick film down to the thickness."""
    e_m, e_d = SILVER ** 2, GLASS ** 2

    def mismatch(neff, t):
        k_m = cmath.sqrt(neff * neff - e_m)
        k_d = cmath.sqrt(neff * neff - e_d)
        tanh = cmath.tanh(k_m * OMEGA * t / 2)
        right = -(e_m * k_d) / (e_d * k_m)
        return tanh - right if even else 1 - tanh * right

    neff = cmath.sqrt(e_m * e_d / (e_m + e_d))
    for t in np.linspace(0.3, thickness, 60):
        neff = newton(lambda z: mismatch(z, t), neff)
    return neff


@pytest.mark.parametrize("thickness", [0.01, 0.03, 0.1])
def test_thin_film_has_the_long_and_short_range_plasmons(thickness):
    modes = find_modes([(GLASS, 1), (SILVER, thickness), (GLASS, 1)], OMEGA, TM)
    assert [m.kind for m in modes] == ["guided", "guided"]
    assert complete(modes)
    for even in (True, False):
        expected = film_plasmon(thickness, even)
        assert min(abs(m.neff - expected) for m in modes) < 1e-10 * abs(expected)
    # The long-range plasmon loses less.
    assert modes[1].loss_db(1.0) < modes[0].loss_db(1.0)


# ---- limits -------------------------------------------------------------------

LOSSLESS = {
    "SOI": [(GLASS, 1), (SI, 0.22), (1.0, 1)],
    "slab": [(GLASS, 1), (2.0, 1.5), (GLASS, 1)],
    "coupled": [(GLASS, 1), (SI, 0.22), (GLASS, 0.5), (SI, 0.22), (GLASS, 1)],
}


@pytest.mark.parametrize("name", LOSSLESS)
@pytest.mark.parametrize("polarization", [TE, TM])
def test_lossless_stack_gives_the_real_guided_modes_exactly(name, polarization):
    layers = LOSSLESS[name]
    modes = find_modes(layers, OMEGA, polarization, kinds=("guided", "leaky"))
    guided = [m for m in modes if m.kind == "guided"]
    assert [m.neff.real for m in guided] == guided_modes(layers, OMEGA, polarization)
    assert all(m.neff.imag == 0.0 for m in guided)
    assert all(m.beta.imag > 0 for m in modes if m.kind == "leaky")
    assert complete(modes)
    # The lossless guided mode is the real Mode, with its field.
    real = find_modes(layers, OMEGA, polarization)
    assert [m.real_mode() for m in guided] == list(real)


@pytest.mark.parametrize("polarization", [TE, TM])
def test_small_loss_agrees_with_first_order_perturbation(polarization):
    loss = 1e-6
    for layer in (1, 2):
        lossless = [(GLASS, 1), (SI, 0.3), (2.0, 0.4), (1.0, 1)]
        mode = find_modes(lossless, OMEGA, polarization)[0]
        lossy = list(lossless)
        lossy[layer] = (lossless[layer][0] + 1j * loss, lossless[layer][1])
        found = find_modes(lossy, OMEGA, polarization)[0]
        expected = mode.sensitivities().n[layer] * loss
        assert found.neff.imag == pytest.approx(expected, rel=1e-5)
        assert found.neff.real == pytest.approx(mode.neff, abs=1e-10)


# ---- leaky modes ------------------------------------------------------------------

def antiguide_function(polarization, core, outer, thickness):
    """The dispersion function of a core between two equal outer media, with
    both outer roots on the outgoing improper branch g = -sqrt(neff^2 - n^2)."""
    p_core = 1.0 if polarization == TE else 1 / core ** 2
    p_outer = 1.0 if polarization == TE else 1 / outer ** 2

    def f(neff):
        g = -cmath.sqrt(neff * neff - outer ** 2)
        k = cmath.sqrt(core ** 2 - neff * neff)
        phase = k * OMEGA * thickness
        u = cmath.cos(phase) + p_outer * g * cmath.sin(phase) / (p_core * k)
        v = p_outer * g * cmath.cos(phase) - p_core * k * cmath.sin(phase)
        return p_outer * g * u + v

    return f


@pytest.mark.parametrize("polarization", [TE, TM])
def test_antiguide_leaky_modes_match_an_independent_root_finder(polarization):
    core, outer, thickness = GLASS, SI, 2.0
    region = (0.6, 1.44, 0.0005, 0.6)
    layers = [(outer, 1), (core, thickness), (outer, 1)]
    modes = find_modes(layers, OMEGA, polarization, kinds=("guided", "leaky"), region=region)
    assert complete(modes)
    assert modes and all(m.kind == "leaky" and m.radiates_into == ("first", "last") for m in modes)
    f = antiguide_function(polarization, core, outer, thickness)
    independent = []
    for re in np.linspace(region[0], region[1], 15):
        for im in np.linspace(region[2], region[3], 8):
            z = newton(f, complex(re, im))
            inside = region[0] < z.real < region[1] and region[2] < z.imag < region[3]
            if inside and abs(f(z)) < 1e-9 and all(abs(z - w) > 1e-8 for w in independent):
                independent.append(z)
    assert len(independent) == len(modes)
    for mode in modes:
        assert min(abs(mode.neff - z) for z in independent) < 1e-11


def test_substrate_leakage_falls_exponentially_with_the_buried_oxide():
    losses = {}
    for box in (1.0, 1.2):
        layers = [(SI, 1), (GLASS, box), (SI, 0.22), (1.0, 1)]
        modes = find_modes(layers, OMEGA, TE, kinds=("guided", "leaky"), region=(2.5, 3.0, -1e-3, 0.1))
        assert complete(modes)
        leaky = [m for m in modes if m.kind == "leaky"]
        assert len(leaky) == 1 and leaky[0].radiates_into == ("first",)
        losses[box] = leaky[0]
    neff = losses[1.0].neff.real
    decay = math.sqrt(neff ** 2 - GLASS ** 2) * OMEGA
    ratio = losses[1.2].loss_db(1e4) / losses[1.0].loss_db(1e4)
    assert ratio == pytest.approx(math.exp(-2 * decay * 0.2), rel=0.02)
    # And the mode's Re neff is that of the guide on an infinite oxide.
    assert neff == pytest.approx(guided_modes([(GLASS, 1), (SI, 0.22), (1.0, 1)], OMEGA)[0], abs=1e-6)


# ---- the objects, the errors ------------------------------------------------------

def test_complex_modes_and_their_list_pickle():
    modes = find_modes([(GLASS, 1), (SILVER, 0.03), (GLASS, 1)], OMEGA, TM)
    copy = pickle.loads(pickle.dumps(modes))
    assert copy == modes
    assert copy.zeros_in_region == modes.zeros_in_region and copy.region == modes.region
    assert hash(copy[0]) == hash(modes[0])


def test_quantities_without_meaning_raise_clear_errors():
    leaky = find_modes([(SI, 1), (GLASS, 1.0), (SI, 0.22), (1.0, 1)], OMEGA,
                       kinds=("leaky",), region=(2.5, 3.0, -1e-3, 0.1))[0]
    for method in (leaky.power_fractions, leaky.power):
        with pytest.raises(ValueError, match="leaky mode"):
            method()
    lossy_guided = find_modes([(GLASS, 1), (SI + 0.01j, 0.22), (1.0, 1)], OMEGA)[0]
    with pytest.raises(ValueError, match="complex neff"):
        lossy_guided.real_mode()
    with pytest.raises(ValueError, match="argument 'length'"):
        leaky.loss_db(math.inf)


@pytest.mark.parametrize("kwargs, error, text", [
    ({"kinds": ("radiation",)}, ValueError, "argument 'kinds'"),
    ({"kinds": ()}, ValueError, "argument 'kinds'"),
    ({"kinds": 3}, TypeError, "argument 'kinds'"),
    ({"region": (1, 2, 3)}, ValueError, "argument 'region'"),
    ({"region": (2, 1, 0, 1)}, ValueError, "argument 'region'"),
    ({"region": (0, 2, 0, 1)}, ValueError, "argument 'region'"),
    ({"region": (1, 2, 0, math.nan)}, ValueError, "argument 'region'"),
    # the lossless mode on the region's lower edge
    ({"region": (2.0, 3.0, 0.0, 1.0)}, ValueError, "boundary of the region"),
])
def test_find_modes_refuses_what_it_cannot_treat(kwargs, error, text):
    with pytest.raises(error, match=text):
        find_modes([(GLASS, 1), (SI, 0.22), (1.0, 1)], OMEGA, **kwargs)


# ---- fields of complex modes ------------------------------------------------------

def segment_integral(function, start, end, pieces=40, order=40):
    """Gauss-Legendre quadrature of a vectorised function over [start, end]."""
    nodes, weights = np.polynomial.legendre.leggauss(order)
    total = 0
    edges = np.linspace(start, end, pieces + 1)
    for a, b in zip(edges[:-1], edges[1:]):
        x = 0.5 * (b - a) * nodes + 0.5 * (a + b)
        total += 0.5 * (b - a) * np.sum(weights * function(x))
    return total


def reciprocal_product(a, b, interfaces, reach):
    """int (Ex_a Hy_b - Ey_a Hx_b) dx over the whole line, from the fields
    themselves, layer by layer."""
    def integrand(x):
        fa, fb = a.fields(x), b.fields(x)
        return fa.Ex * fb.Hy - fa.Ey * fb.Hx
    edges = [interfaces[0] - reach] + list(interfaces) + [interfaces[-1] + reach]
    return sum(segment_integral(integrand, lo, hi) for lo, hi in zip(edges[:-1], edges[1:]))


def test_plasmon_fields_are_normalised_and_orthogonal_in_the_reciprocal_product():
    thickness = 0.03
    modes = find_modes([(GLASS, 1), (SILVER, thickness), (GLASS, 1)], OMEGA, TM)
    interfaces = [0.0, thickness]
    # Far enough for the slower decay, e^{-2 g omega x}, to reach e^{-40}.
    reach = 20 / (OMEGA * min(min(m.outer_roots[0].real, m.outer_roots[1].real) for m in modes))
    for a in modes:
        assert reciprocal_product(a, a, interfaces, reach) == pytest.approx(-1, abs=1e-9)
    assert abs(reciprocal_product(modes[0], modes[1], interfaces, reach)) < 1e-9


@pytest.mark.parametrize("polarization", [TE, TM])
def test_lossy_fields_tend_to_the_lossless_mode_and_keep_tangential_components_continuous(
        polarization):
    layers = [(GLASS, 1), (SI, 0.3), (2.0, 0.4), (1.0, 1)]
    real = find_modes(layers, OMEGA, polarization)[0]
    lossy_layers = [(GLASS, 1), (SI + 1e-9j, 0.3), (2.0 + 1e-9j, 0.4), (1.0, 1)]
    lossy = find_modes(lossy_layers, OMEGA, polarization)[0]
    x = np.linspace(-1, 1.7, 271)
    expected, found = real.fields(x), lossy.fields(x)
    for name in ("Ex", "Ey", "Ez", "Hx", "Hy", "Hz"):
        scale = np.abs(getattr(expected, name)).max()
        assert np.abs(getattr(found, name) - getattr(expected, name)).max() <= 1e-6 * max(scale, 1e-300)
    # The exactly lossless guided mode, found by the complex search, has the real field.
    exact = find_modes(layers, OMEGA, polarization, kinds=("guided", "leaky"))[0]
    assert np.allclose(exact.fields(x).Hz, expected.Hz, rtol=0, atol=1e-12 * np.abs(expected.Hz).max() + 1e-300)
    tangential = ("Ey", "Hz") if polarization == TE else ("Hy", "Ez")
    for interface in (0.0, 0.3, 0.7):
        before, after = lossy.fields([np.nextafter(interface, -1)]), lossy.fields([interface])
        for name in tangential:
            assert getattr(after, name)[0] == pytest.approx(getattr(before, name)[0], rel=1e-9, abs=1e-12)


def test_leaky_field_grows_into_the_medium_it_radiates_into():
    leaky = find_modes([(SI, 1), (GLASS, 1.0), (SI, 0.22), (1.0, 1)], OMEGA,
                       kinds=("leaky",), region=(2.5, 3.0, -1e-3, 0.1))[0]
    field = leaky.fields([0.0, -1.0, -5.0, -20.0, 1.5, 3.0])
    assert field.Ey[0] == 1
    assert abs(field.Ey[1]) < abs(field.Ey[2]) < abs(field.Ey[3])   # grows in the substrate
    assert abs(field.Ey[5]) < abs(field.Ey[4])                       # decays in the air
    assert np.isfinite(field.Ey).all()


# ---- the count against brute force ---------------------------------------------------

def three_layer_function(polarization, n1, n2, n3, thickness, s1, s3):
    """f of a core n2 between n1 and n3 on the sheet of outer roots
    g = s*sqrt(neff^2 - n^2) (principal root), vectorised over neff."""
    tm = polarization == TM
    p1, p2, p3 = ((1 / n1 ** 2, 1 / n2 ** 2, 1 / n3 ** 2) if tm else (1.0, 1.0, 1.0))

    def f(neff):
        neff = np.asarray(neff, dtype=complex)
        g1 = s1 * np.sqrt(neff * neff - n1 ** 2)
        g3 = s3 * np.sqrt(neff * neff - n3 ** 2)
        k = np.sqrt(n2 ** 2 - neff * neff)
        phase = k * OMEGA * thickness
        u = np.cos(phase) + p1 * g1 * np.sin(phase) / (p2 * k)
        v = p1 * g1 * np.cos(phase) - p2 * k * np.sin(phase)
        return p3 * g3 * u + v

    return f


@pytest.mark.parametrize("polarization", [TE, TM])
@pytest.mark.parametrize("layers, region", [
    ((SI, GLASS, SI, 3.0), (0.4, 1.6, 0.002, 0.9)),          # an anti-guide
    ((1.0, SI, GLASS, 0.6), (0.2, 3.4, 0.003, 2.0)),         # a film, leaky on both sides
    ((GLASS, SI + 0.05j, 1.0, 0.4), (1.2, 3.4, 0.004, 0.6)),  # a lossy film
])
def test_count_equals_the_minima_of_the_modulus_on_every_sheet(polarization, layers, region):
    """Above the real axis the principal roots have no cut, so each sign
    choice is one sheet over the region: every zero there is a local minimum
    of |f| on a fine grid, polished by Newton steps."""
    n1, n2, n3, thickness = layers
    modes = find_modes([(n1, 1), (n2, thickness), (n3, 1)], OMEGA, polarization,
                       kinds=("guided", "leaky"), region=region)
    # The grid reaches a little past the region, so that a zero just inside
    # an edge is an inner minimum too.
    re = np.linspace(region[0], region[1], 600)
    im = np.linspace(region[2], region[3], 300)
    re = np.concatenate([re[0] - (re[1] - re[0]) * np.arange(3, 0, -1), re, re[-1] + (re[1] - re[0]) * np.arange(1, 4)])
    im = np.concatenate([im[0] - (im[1] - im[0]) * np.arange(3, 0, -1), im, im[-1] + (im[1] - im[0]) * np.arange(1, 4)])
    grid = re[None, :] + 1j * im[:, None]
    zeros = []
    for s1 in (1, -1):
        for s3 in (1, -1):
            f = three_layer_function(polarization, n1, n2, n3, thickness, s1, s3)
            size = np.abs(f(grid))
            inner = size[1:-1, 1:-1]
            minima = np.ones_like(inner, dtype=bool)
            for di in (-1, 0, 1):
                for dj in (-1, 0, 1):
                    if di or dj:
                        minima &= inner < size[1 + di:size.shape[0] - 1 + di, 1 + dj:size.shape[1] - 1 + dj]
            for start in grid[1:-1, 1:-1][minima]:
                z = newton(lambda w: complex(f(w)), start)
                inside = region[0] < z.real < region[1] and region[2] < z.imag < region[3]
                if inside and abs(f(z)) < 1e-8 and all(abs(z - w) > 1e-9 or (a, b) != (s1, s3)
                                                       for w, a, b in zeros):
                    zeros.append((z, s1, s3))
    assert len(zeros) == modes.zeros_in_region == modes.roots_found
    assert modes.improper_not_located == 0
    assert len(zeros) > 0


# ---- power fractions of lossy modes ---------------------------------------------------

@pytest.mark.parametrize("layers", [
    [(GLASS, 1), (SI + 0.1j, 0.3), (2.0 + 0.05j, 0.4), (1.0 + 0.001j, 1)],
    [(GLASS + 0.02j, 1), (SI + 0.3j, 0.5), (GLASS, 1)],
])
def test_te_power_fractions_weigh_the_loss_exactly(layers):
    """For a bound TE mode, Im(beta^2) * int |Ey|^2 = omega^2 * int Im(n^2) |Ey|^2
    (multiply the wave equation by conj(Ey) and integrate), and the power
    density is Re(neff) |Ey|^2: 2 Re(neff) Im(neff) = sum_j f_j Im(n_j^2)."""
    for mode in find_modes(layers, OMEGA, TE):
        fractions = mode.power_fractions()
        weighted = sum(f * (complex(n) ** 2).imag for f, (n, _) in zip(fractions, layers))
        assert 2 * mode.neff.real * mode.neff.imag == pytest.approx(weighted, rel=1e-10)
        assert fractions.sum() == pytest.approx(1, abs=1e-14)


@pytest.mark.parametrize("layers, polarization", [
    ([(GLASS, 1), (SILVER, 0.03), (GLASS, 1)], TM),
    ([(GLASS, 1), (SI + 0.1j, 0.3), (2.0 + 0.05j, 0.4), (1.0 + 0.001j, 1)], TE),
    ([(GLASS, 1), (SI + 0.1j, 0.3), (2.0 + 0.05j, 0.4), (1.0 + 0.001j, 1)], TM),
    ([(GLASS, 1), (SI, 0.3), (2.0, 0.4), (1.0, 1)], TM),
])
def test_power_is_the_conjugated_flux_of_the_field(layers, polarization):
    thicknesses = [d for _, d in layers[1:-1]]
    interfaces = list(np.concatenate([[0.0], np.cumsum(thicknesses)]))
    lossless = all(complex(n).imag == 0 for n, _ in layers)
    modes = find_modes(layers, OMEGA, polarization, kinds=("guided", "leaky"))
    guided = [mode for mode in modes if mode.kind == "guided"]
    assert guided
    for mode in guided:
        reach = 20 / (OMEGA * min(mode.outer_roots[0].real, mode.outer_roots[1].real))

        def flux(x):
            f = mode.fields(x)
            return (f.Ex * np.conj(f.Hy) - f.Ey * np.conj(f.Hx)).real
        edges = [interfaces[0] - reach] + interfaces + [interfaces[-1] + reach]
        expected = sum(segment_integral(flux, lo, hi) for lo, hi in zip(edges[:-1], edges[1:]))
        assert mode.power() == pytest.approx(expected, rel=1e-9)
        if lossless:
            assert mode.power() == pytest.approx(1, abs=1e-12)
    # The loss moves the conjugated power away from the normalised product's 1.
    assert lossless or any(abs(mode.power() - 1) > 1e-6 for mode in guided)


@pytest.mark.parametrize("polarization", [TE, TM])
def test_power_fractions_tend_to_the_lossless_modes(polarization):
    layers = [(GLASS, 1), (SI, 0.3), (2.0, 0.4), (1.0, 1)]
    lossy_layers = [(GLASS, 1), (SI + 1e-9j, 0.3), (2.0 + 1e-9j, 0.4), (1.0, 1)]
    for real, lossy in zip(find_modes(layers, OMEGA, polarization),
                           find_modes(lossy_layers, OMEGA, polarization)):
        assert np.abs(lossy.power_fractions() - real.power_fractions()).max() < 1e-7


@pytest.mark.parametrize("polarization", [TE, TM])
def test_index_sensitivities_match_finite_differences_of_the_roots(polarization):
    layers = [(GLASS, 1), (SI + 0.05j, 0.22), (2.0 + 0.01j, 0.3), (1.0 + 0.01j, 1)]
    mode = find_modes(layers, OMEGA, polarization)[0]
    found = mode.index_sensitivities()
    step = 1e-6
    for j, (n, d) in enumerate(layers):
        for direction in (1, 1j):  # the real and the imaginary part of n_j
            up, down = list(layers), list(layers)
            up[j], down[j] = (n + step * direction, d), (n - step * direction, d)
            difference = (find_modes(up, OMEGA, polarization)[0].neff
                          - find_modes(down, OMEGA, polarization)[0].neff) / (2 * step)
            assert abs(found[j] * direction - difference) < 1e-7


@pytest.mark.parametrize("polarization", [TE, TM])
def test_index_sensitivities_tend_to_the_lossless_modes(polarization):
    layers = [(GLASS, 1), (SI, 0.3), (2.0, 0.4), (1.0, 1)]
    lossy = find_modes([(GLASS, 1), (SI + 1e-9j, 0.3), (2.0, 0.4), (1.0, 1)], OMEGA, polarization)
    for real, mode in zip(find_modes(layers, OMEGA, polarization), lossy):
        assert np.abs(mode.index_sensitivities() - real.sensitivities().n).max() < 1e-7
    leaky = find_modes([(SI, 1), (GLASS, 1.0), (SI, 0.22), (1.0, 1)], OMEGA,
                       kinds=("leaky",), region=(2.5, 3.0, -1e-3, 0.1))[0]
    with pytest.raises(ValueError, match="leaky mode"):
        leaky.index_sensitivities()
