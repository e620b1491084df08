"""One physical stack written in several ways has one set of modes: a layer
split into pieces of its own index, or a layer of an outer medium's index of
any thickness laid beside that medium, changes neither the effective index
nor the field, the power fractions (summed over the pieces), the group index
or the sensitivities (summed over the pieces for an index; for a thickness,
each piece's is the whole layer's, and a piece of an outer medium's index only
moves the stack). Thick such layers hold the field's decaying tail across
tens of decay lengths: the merged stack, where that tail lies in a half-space
and is integrated in closed form, is the reference.
"""
import math
from typing import NamedTuple

import numpy as np
import pytest

hypothesis = pytest.importorskip("hypothesis")
from hypothesis import HealthCheck, given, note, settings  # noqa: E402
from hypothesis import strategies as st  # noqa: E402

from fuzz_budget import LONG, examples  # noqa: E402
from ondulo import Polarization  # noqa: E402
from ondulo_tools import ComplexMode, find_modes  # noqa: E402

TE, TM = Polarization.TE, Polarization.TM
OMEGA = 2 * math.pi / 1.55
AIR, SI, OXIDE = 1.0, 3.476, 1.444

# Every call computes all the modes of two stacks: half the companion's default budget.
EQUIVALENCE = settings(max_examples=examples(50), derandomize=not LONG, database=None, deadline=None,
                       suppress_health_check=[HealthCheck.too_slow])


class Written(NamedTuple):
    """A stack written another way: its layers, the merged layer each one
    belongs to, and where the merged stack's x = 0 lies in it."""
    layers: list
    owner: list
    shift: float


def rewritten(merged, pieces, top, bottom):
    """`merged` with inner layer j cut at the fractions pieces[j] (sorted, in
    [0, 1]), `top` (thicknesses) laid between the first medium and the stack
    in the first medium's index, `bottom` likewise before the last medium."""
    first, *inner, last = merged
    layers, owner = [first], [0]
    for d in top:
        layers.append((first[0], d))
        owner.append(0)
    for j, (n, d) in enumerate(inner, start=1):
        cuts = [0.0, *pieces.get(j, ()), 1.0]
        for a, b in zip(cuts[:-1], cuts[1:]):
            layers.append((n, d * (b - a)))
            owner.append(j)
    for d in bottom:
        layers.append((last[0], d))
        owner.append(len(merged) - 1)
    layers.append(last)
    owner.append(len(merged) - 1)
    return Written(layers, owner, float(sum(top)))


def summed(values, owner, count):
    """Per-piece values summed into the merged layers."""
    total = np.zeros(count, dtype=np.asarray(values).dtype)
    np.add.at(total, owner, values)
    return total


def merged_thickness_sensitivities(values, written, count):
    """d(neff)/d(d) of the merged layers from the pieces': each piece of an
    inner layer gives the layer's own (thickening any piece thickens the
    layer); the pieces of outer index give 0 (they move the stack)."""
    result = np.zeros(count, dtype=np.asarray(values).dtype)
    for value, j in zip(values, written.owner):
        if 0 < j < count - 1:
            result[j] = value
    return result


def positions(merged, extra):
    """Sample points in the merged stack's x: inside every inner layer (off
    its interfaces, where the normal components jump and the written stack's
    sums of pieces may put an interface an ulp aside) and up to `extra` into
    both outer media."""
    edges = np.concatenate(([0.0], np.cumsum([d for _, d in merged[1:-1]])))
    inside = [a + (b - a) * np.linspace(0.05, 0.95, 9) for a, b in zip(edges[:-1], edges[1:])]
    return np.concatenate((np.linspace(-extra - 0.5, -1e-3, 17), *inside,
                           edges[-1] + np.linspace(1e-3, extra + 0.5, 17)))


def scale_of(component):
    return float(np.abs(component).max())


def assert_same_mode(merged_mode, mode, merged, written, extra):
    """Every result of `mode` (of the written stack) is that of
    `merged_mode` (of the merged stack), to 1e-12 of its own size."""
    count = len(merged)
    assert abs(mode.neff - merged_mode.neff) <= 1e-12 * abs(merged_mode.neff)
    x = positions(merged, extra)
    reference, found = merged_mode.fields(x), mode.fields(x + written.shift)
    for name in ("Ex", "Ey", "Ez", "Hx", "Hy", "Hz"):
        a, b = getattr(reference, name), getattr(found, name)
        assert np.abs(a - b).max() <= 1e-12 * max(scale_of(a), 1e-300), name
    np.testing.assert_allclose(summed(mode.power_fractions(), written.owner, count),
                               merged_mode.power_fractions(), rtol=0, atol=1e-12)
    assert mode.group_index() == pytest.approx(merged_mode.group_index(), rel=1e-12, abs=0)
    s, reference_s = mode.sensitivities(), merged_mode.sensitivities()
    size = max(np.abs(reference_s.n).max(), np.abs(reference_s.d).max())
    np.testing.assert_allclose(summed(s.n, written.owner, count), reference_s.n, rtol=0,
                               atol=1e-12 * size)
    np.testing.assert_allclose(merged_thickness_sensitivities(s.d, written, count), reference_s.d,
                               rtol=0, atol=1e-12 * size)
    if isinstance(merged_mode, ComplexMode):
        assert mode.power() == pytest.approx(merged_mode.power(), rel=1e-12, abs=0)
        assert mode.overlap(mode) == pytest.approx(1.0, abs=1e-12)


def guided(modes):
    return [m for m in modes if m.kind == "guided"]


# The merged stacks, each with the search's arguments: lossless (the real
# search, and the complex one with a region), and lossy (the complex search).
BASES = {
    "SOI": ([(AIR, 1.0), (SI, 0.22), (OXIDE, 1.0)], {}),
    "SOI, complex search": ([(AIR, 1.0), (SI, 0.22), (OXIDE, 1.0)],
                            {"region": (2.0, 3.0, -0.01, 0.01)}),
    "lossy SOI": ([(AIR, 1.0), (SI + 1e-4j, 0.22), (1.45, 1.0)], {}),
    "lossier SOI under nitride": ([(OXIDE, 1.0), (2.0 + 1e-3j, 0.3), (SI + 1e-3j, 0.22), (1.45, 1.0)], {}),
}
_MERGED = {}


def merged_modes(name, polarization):
    key = (name, int(polarization))
    if key not in _MERGED:
        layers, arguments = BASES[name]
        _MERGED[key] = guided(find_modes(layers, OMEGA, polarization, **arguments))
    return _MERGED[key]


thickness = st.one_of(st.just(0.0), st.floats(0.0, 50.0), st.floats(0.0, 3.0))
fractions = st.lists(st.floats(0.0, 1.0), min_size=1, max_size=2).map(sorted)
# beside an outer medium: nothing, one layer, or one layer cut in two
outer_layers = st.one_of(st.just([]), thickness.map(lambda d: [d]),
                         st.tuples(thickness, st.floats(0.0, 1.0)).map(lambda c: [c[0] * c[1], c[0] - c[0] * c[1]]))


@EQUIVALENCE
@given(name=st.sampled_from(sorted(BASES)), polarization=st.sampled_from([TE, TM]),
       cut=fractions, cut_other=fractions,
       top=outer_layers, bottom=outer_layers)
def test_a_stack_written_another_way_has_the_same_modes(name, polarization, cut, cut_other, top,
                                                        bottom):
    merged, arguments = BASES[name]
    pieces = {1: cut, len(merged) - 2: cut_other}
    written = rewritten(merged, pieces, top, bottom)
    note(f"{written.layers}")
    reference = merged_modes(name, polarization)
    modes = guided(find_modes(written.layers, OMEGA, polarization, **arguments))
    assert [type(m) for m in modes] == [type(m) for m in reference]
    for merged_mode, mode in zip(reference, modes):
        assert_same_mode(merged_mode, mode, merged, written, extra=max(sum(top), sum(bottom), 1.0))


# The stacks that gave other results than their merged form, as measured,
# with what they gave.
MEASURED = [
    # real search: the oxide's power share 0 (0.0995 below 18 um), group index
    # 3.6781 for 3.5938, Ey(0) 16.180 for 15.354; from 24 um no finite power
    pytest.param([(AIR, 1.0), (SI, 0.22), (OXIDE, 1.0)], [(OXIDE, 18.0)], TE, ("guided",),
                 id="buried oxide 18 um"),
    pytest.param([(AIR, 1.0), (SI, 0.22), (OXIDE, 1.0)], [(OXIDE, 24.0)], TE, ("guided",),
                 id="buried oxide 24 um"),
    pytest.param([(AIR, 1.0), (SI, 0.22), (OXIDE, 1.0)], [(OXIDE, 50.0)], TM, ("guided",),
                 id="buried oxide 50 um TM"),
    # complex search: power and self-overlap 1.18 at 2 um, 0 from 4 um; 0.73
    # to 1.0 of the power in the cladding
    pytest.param([(AIR, 1.0), (SI + 1e-4j, 0.22), (1.45, 1.0)], [(1.45, 2.0)], TE, ("guided",),
                 id="lossy core, 2 um"),
    pytest.param([(AIR, 1.0), (SI + 1e-4j, 0.22), (1.45, 1.0)], [(1.45, 4.0)], TE, ("guided",),
                 id="lossy core, 4 um"),
    # "a mode lies on the boundary of the region, at neff = 2.6709 - 0.0126i"
    pytest.param([(AIR, 1.0), (SI + 1e-3j, 0.22), (OXIDE, 1.0)], [(OXIDE, 2.0)], TE, ("guided",),
                 id="lossier core TE"),
    pytest.param([(AIR, 1.0), (SI + 1e-3j, 0.22), (OXIDE, 1.0)], [(OXIDE, 2.0)], TM, ("guided",),
                 id="lossier core TM"),
    pytest.param([(AIR, 1.0), (SI + 1e-3j, 0.22), (OXIDE, 1.0)], [(OXIDE, 30.0)], TM,
                 ("guided", "leaky"), id="lossier core, 30 um, all kinds"),
]


@pytest.mark.parametrize("merged, below, polarization, kinds", MEASURED)
def test_a_thick_layer_of_the_substrates_index_changes_nothing(merged, below, polarization, kinds):
    written = rewritten(merged, {}, [], [d for _, d in below])
    reference = guided(find_modes(merged, OMEGA, polarization, kinds=kinds))
    modes = guided(find_modes(written.layers, OMEGA, polarization, kinds=kinds))
    assert len(modes) == len(reference) >= 1
    for merged_mode, mode in zip(reference, modes):
        assert_same_mode(merged_mode, mode, merged, written, extra=below[0][1])


def test_the_buried_oxide_keeps_its_share_and_the_group_index_its_value():
    merged = find_modes([(AIR, 1.0), (SI, 0.22), (OXIDE, 1.0)], OMEGA)[0]
    for d in (10.0, 18.0, 24.0, 36.0, 50.0):
        mode = find_modes([(AIR, 1.0), (SI, 0.22), (OXIDE, d), (OXIDE, 1.0)], OMEGA)[0]
        fractions = mode.power_fractions()
        assert fractions[2] + fractions[3] == pytest.approx(0.0995, abs=1e-4)
        assert mode.group_index() == pytest.approx(3.5938, abs=1e-4)
        assert abs(mode.fields(0.0).Ey - 15.354) < 1e-3
        assert mode.power_fraction(2) + mode.power_fraction(3) == pytest.approx(
            merged.power_fraction(2), abs=1e-12)


def test_the_lossy_mode_behind_an_oxide_of_the_substrates_index_is_the_merged_stacks():
    # the merged stack's mode, settled independently to 1e-9
    expected = 2.830882406 + 0.001004420j
    for layers in ([(AIR, 1.0), (SI + 1e-3j, 0.22), (OXIDE, 2.0), (OXIDE, 1.0)],
                   [(AIR, 1.0), (SI + 1e-3j, 0.22), (OXIDE, 1.0)]):
        modes = find_modes(layers, OMEGA)
        assert len(modes) == 1
        assert abs(modes[0].neff - expected) < 1e-9
        assert modes[0].power_fractions()[1] == pytest.approx(0.818, abs=1e-3)


@pytest.mark.parametrize("kinds", [("guided",), ("guided", "leaky")])
def test_a_region_without_a_mode_is_empty_however_the_stack_is_written(kinds):
    # the TM mode (neff 1.89) lies left of the region: the merged stack gives
    # an empty list, and so must the split one (it raised ValueError)
    region = (2.0, 3.0, -0.01, 0.01)
    lists = [find_modes(layers, OMEGA, TM, kinds=kinds, region=region)
             for layers in ([(AIR, 1.0), (SI + 1e-3j, 0.22), (OXIDE, 1.0)],
                            [(AIR, 1.0), (SI + 1e-3j, 0.22), (OXIDE, 2.0), (OXIDE, 1.0)])]
    for modes in lists:
        assert list(modes) == []
        assert modes.roots_found + modes.improper_not_located == modes.zeros_in_region
    assert lists[0].zeros_in_region == lists[1].zeros_in_region


@pytest.mark.parametrize("top", [3.0, 10.0, 26.0, 50.0])
def test_the_complex_search_for_all_kinds_behind_a_layer_of_the_first_mediums_index(top):
    merged = [(AIR, 1.0), (SI, 0.22), (OXIDE, 1.0)]
    written = rewritten(merged, {}, [top], [])
    kinds = ("guided", "leaky")
    reference = find_modes(merged, OMEGA, TE, kinds=kinds)
    modes = find_modes(written.layers, OMEGA, TE, kinds=kinds)
    assert [m.kind for m in modes] == [m.kind for m in reference]
    for merged_mode, mode in zip(reference, modes):
        assert abs(mode.neff - merged_mode.neff) <= 1e-12 * abs(merged_mode.neff)
    for merged_mode, mode in zip(guided(reference), guided(modes)):
        assert_same_mode(merged_mode, mode, merged, written, extra=top)
