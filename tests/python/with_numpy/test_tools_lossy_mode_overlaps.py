"""Overlaps, thickness sensitivities and the group index of guided modes with
complex neff: against the real Mode on lossless stacks, against finite
differences of the complex search on lossy ones, and the orthogonality of
distinct modes of one lossy stack in the non-conjugated product."""
import math

import numpy as np
import pytest

from ondulo import Polarization
from ondulo_tools import ComplexMode, find_modes

TE, TM = Polarization.TE, Polarization.TM
WAVELENGTH = 1.55
OMEGA = 2 * math.pi / WAVELENGTH
GLASS = 1.444
SI = 3.476
SILVER = 0.145 + 11.438j

LOSSLESS = {
    "SOI": [(GLASS, 1), (SI, 0.22), (1.0, 1)],
    "slab": [(GLASS, 1), (2.0, 1.5), (GLASS, 1)],
    "coupled": [(GLASS, 1), (SI, 0.22), (GLASS, 0.5), (SI, 0.22), (GLASS, 1)],
}


def as_complex_modes(layers, polarization, omega=OMEGA):
    """The guided modes as ComplexMode, also for a lossless stack."""
    kinds = ("guided",) if _lossy(layers) else ("guided", "leaky")
    modes = find_modes(layers, omega, polarization, kinds=kinds)
    return [m for m in modes if isinstance(m, ComplexMode) and m.kind == "guided"]


def _lossy(layers):
    return any(complex(n).imag != 0 for n, _ in layers)


@pytest.mark.parametrize("name", LOSSLESS)
@pytest.mark.parametrize("polarization", [TE, TM])
def test_lossless_modes_give_the_real_modes_values(name, polarization):
    layers = LOSSLESS[name]
    real = find_modes(layers, OMEGA, polarization)
    modes = as_complex_modes(layers, polarization)
    assert len(modes) == len(real) >= 1
    for mode, reference in zip(modes, real):
        sensitivities = mode.sensitivities()
        expected = reference.sensitivities()
        assert np.abs(sensitivities.n - expected.n).max() < 1e-9
        assert np.abs(sensitivities.d - expected.d).max() < 1e-9 * max(1, np.abs(expected.d).max())
        assert mode.group_index() == pytest.approx(reference.group_index(), abs=1e-9)
        for other, other_reference in zip(modes, real):
            assert abs(mode.overlap(other) - reference.overlap(other_reference)) < 1e-10
            assert mode.coupling_efficiency(other) == pytest.approx(
                reference.coupling_efficiency(other_reference), abs=1e-10)
        # A real Mode as the other operand.
        assert abs(mode.overlap(real[-1]) - reference.overlap(real[-1])) < 1e-10


@pytest.mark.parametrize("polarization", [TE, TM])
def test_overlap_between_two_stacks_matches_the_real_modes(polarization):
    fibre = LOSSLESS["slab"]
    film = [(GLASS, 1), (GLASS, 0.45), (SI, 0.22), (1.0, 1)]
    a, b = as_complex_modes(fibre, polarization)[0], as_complex_modes(film, polarization)[0]
    ra, rb = find_modes(fibre, OMEGA, polarization)[0], find_modes(film, OMEGA, polarization)[0]
    assert abs(a.overlap(b) - ra.overlap(rb)) < 1e-10
    assert abs(b.overlap(a) - rb.overlap(ra)) < 1e-10
    assert a.coupling_efficiency(b) == pytest.approx(ra.coupling_efficiency(rb), abs=1e-10)


LOSSY = {
    # two TE and two TM modes, one layer absorbing
    "absorbing slab": [(GLASS, 1), (2.0 + 0.02j, 1.5), (GLASS + 0.001j, 1)],
    # two absorbing cores, coupled
    "coupled": [(GLASS, 1), (SI + 0.05j, 0.22), (GLASS, 0.3), (SI + 0.01j, 0.22), (GLASS, 1)],
    # a thin silver film in glass: the long- and short-range plasmons (TM)
    "silver film": [(GLASS, 1), (SILVER, 0.02), (GLASS, 1)],
}


@pytest.mark.parametrize("name", LOSSY)
def test_distinct_guided_modes_of_a_lossy_stack_are_orthogonal(name):
    layers = LOSSY[name]
    te, tm = as_complex_modes(layers, TE), as_complex_modes(layers, TM)
    modes = te + tm
    pairs = [(a, b) for a in modes for b in modes if a is not b and a.polarization == b.polarization]
    assert pairs, "the fixture needs two guided modes of one polarisation"
    for a in modes:
        assert abs(a.overlap(a) - 1) < 1e-10
        assert a.coupling_efficiency(a) == pytest.approx(1, abs=1e-10)
    for a, b in pairs:
        assert abs(a.overlap(b)) < 1e-9
    if te and tm:
        assert te[0].overlap(tm[0]) == 0 and te[0].coupling_efficiency(tm[0]) == 0


def test_conjugated_power_of_lossy_modes_is_not_orthogonal():
    # What the non-conjugated form is for: the conjugated product of the two
    # TE modes of the coupled absorbing cores does not vanish, so the fixture
    # shows the fault of an overlap that conjugates.
    a, b = as_complex_modes(LOSSY["coupled"], TE)[:2]
    x = np.linspace(-6, 6.74, 240001)
    fa, fb = a.fields(x), b.fields(x)
    integrand = fa.Ex * np.conj(fb.Hy) - fa.Ey * np.conj(fb.Hx)
    conjugated = np.sum((integrand[1:] + integrand[:-1]) * np.diff(x)) / 2
    assert abs(conjugated) > 1e-3
    assert abs(a.overlap(b)) < 1e-9


def lossy_neff(layers, polarization, omega=OMEGA):
    return as_complex_modes(layers, polarization, omega)[0].neff


@pytest.mark.parametrize("polarization", [TE, TM])
def test_thickness_sensitivities_match_finite_differences_of_the_roots(polarization):
    layers = [(GLASS, 1), (SI + 0.05j, 0.22), (2.0 + 0.01j, 0.3), (1.0 + 0.01j, 1)]
    mode = as_complex_modes(layers, polarization)[0]
    found = mode.sensitivities().d
    assert found[0] == 0 and found[-1] == 0
    step = 1e-5
    for j in (1, 2):
        n, d = layers[j]
        up, down = list(layers), list(layers)
        up[j], down[j] = (n, d + step), (n, d - step)
        difference = (lossy_neff(up, polarization) - lossy_neff(down, polarization)) / (2 * step)
        assert abs(found[j] - difference) < 1e-6 * max(1, abs(difference))
        assert abs(found[j].imag) > 1e-4  # the loss moves with the thickness too


@pytest.mark.parametrize("polarization", [TE, TM])
@pytest.mark.parametrize("slopes", [None, [0.0, -0.08 + 0.002j, -0.02, 0.0]])
def test_group_index_matches_finite_differences_in_omega(polarization, slopes):
    layers = [(GLASS, 1), (SI + 0.05j, 0.22), (2.0 + 0.01j, 0.3), (1.0 + 0.01j, 1)]
    mode = as_complex_modes(layers, polarization)[0]
    found = mode.group_index(slopes)

    def beta(omega):
        # The indices at omega's wavelength: n_j + slope_j * (wavelength - 1.55).
        shift = 2 * math.pi / omega - WAVELENGTH
        at = [(n + (slopes[j] if slopes else 0) * shift, d) for j, (n, d) in enumerate(layers)]
        return omega * lossy_neff(at, polarization, omega)

    h = 1e-5 * OMEGA
    difference = (beta(OMEGA + h) - beta(OMEGA - h)) / (2 * h)
    assert found == pytest.approx(difference.real, abs=1e-7)


def test_errors_name_the_argument_and_leaky_modes_are_refused():
    leaky = find_modes([(SI, 1), (GLASS, 1.0), (SI, 0.22), (1.0, 1)], OMEGA,
                       kinds=("leaky",), region=(2.5, 3.0, -1e-3, 0.1))[0]
    guided = as_complex_modes(LOSSY["absorbing slab"], TE)[0]
    for call in (leaky.sensitivities, leaky.group_index, lambda: leaky.overlap(guided),
                 lambda: guided.overlap(leaky), lambda: guided.coupling_efficiency(leaky)):
        with pytest.raises(ValueError, match="leaky mode"):
            call()
    elsewhere = as_complex_modes(LOSSY["absorbing slab"], TE, omega=1.1 * OMEGA)[0]
    with pytest.raises(ValueError, match="argument 'other'.*omega"):
        guided.overlap(elsewhere)
    with pytest.raises(TypeError, match="argument 'other'"):
        guided.overlap(1.0)
    with pytest.raises(ValueError, match="argument 'dn_dlambda'"):
        guided.group_index([0.0])
    with pytest.raises(TypeError, match="argument 'dn_dlambda'"):
        guided.group_index("abc")
