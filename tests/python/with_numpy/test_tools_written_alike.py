"""The kinds of roots, the modes of stacks with gain and the reflectance near
grazing incidence do not depend on how a stack is written: every inner
layer cut in two, and a layer of each outer medium's index beside it, give
the same modes, the same kinds, the same unreported roots and the same R
and T as the stack as it stands."""
import math

import pytest

from ondulo import Polarization
from ondulo_tools import find_modes, reflectance

TE, TM = Polarization.TE, Polarization.TM
OMEGA_1550 = 2 * math.pi / 1.55


def written_otherwise(layers, outer=1.0):
    """Each inner layer as two of 0.3 and 0.7 of its thickness, and `outer`
    um of each outer medium's index beside it."""
    first, *inner, last = layers
    cut = [piece for n, d in inner for piece in ((n, 0.3 * d), (n, 0.7 * d))]
    return [first, (first[0], outer)] + cut + [(last[0], outer), last]


STACKS = [
    pytest.param([(1.515, 1.0), (0.14373544504543345 + 3.809784516076947j, 0.05), (1.0, 1.0)],
                 2 * math.pi / 0.633, TM, id="kretschmann"),
    pytest.param([(1.444, 1), (3.476 + 1e-6j, 0.22), (1.444, 1)], OMEGA_1550, TM, id="brewster-slab"),
    pytest.param([(3.476, 1.0), (1.444, 0.5), (3.476 + 3e-5j, 0.22), (1.0, 1.0)], OMEGA_1550, TE,
                 id="soi-on-silicon"),
    pytest.param([(1.444, 1), (3.476 - 0.05j, 0.22), (1.0, 1)], OMEGA_1550, TM, id="gain"),
    pytest.param([(3.476, 1.0), (1.444 + 1e-3j, 1.0), (3.476, 1.0)], OMEGA_1550, TE, id="antiguide"),
]


@pytest.mark.parametrize("layers, omega, polarization", STACKS)
def test_kinds_and_roots_do_not_depend_on_how_the_stack_is_written(layers, omega, polarization):
    kinds = ("guided", "leaky")
    region = find_modes(layers, omega, polarization, kinds=kinds).region
    as_written = find_modes(layers, omega, polarization, kinds=kinds, region=region)
    otherwise = find_modes(written_otherwise(layers), omega, polarization, kinds=kinds, region=region)
    assert len(otherwise) == len(as_written)
    for a, b in zip(as_written, otherwise):
        assert abs(a.neff - b.neff) <= 1e-12 * abs(a.neff)
        assert abs(a.neff.imag - b.neff.imag) <= 1e-9 * abs(a.neff.imag) + 1e-20
        assert (a.kind, a.radiates_into, a.multiplicity) == (b.kind, b.radiates_into, b.multiplicity)
    # Unreported roots of the kinds that are physics (an incoming wave, one
    # growing where it is slow): the same set.
    def physical(modes):
        return sorted(((neff, kind) for neff, kind in modes.unreported if kind in ("incoming", "improper slow")),
                      key=lambda root: (root[0].real, root[0].imag))
    a, b = physical(as_written), physical(otherwise)
    assert [kind for _, kind in a] == [kind for _, kind in b]
    assert all(abs(x - y) <= 1e-9 * abs(x) for (x, _), (y, _) in zip(a, b))


@pytest.mark.parametrize("polarization", ["s", "p"])
def test_reflectance_near_grazing_does_not_depend_on_how_the_stack_is_written(polarization):
    # An amplifying film and a silver film, lit from glass a microradian
    # from grazing; the written-out stack carries a micrometre of the glass
    # and of the substrate's index besides.
    layers = [(1.5, 0), (2.0 - 0.01j, 0.3), (0.14 + 3.8j, 0.03), (1.45, 0)]
    angle = math.pi / 2 - 1e-6
    a = reflectance(layers, wavelength=0.633, angle=angle, polarization=polarization)
    b = reflectance(written_otherwise(layers), wavelength=0.633, angle=angle, polarization=polarization)
    assert float(b.R) == pytest.approx(float(a.R), rel=1e-12)
    assert float(b.T) == pytest.approx(float(a.T), rel=1e-9, abs=1e-300)
