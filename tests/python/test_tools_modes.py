"""ondulo_tools.search_modes and guided_modes: the search's indices from one
run, and every guided mode against independent solutions."""
import math
import struct
import subprocess
import sys

import pytest

import decay_mismatch
import ondulo_tools
from conftest import not_under_address_sanitizer
from ondulo import Layer, MultiLayer, Polarization
from ondulo_tools import audit, guided_modes, search_modes
from slab import slab_neffs

OMEGA = 2 * math.pi / 1.55
TE, TM = Polarization.TE, Polarization.TM


def bits(values):
    return [struct.pack("<d", value) for value in values]


def neff_loop(layers, omega, polarization):
    """What MultiLayer.neff gives mode by mode, and the text that ends the list."""
    stack = MultiLayer([Layer(n, d) for n, d in layers])
    found = []
    while True:
        try:
            found.append(stack.neff(omega, polarization, len(found)))
        except Exception as error:  # noqa: BLE001 - the end of the list
            return found, str(error)


def layered(count):
    """Outer index 1.45, inner layers alternating 3.4 and 1.6, 0.05 + 0.01*(i % 7) thick."""
    return [
        (1.45 if i in (0, count - 1) else (3.4 if i % 2 else 1.6), 0.05 + 0.01 * (i % 7))
        for i in range(count)
    ]


def coupled(gap):
    return [(1.444, 1.0), (3.476, 0.22), (1.444, gap), (3.476, 0.22), (1.444, 1.0)]


# The stacks on which the search, as ondulo specifies it, misses guided modes:
# (layers, polarization, guided modes, modes the search finds).
SEARCH_LIMITS = [
    pytest.param([(1.0, 1.0), (3.47, 5.0), (1.444, 1.0)], TM, 20, 19, id="air/Si 5um/SiO2 TM"),
    pytest.param([(1.444, 1.0), (3.47, 5.0), (1.444, 1.0)], TM, 21, 20, id="SiO2/Si 5um/SiO2 TM"),
    pytest.param([(1.0, 1.0), (1.6, 0.5), (1.5, 1.0)], TE, 1, 0, id="near cut-off TE"),
    pytest.param([(1.0, 1.0), (1.5, 50.0), (1.0, 1.0)], TE, 73, 56, id="thick film TE"),
    pytest.param([(1.0, 1.0), (1.5, 50.0), (1.0, 1.0)], TM, 73, 52, id="thick film TM"),
    pytest.param(coupled(1.7), TE, 2, 0, id="coupled gap 1.7 TE"),
    pytest.param(coupled(3.0), TE, 2, 0, id="coupled gap 3 TE"),
]

OTHER_STACKS = [
    pytest.param([(1.444, 1.0), (3.476, 0.22), (1.0, 1.0)], TE, id="SOI TE"),
    pytest.param([(1.444, 1.0), (3.476, 0.22), (1.0, 1.0)], TM, id="SOI TM"),
    pytest.param([(1.444, 1.0), (3.476, 0.6), (1.0, 1.0)], TE, id="SOI 0.6 TE"),
    pytest.param(coupled(0.3), TE, id="coupled gap 0.3 TE"),
    pytest.param(layered(40), TE, id="40 layers TE"),
    pytest.param(layered(40), TM, id="40 layers TM"),
]


@pytest.mark.parametrize("layers, polarization", OTHER_STACKS + [
    pytest.param(p.values[0], p.values[1], id=p.id) for p in SEARCH_LIMITS
])
def test_search_modes_is_the_neff_loop_bit_for_bit(layers, polarization):
    loop, message = neff_loop(layers, OMEGA, polarization)
    found = search_modes(layers, OMEGA, polarization)
    assert bits(found) == bits(loop)
    k = len(found)
    assert message.startswith(f"Mode {k} not found. Only {k} modes")
    assert bits(search_modes([Layer(n, d) for n, d in layers], OMEGA, polarization)) == bits(found)


@pytest.mark.parametrize(
    "layers, omega",
    [([(1.5, 1.0)], 1.0), ([(1.0, 1.0), (2.0, 2.0), (1.0, 1.0)], 0.0),
     ([(1.0, 1.0), (2.0, 2.0), (1.0, 1.0)], -1.0)],
    ids=["one layer", "omega zero", "omega negative"],
)
def test_search_modes_is_empty_where_neff_finds_nothing(layers, omega):
    assert neff_loop(layers, omega, TE)[0] == []
    assert search_modes(layers, omega) == []


def test_the_default_polarization_is_te():
    layers = [(1.444, 1.0), (3.476, 0.6), (1.0, 1.0)]
    for function in (search_modes, guided_modes):
        assert bits(function(layers, OMEGA)) == bits(function(layers, OMEGA, None))
        assert bits(function(layers, OMEGA)) == bits(function(layers, OMEGA, TE))
        assert function(layers, OMEGA) != function(layers, OMEGA, TM)


@pytest.mark.parametrize("layers, polarization, guided, searched", SEARCH_LIMITS)
def test_where_the_search_loses_modes_guided_modes_finds_them_all(
    layers, polarization, guided, searched
):
    modes = guided_modes(layers, OMEGA, polarization)
    assert len(modes) == guided
    assert len(search_modes(layers, OMEGA, polarization)) == searched
    assert modes == sorted(modes, reverse=True)
    outer = max(layers[0][0], layers[-1][0])
    assert all(outer < n <= max(n for n, _ in layers) for n in modes)


def test_the_lost_modes_are_the_ones_the_issue_names():
    # The fundamental TM mode of a 5 um silicon film: "mode 0" of neff is TM1.
    for clad in (1.0, 1.444):
        report = audit([(clad, 1.0), (3.47, 5.0), (1.444, 1.0)], OMEGA, TM)
        assert [mode.number for mode in report.missed] == [0]
        assert report.guided[1].search_number == 0
    # A film just above cut-off: one mode, barely above the substrate's index.
    (near_cutoff,) = guided_modes([(1.0, 1.0), (1.6, 0.5), (1.5, 1.0)], OMEGA)
    assert 1.5 < near_cutoff < 1.5001
    assert round(near_cutoff, 5) == 1.50004


@pytest.mark.parametrize("layers, polarization", OTHER_STACKS + [
    pytest.param(p.values[0], p.values[1], id=p.id) for p in SEARCH_LIMITS
])
def test_every_mode_the_search_finds_is_a_guided_mode_within_2e_9_over_omega(layers, polarization):
    modes = guided_modes(layers, OMEGA, polarization)
    unused = list(modes)
    for found in search_modes(layers, OMEGA, polarization):
        nearest = min(unused, key=lambda n: abs(n - found))
        assert abs(nearest - found) <= 2e-9 / OMEGA
        unused.remove(nearest)


@pytest.mark.parametrize(
    "n1, n2, n3, d, omega",
    [(1.444, 3.476, 1.0, 0.6, OMEGA), (1.444, 3.476, 1.444, 1.0, OMEGA), (1.5, 2.0, 1.5, 3.0, 1.0)],
    ids=["asymmetric SOI", "symmetric SOI", "symmetric 1.5/2.0"],
)
@pytest.mark.parametrize("polarization", [TE, TM], ids=["TE", "TM"])
def test_slab_modes_follow_the_three_layer_dispersion_relation(n1, n2, n3, d, omega, polarization):
    expected = slab_neffs(n1, n2, n3, d, omega, tm=polarization == TM)
    modes = guided_modes([(n1, 1.0), (n2, d), (n3, 1.0)], omega, polarization)
    assert len(modes) == len(expected) >= 2
    for got, want in zip(modes, expected):
        assert abs(got - want) <= 1e-12 * want


@pytest.mark.parametrize("polarization", [TE, TM], ids=["TE", "TM"])
def test_a_40_layer_stack_against_the_roots_of_its_field_mismatch(polarization):
    layers = layered(40)
    modes = guided_modes(layers, OMEGA, polarization)
    brute = decay_mismatch.modes(layers, OMEGA, polarization == TM)
    assert len(modes) == len(brute) >= 5
    for got, want in zip(modes, brute):
        assert abs(got - want) <= 1e-11


@pytest.mark.parametrize("gap", [0.1, 0.3, 0.6, 1.0, 1.7, 2.5])
def test_coupled_guides_split_each_mode_into_an_even_and_an_odd_supermode(gap):
    core = 0.22
    (single,) = guided_modes([(1.444, 1.0), (3.476, core), (1.444, 1.0)], OMEGA)
    even_odd = guided_modes(coupled(gap), OMEGA)
    assert len(even_odd) == 2
    even, odd = even_odd
    assert even > single > odd
    # The symmetric stack from its middle: an even field starts flat there, an odd one at zero.
    half = [(1.444, 0.0), (1.444, gap / 2), (3.476, core), (1.444, 1.0)]
    (even_root,) = decay_mismatch.modes(half, OMEGA, False, start=(1.0, 0.0))
    (odd_root,) = decay_mismatch.modes(half, OMEGA, False, start=(0.0, 1.0))
    assert abs(even - even_root) <= 1e-12 and abs(odd - odd_root) <= 1e-12


def test_the_splitting_falls_with_the_gap():
    splittings = []
    for gap in (0.2, 0.5, 1.0, 2.0, 3.0):
        even, odd = guided_modes(coupled(gap), OMEGA)
        splittings.append(even - odd)
    assert splittings == sorted(splittings, reverse=True)
    assert splittings[-1] > 0


# ---- wavelength=, max_modes ----------------------------------------------------

SILICON = [(1.444, 1.0), (3.476, 0.22), (1.0, 1.0)]


@pytest.mark.parametrize("function", [ondulo_tools.guided_modes, ondulo_tools.search_modes])
def test_a_wavelength_gives_the_same_modes_as_its_omega(function):
    name = function.__name__
    assert function(SILICON, wavelength=1.55) == function(SILICON, 2 * math.pi / 1.55)
    assert function(SILICON, None, Polarization.TM, wavelength=1.3) == function(
        SILICON, 2 * math.pi / 1.3, Polarization.TM
    )
    for arguments, error, message in [
        ({}, ValueError, rf"^{name}\(\) needs omega or wavelength$"),
        ({"omega": 4.0, "wavelength": 1.55}, ValueError, rf"^{name}\(\) takes omega or wavelength, not both$"),
        ({"wavelength": 0.0}, ValueError, r"^argument 'wavelength' must be positive and finite, not 0.0$"),
        ({"wavelength": -1.55}, ValueError, r"^argument 'wavelength' must be positive and finite"),
        ({"wavelength": math.inf}, ValueError, r"^argument 'wavelength' must be positive and finite, not inf$"),
        ({"wavelength": math.nan}, ValueError, r"^argument 'wavelength' must be positive and finite, not nan$"),
        ({"wavelength": "1.55"}, TypeError, r"^argument 'wavelength': must be real number, not str$"),
        ({"wavelength": 1.55j}, TypeError, r"^argument 'wavelength': must be real number, not complex$"),
    ]:
        with pytest.raises(error, match=message):
            function(SILICON, **arguments)


def test_search_modes_takes_any_omega_as_neff_does():
    # neff refuses nothing about omega itself: a negative one scans an empty range.
    assert ondulo_tools.search_modes(SILICON, -4.0) == []
    with pytest.raises(ValueError, match=r"^argument 'omega' must be positive and finite"):
        ondulo_tools.guided_modes(SILICON, -4.0)


# A 250 m silicon film at 1.55 um has about 10**9 TE modes.
HUGE = [(1.444, 1.0), (3.476, 2.5e8), (1.444, 1.0)]


def test_more_modes_than_max_modes_are_refused_before_any_work():
    with pytest.raises(ValueError) as caught:
        ondulo_tools.guided_modes(HUGE, 4.05)
    message = str(caught.value)
    assert message.startswith("argument 'max_modes': the stack has ")
    count = int(message.split("the stack has ")[1].split()[0])
    assert 10**9 < count < 2 * 10**9
    assert f"more than max_modes=1000000; pass max_modes={count} or more" in message
    # The limit is the caller's: a thick film of 20 modes and a limit of 19.
    modes = ondulo_tools.guided_modes([(1.0, 1.0), (3.47, 5.0), (1.444, 1.0)], 4.05, Polarization.TM)
    with pytest.raises(ValueError, match=rf"has {len(modes)} guided modes, more than max_modes={len(modes) - 1};"):
        ondulo_tools.guided_modes([(1.0, 1.0), (3.47, 5.0), (1.444, 1.0)], 4.05, Polarization.TM,
                                  max_modes=len(modes) - 1)
    assert ondulo_tools.guided_modes([(1.0, 1.0), (3.47, 5.0), (1.444, 1.0)], 4.05, Polarization.TM,
                                     max_modes=len(modes)) == modes
    for value, error in [(-1, ValueError), (1.5, TypeError), ("10", TypeError), (True, TypeError)]:
        with pytest.raises(error, match=r"^argument 'max_modes'"):
            ondulo_tools.guided_modes(SILICON, 4.05, max_modes=value)


MEMORY_LIMIT = """
import resource, sys
import ondulo_tools
resource.setrlimit(resource.RLIMIT_AS, (2 * 2**30, 2 * 2**30))
try:
    ondulo_tools.guided_modes([(1.444, 1.0), (3.476, 2.5e8), (1.444, 1.0)], 4.05, max_modes=2**32 - 1)
except MemoryError as error:
    print(error)
"""


@not_under_address_sanitizer
def test_a_memory_error_says_what_it_could_not_allocate():
    result = subprocess.run([sys.executable, "-c", MEMORY_LIMIT], capture_output=True, text=True, timeout=300)
    assert result.returncode == 0, result.stderr
    assert result.stdout.startswith("cannot allocate the "), result.stdout
    assert " guided modes (" in result.stdout and " bytes)" in result.stdout
