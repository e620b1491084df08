"""The default region of the complex search near the surface-plasmon
resonance: silver on silica swept through it, against the closed-form
interface plasmon; silver films from 1 nm up, against the exact relations of
a film solved at high precision; the same region however the film is
written; and the flag and warning where no bound holds."""
import cmath
import math
import warnings

import mpmath
import numpy as np
import pytest

from ondulo import Polarization
from ondulo_tools import Stack, UnboundedRegionWarning, find_modes

TE, TM = Polarization.TE, Polarization.TM
BOTH = ("guided", "leaky")


def complete(modes):
    return modes.roots_found + modes.improper_not_located == modes.zeros_in_region


def interface_plasmon(eps_metal, eps_dielectric):
    return cmath.sqrt(eps_metal * eps_dielectric / (eps_metal + eps_dielectric))


def every_root(modes):
    """(neff, kind) of every root the search located, reported or not."""
    return [(m.neff, m.kind) for m in modes] + list(modes.unreported)


def test_the_interface_plasmon_is_never_lost_through_the_resonance():
    """Silver on silica from 0.37 to 0.40 um, where Re eps of silver passes
    -eps of silica: |neff| of the plasmon is largest there, beyond every
    |n_j|. With the default region, at every wavelength, the root is counted
    and located; where it is slow in the silica it is the guided mode."""
    guided_seen = 0
    for wavelength in np.linspace(0.37, 0.40, 61):
        stack = Stack([("Ag", 1.0), ("SiO2", 1.0)]).at(float(wavelength))
        eps_metal, eps_glass = (complex(n) ** 2 for n, _ in stack.layers)
        expected = interface_plasmon(eps_metal, eps_glass)
        with warnings.catch_warnings():
            warnings.simplefilter("error", UnboundedRegionWarning)
            modes = find_modes(stack, wavelength=float(wavelength), polarization=TM)
        assert modes.region_bounded and complete(modes)
        located = [(neff, kind) for neff, kind in every_root(modes)
                   if abs(neff - expected) <= 1e-9 * abs(expected)]
        assert located, f"the plasmon {expected} is lost at {wavelength} um"
        if (expected * expected).real > eps_glass.real:
            # slow in both media, decaying: a guided mode
            assert [m.neff for m in modes if abs(m.neff - expected) <= 1e-9 * abs(expected)]
            guided_seen += 1
    # The sweep passes from the side where it is fast in the glass (above the
    # resonance frequency) to where it is guided.
    assert 0 < guided_seen < 61


def film_roots(eps_metal, eps_dielectric, thickness, omega):
    """The guided roots (slow in the dielectric, decaying) of a metal film in a
    dielectric, from its even and odd relations in Hy,
    (g_m/eps_m) tanh(g_m w d/2)^(+-1) + g_d/eps_d = 0, solved at 30 digits
    from the interface plasmon and from the thin film's quasi-static roots."""
    mpmath.mp.dps = 30
    em, ed = mpmath.mpc(eps_metal), mpmath.mpc(eps_dielectric)
    surface = interface_plasmon(eps_metal, eps_dielectric)
    ratio = -eps_metal / eps_dielectric
    roots = []
    for even in (True, False):
        def f(n):
            gm, gd = mpmath.sqrt(n * n - em), mpmath.sqrt(n * n - ed)
            t = mpmath.tanh(gm * omega * thickness / 2)
            return (gm / em) * (t if even else 1 / t) + gd / ed

        # tanh (even) or coth (odd) of x = neff w d / 2 equal to ratio, plus
        # the branches x + i pi m
        x = cmath.atanh(ratio) if even else cmath.atanh(1 / ratio)
        starts = [surface] + [2 * (x + 1j * math.pi * m) / (omega * thickness) for m in (-1, 0, 1)]
        for start in starts:
            for side in (start, -start):
                try:
                    z = complex(mpmath.findroot(f, mpmath.mpc(side)))
                except (ValueError, ZeroDivisionError):
                    continue
                z = z if z.real > 0 else -z
                g = cmath.sqrt(z * z - eps_dielectric)
                slow = (z * z).real >= eps_dielectric.real
                if (abs(f(z)) < 1e-15 and slow and g.real > 0
                        and all(abs(z - w) > 1e-9 * abs(z) for w in roots)):
                    roots.append(z)
    return roots


@pytest.mark.parametrize("wavelength", [0.375, 0.38, 0.39, 0.4, 0.5, 1.55])
@pytest.mark.mpmath_oracle
def test_the_plasmons_of_thin_silver_films_lie_in_the_default_region(wavelength):
    """The short-range plasmon's neff grows as the film thins, as 1/d; near
    the resonance, also for thick films. Every guided root of the exact
    relations is a guided mode of the default search."""
    omega = 2 * math.pi / wavelength
    checked = 0
    for thickness in (0.001, 0.002, 0.005, 0.01, 0.02, 0.05, 0.1, 0.3):
        stack = Stack([("SiO2", 1.0), ("Ag", thickness), ("SiO2", 1.0)]).at(wavelength)
        eps_glass, eps_metal = (complex(n) ** 2 for n, _ in stack.layers[:2])
        expected = film_roots(eps_metal, eps_glass, thickness, omega)
        modes = find_modes(stack, wavelength=wavelength, polarization=TM)
        assert modes.region_bounded and complete(modes)
        guided = [m.neff for m in modes]
        for root in expected:
            assert min((abs(root - z) for z in guided), default=math.inf) <= 1e-8 * abs(root), (
                f"{thickness} um at {wavelength} um: {root} is not among {guided}")
        checked += len(expected)
    assert checked >= 8


def test_the_default_region_is_the_same_however_the_film_is_written():
    wavelength = 0.39
    whole = [("SiO2", 1.0), ("Ag", 0.004), ("SiO2", 1.0)]
    halves = [("SiO2", 0.5), ("SiO2", 0.5), ("Ag", 0.002), ("Ag", 0.002), ("SiO2", 1.0)]
    one = find_modes(Stack(whole), wavelength=wavelength, polarization=TM)
    two = find_modes(Stack(halves), wavelength=wavelength, polarization=TM)
    assert one.region == two.region
    assert len(one) == len(two) > 0
    for a, b in zip(one, two):
        assert abs(a.neff - b.neff) <= 1e-9 * abs(a.neff)
    # The short-range plasmon of a 4 nm film lies far beyond every |n_j|.
    largest = max(abs(complex(n)) for n, _ in Stack(whole).at(wavelength).layers)
    assert abs(one[0].neff) > 10 * largest


@pytest.mark.parametrize("layers, polarization, bounded", [
    # a lossless metal with eps = -eps of its neighbour: the plasmon's neff
    # is infinite
    ([(1.5j, 1.0), (1.5, 1.0)], TM, False),
    ([(1.5, 1.0), (1.5j, 0.01), (1.5, 1.0)], TM, False),
    # away from the resonance, and in TE, a bound holds
    ([(1.6j, 1.0), (1.5, 1.0)], TM, True),
    ([(1.5j, 1.0), (1.5, 1.0)], TE, True),
    ([(1.444, 1.0), (3.476 + 0.01j, 0.22), (1.0, 1.0)], TM, True),
])
def test_a_default_region_without_a_bound_says_so(layers, polarization, bounded):
    with warnings.catch_warnings(record=True) as caught:
        warnings.simplefilter("always")
        modes = find_modes(layers, wavelength=1.55, polarization=polarization)
    unbounded = [w for w in caught if issubclass(w.category, UnboundedRegionWarning)]
    assert modes.region_bounded is bounded
    assert len(unbounded) == (0 if bounded else 1)
    if not bounded:
        assert "give a region" in str(unbounded[0].message)
        assert unbounded[0].filename == __file__
    # A region of the caller's is its own: no warning.
    with warnings.catch_warnings():
        warnings.simplefilter("error", UnboundedRegionWarning)
        given = find_modes(layers, wavelength=1.55, polarization=polarization, kinds=BOTH,
                           region=(1.1, 5.0, 0.01, 1.0))
    assert given.region_bounded


def test_the_default_region_of_a_stack_without_metal_is_unchanged():
    """Only a metal in TM moves the region: a lossy dielectric guide keeps
    the region of max |n_j|."""
    layers = [(1.444, 1.0), (3.476 + 0.01j, 0.22), (1.0, 1.0)]
    modes = find_modes(layers, wavelength=1.55, polarization=TM, kinds=BOTH)
    top = 1.01 * abs(3.476 + 0.01j)
    assert modes.region[1] == pytest.approx(top, rel=1e-12)
    assert modes.region[3] == pytest.approx(top, rel=1e-12)
    assert modes.region[2] == pytest.approx(-0.01 * top, rel=1e-12)
