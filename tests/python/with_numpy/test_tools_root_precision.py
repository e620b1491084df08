"""The last digits of complex roots: a mode just above its cut-off, whose
neff lies within a few hundred ulps of the substrate's index, against the
dispersion relation solved at 50 digits with mpmath."""
import math

import pytest

from ondulo import Polarization
from ondulo_tools import find_modes

mpmath = pytest.importorskip("mpmath")

TE = Polarization.TE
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
