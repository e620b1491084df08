"""Which roots of the dispersion function are modes: each outer medium on its
own, a slow wave must decay and a fast wave must carry its phase away from the
stack. Checked against the reflection coefficient of the stack, computed here
by a transfer matrix of its own: a mode that radiates into a medium is a pole
of the reflection seen from that medium (only the outgoing wave is there); a
wave that comes in from a medium and is not reflected is a zero of it."""
import cmath
import math

import numpy as np
import pytest

from ondulo import Polarization
from ondulo_tools import find_modes

TE, TM = Polarization.TE, Polarization.TM
OMEGA_1550 = 2 * math.pi / 1.55
SI, GLASS = 3.476, 1.444


def wave_number(n, neff, omega):
    """The normal wave number kappa (the field is exp(+-i kappa x)) on the
    physical branch: outgoing (Re kappa > 0) where the wave is fast,
    decaying (Im kappa > 0) where it is slow."""
    square = n * n - neff * neff
    kappa = omega * cmath.sqrt(square)
    if square.real > 0:
        return kappa if kappa.real > 0 else -kappa
    return kappa if kappa.imag > 0 else -kappa


def reflection_terms(layers, neff, omega, polarization):
    """The numerator and denominator of the reflection coefficient r = B/A
    seen from the first medium: A the wave that moves towards the stack,
    B the one that moves away, and in the last medium only the wave that
    moves away (or decays)."""
    neff = complex(neff)

    def weight(n):
        return 1.0 if polarization == TE else 1.0 / complex(n) ** 2

    matrix = np.eye(2, dtype=complex)
    for n, d in layers[1:-1]:
        kappa = omega * cmath.sqrt(complex(n) ** 2 - neff * neff)
        p = weight(n)
        if kappa == 0:
            layer = np.array([[1, d / p], [0, 1]], dtype=complex)
        else:
            c, s = cmath.cos(kappa * d), cmath.sin(kappa * d)
            layer = np.array([[c, s / (p * kappa)], [-p * kappa * s, c]])
        matrix = layer @ matrix
    first, last = complex(layers[0][0]), complex(layers[-1][0])
    k1, kn = wave_number(first, neff, omega), wave_number(last, neff, omega)
    alpha = matrix[1, 0] - 1j * weight(last) * kn * matrix[0, 0]
    gamma = matrix[1, 1] - 1j * weight(last) * kn * matrix[0, 1]
    numerator = -(alpha + 1j * weight(first) * k1 * gamma)
    denominator = alpha - 1j * weight(first) * k1 * gamma
    return numerator, denominator


def seen_from(layers, medium):
    return list(layers) if medium == "first" else list(reversed(layers))


def is_pole(layers, neff, omega, polarization, medium, tolerance=1e-7):
    numerator, denominator = reflection_terms(seen_from(layers, medium), neff, omega, polarization)
    return abs(denominator) <= tolerance * abs(numerator)


def is_zero(layers, neff, omega, polarization, medium, tolerance=1e-7):
    numerator, denominator = reflection_terms(seen_from(layers, medium), neff, omega, polarization)
    return abs(numerator) <= tolerance * abs(denominator)


def fast_in(layers, neff, medium):
    n = complex(layers[0][0] if medium == "first" else layers[-1][0])
    return (neff * neff).real < (n * n).real


def check_kinds(layers, omega, polarization, modes):
    """Every reported mode and every incoming root against the reflection
    coefficients of both outer media."""
    for mode in modes:
        neff = mode.neff
        if mode.kind == "guided":
            assert not fast_in(layers, neff, "first") and not fast_in(layers, neff, "last"), neff
            assert all(g.real > 0 for g in mode.outer_roots), neff
        else:
            assert mode.kind == "leaky" and mode.radiates_into
            for medium in mode.radiates_into:
                assert fast_in(layers, neff, medium), (neff, medium)
                assert is_pole(layers, neff, omega, polarization, medium), (neff, medium)
    for neff, kind in modes.unreported:
        if kind == "incoming":
            assert any(fast_in(layers, neff, m) and is_zero(layers, neff, omega, polarization, m)
                       for m in ("first", "last")), neff


def near(values, target, tolerance):
    return [v for v in values if abs(v - target) <= tolerance * abs(target)]


BREWSTER_SLAB = [(GLASS, 1), (SI + 1e-12j, 0.22), (GLASS, 1)]
BREWSTER_INDEX = GLASS * SI / math.sqrt(GLASS ** 2 + SI ** 2)
KRETSCHMANN = [(1.515, 1.0), (0.14373544504543345 + 3.809784516076947j, 0.05), (1.0, 1.0)]
OMEGA_633 = 2 * math.pi / 0.633


@pytest.mark.parametrize("layers, omega, polarization, incoming", [
    # The reflectionless transmission of a symmetric TM slab at Brewster's
    # index: outgoing on one side, coming in on the other.
    (BREWSTER_SLAB, OMEGA_1550, TM, BREWSTER_INDEX),
    # The dip of a prism coupler: the wave from the prism that the silver
    # film absorbs without reflection.
    (KRETSCHMANN, OMEGA_633, TM, 1.0381686699525883 + 0.0006263000228409353j),
], ids=["brewster", "kretschmann"])
def test_an_unreflected_incoming_wave_is_not_a_mode(layers, omega, polarization, incoming):
    modes = find_modes(layers, omega, polarization, kinds=("guided", "leaky"))
    assert not near([m.neff for m in modes], incoming, 1e-6)
    found = near([neff for neff, kind in modes.unreported if kind == "incoming"], incoming, 1e-6)
    assert found
    for neff in found:
        assert any(is_zero(layers, neff, omega, polarization, m) for m in ("first", "last"))
    check_kinds(layers, omega, polarization, modes)


def test_the_prism_couplers_plasmon_is_the_leaky_mode_into_the_prism():
    modes = find_modes(KRETSCHMANN, OMEGA_633, TM, kinds=("guided", "leaky"))
    plasmon = [m for m in modes if abs(m.neff - (1.0369650211646189 + 0.005541537672505568j)) < 1e-9]
    assert len(plasmon) == 1
    assert plasmon[0].kind == "leaky" and plasmon[0].radiates_into == ("first",)
    assert not [m for m in modes if m.kind == "guided" and abs(m.neff - 1.038) < 0.01]


@pytest.mark.parametrize("layers, omega, polarization", [
    # A decaying root below the first medium's light line.
    ([(2.514134529732887, 1.0), (complex(2.244684268259517, 0.0415), 1.198226),
      (1.1269525138029204, 1.0)], 4.053667940115862, TM),
    # A lossy silicon-on-insulator guide on a silicon substrate: it leaks.
    ([(SI, 1.0), (GLASS, 0.5), (SI + 3e-5j, 0.22), (1.0, 1.0)], OMEGA_1550, TE),
    # An anti-guide: a lossy low-index core between silicon.
    ([(SI, 1.0), (GLASS + 1e-3j, 1.0), (SI, 1.0)], OMEGA_1550, TE),
    ([(SI, 1.0), (GLASS + 1e-3j, 1.0), (SI, 1.0)], OMEGA_1550, TM),
], ids=["below-the-light-line-TM", "soi-on-silicon-TE", "antiguide-TE", "antiguide-TM"])
def test_stacks_that_guide_nothing_report_no_guided_mode(layers, omega, polarization):
    assert list(find_modes(layers, omega, polarization)) == []
    modes = find_modes(layers, omega, polarization, kinds=("guided", "leaky"))
    assert not [m for m in modes if m.kind == "guided"]
    check_kinds(layers, omega, polarization, modes)


def test_lossy_soi_on_silicon_is_one_leaky_mode_into_the_substrate():
    layers = [(SI, 1.0), (GLASS, 0.5), (SI + 3e-5j, 0.22), (1.0, 1.0)]
    modes = find_modes(layers, OMEGA_1550, TE, kinds=("guided", "leaky"))
    fundamental = [m for m in modes if 2.8 < m.neff.real < 2.9]
    assert len(fundamental) == 1
    assert fundamental[0].kind == "leaky" and fundamental[0].radiates_into == ("first",)
    assert fundamental[0].loss_db(1e4) == pytest.approx(18.1, abs=0.05)   # dB/cm


SWEEPS = (
    [pytest.param([(GLASS, 1), (SI + loss * 1j, 0.22), (GLASS, 1)], OMEGA_1550, id=f"slab-{loss:g}")
     for loss in (1e-12, 1e-9, 1e-6, 1e-4, 1e-2, 0.1)]
    + [pytest.param([(1.515, 1.0), (absorption + 3.809784516076947j, 0.05), (1.0, 1.0)], OMEGA_633,
                    id=f"prism-{absorption:g}")
       for absorption in (0.01, 0.05, 0.14373544504543345, 0.3, 1.0)])


@pytest.mark.parametrize("layers, omega", SWEEPS)
@pytest.mark.parametrize("polarization", [TE, TM], ids=["TE", "TM"])
def test_every_root_keeps_its_kind_as_the_loss_grows(layers, omega, polarization):
    modes = find_modes(layers, omega, polarization, kinds=("guided", "leaky"))
    assert modes.roots_found == modes.zeros_in_region
    check_kinds(layers, omega, polarization, modes)
