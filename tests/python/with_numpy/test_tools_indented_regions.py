"""Regions whose edge lies on the real axis or passes through an outer index:
the contour passes round the branch points and the roots of kinds not asked
for that lie there, and the search gives what a slightly larger region that
avoids the edge gives; a root of a kind asked for on an edge still raises.
And the hint that an empty list of guided modes gives for a stack that
leaks."""
import math

import pytest

from ondulo import Polarization
from ondulo_tools import find_modes, guided_modes

TE, TM = Polarization.TE, Polarization.TM
OMEGA = 2 * math.pi / 1.55
GLASS, SI = 1.444, 3.476
BOTH = ("guided", "leaky")

ANTIGUIDE = [(SI, 1.0), (GLASS, 3.0), (SI, 1.0)]
# Four absorbing films between glass and air.
FOUR_FILMS = [(GLASS, 1.0), (2.0 + 0.01j, 0.3), (1.6 + 0.002j, 0.4), (SI + 0.005j, 0.22),
              (1.9 + 0.001j, 0.3), (1.0, 1.0)]


def complete(modes):
    return modes.roots_found + modes.improper_not_located == modes.zeros_in_region


def widened(region, by=1e-3):
    """The region with every edge moved out by `by`."""
    re_min, re_max, im_min, im_max = region
    return (re_min - by, re_max + by, im_min - by, im_max + by)


# (stack, region on an edge, the branch points it passes through)
EDGE_CASES = {
    "antiguide_from_the_axis": (ANTIGUIDE, (0.4, 1.6, 0.0, 0.9), []),
    "antiguide_to_the_outer_index": (ANTIGUIDE, (0.4, SI, 0.0, 0.9), [SI]),
    "antiguide_from_the_oxide_index": (ANTIGUIDE, (GLASS, SI, 0.0, 0.5), [SI]),
    "four_films_from_the_axis": (FOUR_FILMS, (1.0, 3.5, 0.0, 0.2), [1.0, GLASS]),
    "four_films_from_the_glass_index": (FOUR_FILMS, (GLASS, 3.5, 0.0, 0.2), [GLASS]),
    "four_films_between_the_outer_indices": (FOUR_FILMS, (1.0, GLASS, 0.0, 0.3), [1.0, GLASS]),
}


@pytest.mark.parametrize("polarization", [TE, TM])
@pytest.mark.parametrize("case", EDGE_CASES)
def test_a_region_on_the_axis_or_an_outer_index_finds_what_a_wider_one_does(case, polarization):
    layers, region, branch_points = EDGE_CASES[case]
    modes = find_modes(layers, OMEGA, polarization, kinds=BOTH, region=region)
    wider = find_modes(layers, OMEGA, polarization, kinds=BOTH, region=widened(region))
    assert complete(modes) and complete(wider)
    assert modes.region == region
    inside = [m for m in wider if region[0] < m.neff.real < region[1]
              and region[2] < m.neff.imag < region[3]]
    assert [m.kind for m in modes] == [m.kind for m in inside]
    for a, b in zip(modes, inside):
        assert abs(a.neff - b.neff) <= 1e-12 * abs(b.neff)
    # Every branch point on the edge is passed round, by the stated square.
    points = [point for point, _ in modes.indented]
    for n in branch_points:
        assert complex(n) in points
    for _, half_side in modes.indented:
        assert 0 < half_side <= 1e-6 * max(region[1] - region[0], region[3] - region[2])
    # The roots on the axis that the squares take in are all of kinds not
    # asked for, and within a square's half-side of its centre.
    for neff, kind in modes.unreported:
        if not (region[2] < neff.imag < region[3] and region[0] < neff.real < region[1]):
            assert any(abs(neff.real - p.real) <= h and abs(neff.imag - p.imag) <= h
                       for p, h in modes.indented)


def test_the_edge_that_raised_before_now_gives_the_leaky_modes():
    """The region a user writes for leaky modes, Im neff from 0: it raised
    ValueError ("a mode or a branch point lies on the boundary"); the
    anti-guide's leaky modes are those of the independent roots of its
    relation in the lossy-modes tests, all with Im neff > 0."""
    modes = find_modes(ANTIGUIDE, OMEGA, TE, kinds=("leaky",), region=(0.4, 1.6, 0.0, 0.9))
    assert len(modes) == 5 and all(m.kind == "leaky" and m.neff.imag > 0 for m in modes)
    # The roots on the axis it passed round: waves coming in from the
    # silicon that the stack does not reflect.
    on_axis = [(neff, kind) for neff, kind in modes.unreported if abs(neff.imag) < 1e-12]
    assert on_axis and all(kind == "incoming" for _, kind in on_axis)


@pytest.mark.parametrize("polarization", [TE, TM])
def test_a_bound_mode_on_the_edge_raises_only_when_it_is_asked_for(polarization):
    """SOI on glass, lossless: its bound mode lies on the real axis."""
    layers = [(GLASS, 1.0), (SI, 0.22), (1.0, 1.0)]
    region = (1.5, 3.0, 0.0, 0.5)
    for kinds in (("guided",), BOTH):
        with pytest.raises(ValueError, match="guided mode lies on the boundary"):
            find_modes(layers, OMEGA, polarization, kinds=kinds, region=region)
    leaky = find_modes(layers, OMEGA, polarization, kinds=("leaky",), region=region)
    assert complete(leaky)
    bound = [neff for neff, kind in leaky.unreported if kind == "guided"]
    expected = guided_modes(layers, OMEGA, polarization)
    assert len(bound) == len(expected) == 1
    assert bound[0] == expected[0]   # the real method's value, with a zero imaginary value
    assert any(abs(point - expected[0]) <= half_side for point, half_side in leaky.indented)


def test_the_search_is_the_same_however_the_stack_is_written():
    halves = [(SI, 0.5), (SI, 0.5), (GLASS, 1.5), (GLASS, 1.5), (SI, 1.0)]
    region = (0.4, SI, 0.0, 0.9)
    one = find_modes(ANTIGUIDE, OMEGA, TM, kinds=BOTH, region=region)
    two = find_modes(halves, OMEGA, TM, kinds=BOTH, region=region)
    assert one.zeros_in_region == two.zeros_in_region
    assert len(one) == len(two) > 0
    for a, b in zip(one, two):
        assert abs(a.neff - b.neff) <= 1e-12 * abs(a.neff) and a.kind == b.kind


# ---- the hint --------------------------------------------------------------------

SOI_ON_SILICON = [(SI, 1.0), (GLASS, 1.0), (SI, 0.22), (1.0, 1.0)]
HINT_CASES = {
    # no guided mode, leaky modes: the hint, for the real method and the
    # complex search alike
    "soi_on_a_silicon_substrate": (SOI_ON_SILICON, ("guided",), True),
    "lossy_soi_on_a_silicon_substrate": (
        [(SI, 1.0), (GLASS, 1.0), (SI + 1e-4j, 0.22), (1.0, 1.0)], ("guided",), True),
    # guided modes found, leaky modes asked for, or no layer inside above the
    # lower outer index (the anti-guide's leaky modes lie below the default
    # region, Re neff < 1.444 < 3.476 / 2), or none that is not part of an
    # outer medium
    "antiguide": (ANTIGUIDE, ("guided",), False),
    "soi_on_glass": ([(GLASS, 1.0), (SI, 0.22), (1.0, 1.0)], ("guided",), False),
    "leaky_modes_asked_for": (SOI_ON_SILICON, BOTH, False),
    "one_interface": ([(GLASS, 1.0), (1.0, 1.0)], ("guided",), False),
    "a_layer_of_the_outer_index": ([(GLASS, 1.0), (GLASS, 0.5), (1.0, 1.0)], ("guided",), False),
}


@pytest.mark.parametrize("polarization", [TE, TM])
@pytest.mark.parametrize("case", HINT_CASES)
def test_an_empty_list_says_where_the_leaky_modes_are(case, polarization):
    layers, kinds, hinted = HINT_CASES[case]
    modes = find_modes(layers, OMEGA, polarization, kinds=kinds)
    if not hinted:
        assert modes.hint is None
        return
    assert modes == [] and 'kinds=("leaky",)' in modes.hint
    # What it says is true: the leaky search finds them.
    leaky = find_modes(layers, OMEGA, polarization, kinds=("leaky",))
    assert leaky and all(m.kind == "leaky" for m in leaky) and leaky.hint is None
