"""Checks of the complex search written apart from it, for the tests and for
the campaign in bench/: a transfer-matrix dispersion function of its own and
an argument-principle count of its zeros, and random stacks with silver
films on which the guided-only search and the search for every kind must
agree."""
import cmath
import math
import random

from ondulo import Polarization
from ondulo_tools import find_modes

TE, TM = Polarization.TE, Polarization.TM
SILVER = 0.145 + 11.438j
BOTH = ("guided", "leaky")


def dispersion_function(layers, omega, polarization, g_first, g_last):
    """f(neff) = p_N g_N U + V of the stack, on the sheet whose outer roots
    g = sqrt(neff^2 - n^2) lie nearest to g_first and g_last, with (U, V) the
    field (u, p u') carried from (1, p_1 g_1) across the inner layers. Each
    layer's matrix and the field are divided by positive numbers on the way,
    which leaves the phase of f alone."""
    tm = polarization == TM

    def weight(n):
        return 1 / (n * n) if tm else 1.0

    def root_near(radicand, near):
        root = cmath.sqrt(radicand)
        return root if abs(root - near) <= abs(root + near) else -root

    n_first, n_last = complex(layers[0][0]), complex(layers[-1][0])

    def f(neff):
        square = neff * neff
        u, v = 1 + 0j, weight(n_first) * root_near(square - n_first ** 2, g_first)
        for n, d in layers[1:-1]:
            n = complex(n)
            k = cmath.sqrt(n * n - square)
            phase = k * omega * d
            scale = abs(phase.imag)
            up, down = cmath.exp(1j * phase - scale), cmath.exp(-1j * phase - scale)
            cos, sin = (up + down) / 2, (up - down) / 2j
            pk = weight(n) * k
            u, v = cos * u + sin / pk * v, cos * v - pk * sin * u
            largest = max(abs(u), abs(v))
            u, v = u / largest, v / largest
        return weight(n_last) * root_near(square - n_last ** 2, g_last) * u + v

    return f


def zeros_around(f, centre, radius, samples=256):
    """The zeros of f inside the circle, from its change of phase round it;
    fails when the samples are too sparse to follow the phase."""
    points = [centre + radius * cmath.exp(2j * math.pi * j / samples) for j in range(samples + 1)]
    values = [f(z) for z in points]
    steps = [cmath.phase(b / a) for a, b in zip(values, values[1:])]
    assert max(abs(s) for s in steps) < math.pi / 3, "the phase round the circle is not resolved"
    turns = sum(steps) / (2 * math.pi)
    assert abs(turns - round(turns)) < 0.05
    return round(turns)


def same_sheet(a, b):
    return all(abs(x - y) <= abs(x + y) for x, y in zip(a.outer_roots, b.outer_roots))


def assert_every_root_is_a_zero(modes, layers, omega, polarization, relative=1e-9):
    """Round each mode, within relative * |neff|, lie as many zeros of f on
    its sheet as the multiplicities of the modes reported there."""
    for mode in modes:
        f = dispersion_function(layers, omega, polarization, *mode.outer_roots)
        radius = relative * abs(mode.neff)
        reported = sum(other.multiplicity for other in modes
                       if same_sheet(mode, other) and abs(other.neff - mode.neff) < radius)
        assert zeros_around(f, mode.neff, radius) == reported, (
            f"{mode.neff!r} ({mode.kind}) is no zero of the dispersion function")


def random_metal_stack(rng):
    """Outer media of index 1 to 4; 1 to 27 inner layers, dielectrics of
    index 1 to 4 (most of them lossy, n'' up to 0.1) and one to four silver
    films, at a wavelength of 0.8 to 2 um."""
    def dielectric():
        loss = 0.0 if rng.random() < 0.3 else 10 ** rng.uniform(-5, -1)
        return complex(rng.uniform(1.0, 4.0), loss)

    count = rng.randint(1, 27)
    inner = [(dielectric(), round(rng.uniform(0.02, 0.5), 6)) for _ in range(count)]
    for _ in range(rng.randint(1, min(4, count))):
        inner[rng.randrange(count)] = (SILVER, round(rng.uniform(0.005, 0.08), 6))
    layers = [(complex(rng.uniform(1.0, 4.0)), 1.0)] + inner + [(complex(rng.uniform(1.0, 4.0)), 1.0)]
    return layers, 2 * math.pi / rng.uniform(0.8, 2.0)



def campaign(stacks, seed):
    """The guided-only search against the search for every kind over its
    region on `stacks` random stacks from `seed`, every guided root of the
    former checked as a zero: the stacks where they disagree, as (number,
    polarization, guided-only neffs, every-kind guided neffs)."""
    rng = random.Random(seed)
    disagreements = []
    for number in range(stacks):
        layers, omega = random_metal_stack(rng)
        for polarization in (TE, TM):
            guided = find_modes(layers, omega, polarization)
            every = find_modes(layers, omega, polarization, kinds=BOTH, region=guided.region)
            assert guided.roots_found + guided.improper_not_located == guided.zeros_in_region
            assert every.roots_found == every.zeros_in_region
            others = [m for m in every if m.kind == "guided"]
            same = len(others) == len(guided) and all(
                abs(a.neff - b.neff) <= 1e-9 * abs(a.neff) for a, b in zip(guided, others))
            if not same:
                disagreements.append((number, polarization, [m.neff for m in guided], [m.neff for m in others]))
            assert_every_root_is_a_zero(guided, layers, omega, polarization)
    return disagreements
