"""The last digits of complex roots against the dispersion relation solved
at 50 digits with mpmath: a mode just above its cut-off, whose neff lies
within a few hundred ulps of the substrate's index; supermodes of twin lossy
cores 1.7e-8 apart; and the error bound each mode carries."""
import math
import pickle

import pytest

from ondulo import Polarization
from ondulo_tools import find_modes

mpmath = pytest.importorskip("mpmath")

TE, TM = Polarization.TE, Polarization.TM
OMEGA_1550 = 2 * math.pi / 1.55


def three_layer_root(n1, n2, n3, thickness, omega, start):
    """The TE mode of substrate n1 / film n2 / cover n3, as the substrate's
    outer root g (neff^2 = n1^2 + g^2), where the relation is analytic even
    at the cut-off: (k^2 - g1 g3) sin(kd) = k (g1 + g3) cos(kd)."""
    with mpmath.workdps(50):
        n1, n2, n3 = (mpmath.mpmathify(complex(n)) for n in (n1, n2, n3))
        w, d = mpmath.mpf(omega), mpmath.mpf(thickness)

        def relation(g1):
            square = n1 ** 2 + g1 ** 2
            k = w * mpmath.sqrt(n2 ** 2 - square)
            g3 = w * mpmath.sqrt(square - n3 ** 2)
            return (k ** 2 - w * g1 * g3) * mpmath.sin(k * d) - k * (w * g1 + g3) * mpmath.cos(k * d)

        g = mpmath.findroot(relation, mpmath.mpc(start))
        return complex(mpmath.sqrt(n1 ** 2 + g ** 2)), complex(g)


@pytest.mark.parametrize("loss", [1e-6, 1e-9, 1e-12])
@pytest.mark.parametrize("thickness", [0.4912537665831321, 0.4913])
def test_a_mode_at_its_cut_off_keeps_its_loss_to_relative_precision(thickness, loss):
    # neff - 1.5 is 2e-16 for the first film and 6e-8 for the second.
    layers = [(1.5, 1), (1.6 + loss * 1j, thickness), (1.0, 1)]
    modes = find_modes(layers, OMEGA_1550, TE, kinds=("guided", "leaky"), region=(1.3, 1.7, -1e-3, 1e-2))
    assert modes.roots_found == modes.zeros_in_region == 1
    # With the larger losses the root of the thinner film passes just below
    # the substrate's light line while it still decays there: a wave coming
    # in from the substrate, listed as unreported.
    (neff,) = [mode.neff for mode in modes] + [neff for neff, _ in modes.unreported]
    start = (neff * neff - 2.25) ** 0.5
    expected, _ = three_layer_root(1.5, 1.6 + loss * 1j, 1.0, thickness, OMEGA_1550, start)
    assert neff.real == pytest.approx(expected.real, rel=1e-15)
    assert neff.imag == pytest.approx(expected.imag, rel=1e-6)


def stack_root(layers, omega, polarization, start, outer_roots):
    """The root of the matching of the field across the stack, from the
    first medium (e^{g1 omega x}) to the last (e^{-gN omega (x - x_N)}), on
    the sheet of `outer_roots`, at 50 digits."""
    with mpmath.workdps(50):
        w = mpmath.mpf(omega)
        ns = [mpmath.mpmathify(complex(n)) for n, _ in layers]
        ds = [mpmath.mpf(d) for _, d in layers]

        def weight(n):
            return 1 / n ** 2 if polarization == TM else mpmath.mpf(1)

        def outer(neff, n, near):
            g = mpmath.sqrt(neff ** 2 - n ** 2)
            return g if (g * mpmath.conj(near)).real >= 0 else -g

        def relation(neff):
            g1 = outer(neff, ns[0], mpmath.mpmathify(outer_roots[0]))
            gn = outer(neff, ns[-1], mpmath.mpmathify(outer_roots[1]))
            u, v = mpmath.mpf(1), weight(ns[0]) * g1 * w
            for n, d in zip(ns[1:-1], ds[1:-1]):
                k = w * mpmath.sqrt(n ** 2 - neff ** 2)
                c, s = mpmath.cos(k * d), mpmath.sin(k * d)
                u, v = c * u + s / (weight(n) * k) * v, -weight(n) * k * s * u + c * v
            return v + weight(ns[-1]) * gn * w * u

        return complex(mpmath.findroot(relation, mpmath.mpc(start)))


TWIN_TM = [(1.444, 1), (3.476 + 1e-4j, 0.22), (1.444, 3.0), (3.476 + 1e-4j, 0.22), (1.444, 1)]
TWIN_TM_MODES = [2.0533196835316800659 + 0.000074068648997411312066j,
                 2.0533196666963701853 + 0.000074068670306403807063j]


@pytest.mark.parametrize("region", [None, (1.5, 3.0, -0.01, 0.01), (2.0, 2.1, 0.0, 0.001),
                                    (2.05, 2.06, 1e-5, 1e-4), (2.0533196, 2.0533197, 7e-5, 8e-5),
                                    (1.0, 3.5, -0.1, 1.0)])
def test_close_supermodes_come_to_the_last_bits_whatever_the_region(region):
    modes = find_modes(TWIN_TM, OMEGA_1550, TM, region=region)
    pair = [m for m in modes if abs(m.neff - TWIN_TM_MODES[0]) < 1e-6]
    assert [m.neff for m in pair] == [complex(TWIN_TM_MODES[0].real, 7.406864899741132e-05),
                                      complex(TWIN_TM_MODES[1].real, 7.40686703064038e-05)]
    for mode, expected in zip(pair, TWIN_TM_MODES):
        assert abs(mode.neff.real - expected.real) <= mode.neff_error.real <= 1e-15
        assert abs(mode.neff.imag - expected.imag) <= mode.neff_error.imag <= 1e-18


LOSSY_STACKS = [
    pytest.param([(1.444, 1), (3.476 + 1e-4j, 0.22), (1.0, 1)], TE, id="lossy-soi-TE"),
    pytest.param([(1.444, 1), (3.476 + 1e-4j, 0.22), (1.0, 1)], TM, id="lossy-soi-TM"),
    pytest.param([(1.444, 1), (0.145 + 11.438j, 0.03), (1.444, 1)], TM, id="silver-film-plasmons"),
    pytest.param(TWIN_TM, TM, id="twin-cores-TM"),
    pytest.param([(1.444, 1), (3.476, 0.22), (1.444, 1)], TM, id="lossless-slab-leaky"),
]


@pytest.mark.parametrize("layers, polarization", LOSSY_STACKS)
def test_every_mode_lies_within_its_error_of_the_root(layers, polarization):
    modes = find_modes(layers, OMEGA_1550, polarization, kinds=("guided", "leaky"))
    assert modes
    for mode in modes:
        expected = stack_root(layers, OMEGA_1550, polarization, mode.neff, mode.outer_roots)
        error = mode.neff_error
        assert error.real >= 0 and error.imag >= 0
        assert abs(mode.neff.real - expected.real) <= error.real, mode
        assert abs(mode.neff.imag - expected.imag) <= error.imag, mode
        # A simple root is polished: its error is a few ulps, not the size
        # of a part of the region.
        if mode.multiplicity == 1:
            assert error.real <= 1e-14 * abs(mode.neff), mode
    assert pickle.loads(pickle.dumps(modes[0])).neff_error == modes[0].neff_error


@pytest.mark.parametrize("gain", [1e-3, 0.1])
@pytest.mark.parametrize("polarization", [TE, TM], ids=["TE", "TM"])
def test_gain_gives_the_same_growing_guided_modes_to_every_search(gain, polarization):
    layers = [(1.444, 1), (3.476 - gain * 1j, 0.22), (1.0, 1)]
    guided = find_modes(layers, OMEGA_1550, polarization)
    every = find_modes(layers, OMEGA_1550, polarization, kinds=("guided", "leaky"))
    assert guided and guided.roots_found + guided.improper_not_located == guided.zeros_in_region
    assert [m.neff for m in guided] == [m.neff for m in every if m.kind == "guided"]
    for mode in guided:
        assert mode.neff.imag < 0 and mode.beta.imag < 0     # grows along z
        expected = stack_root(layers, OMEGA_1550, polarization, mode.neff, mode.outer_roots)
        assert abs(mode.neff.real - expected.real) <= mode.neff_error.real
        assert abs(mode.neff.imag - expected.imag) <= mode.neff_error.imag


@pytest.mark.parametrize("kinds", [("guided",), ("guided", "leaky")])
@pytest.mark.parametrize("index", [-3.4, -3.4 + 0.01j])
def test_an_index_with_a_negative_real_part_is_refused(kinds, index):
    # n and -n have one n^2: the search would take the one for the other.
    with pytest.raises(ValueError, match="negative real part"):
        find_modes([(1.444, 1), (index, 0.22), (1.0, 1)], OMEGA_1550, TE, kinds=kinds,
                   region=(1.0, 3.5, -0.1, 0.1))
