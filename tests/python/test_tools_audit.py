"""ondulo_tools.audit: which guided modes MultiLayer.neff finds, under which number."""
import math

import pytest

from ondulo import Layer, Polarization
from ondulo_tools import (
    MATCH_TOLERANCE_BETA,
    Audit,
    AuditedMode,
    SpuriousResult,
    audit,
    guided_modes,
    search_modes,
)
from ondulo_tools import _native, search_audit
from ondulo_tools.search_audit import _pair

OMEGA = 2 * math.pi / 1.55
TE, TM = Polarization.TE, Polarization.TM
THICK_SI = [(1.0, 1.0), (3.47, 5.0), (1.444, 1.0)]


def test_a_stack_the_search_handles_is_ok():
    report = audit([(1.444, 1.0), (3.476, 0.6), (1.0, 1.0)], OMEGA, TM)
    assert report.ok and report.numbering_agrees
    assert report.missed == () and report.spurious == ()
    assert [mode.number for mode in report.guided] == [mode.search_number for mode in report.guided]
    for mode in report.guided:
        assert mode.neff == mode.beta / OMEGA
        assert abs(mode.search_neff - mode.neff) <= 2e-9 / OMEGA
    assert "for every m, and it finds them all" in repr(report)


def test_a_missed_fundamental_shifts_every_number():
    report = audit(THICK_SI, OMEGA, TM)
    assert not report.ok and not report.numbering_agrees
    assert len(report.guided) == 20 and len(report.found) == 19
    (missed,) = report.missed
    assert (missed.number, missed.search_number, missed.search_neff) == (0, None, None)
    assert missed.neff == guided_modes(THICK_SI, OMEGA, TM)[0]
    assert [mode.search_number for mode in report.found] == list(range(19))
    assert [mode.number for mode in report.found] == list(range(1, 20))
    searched = search_modes(THICK_SI, OMEGA, TM)
    assert [mode.search_neff for mode in report.found] == searched


def test_the_repr_is_a_table_a_person_reads_at_a_glance():
    text = repr(audit(THICK_SI, OMEGA, TM))
    lines = text.splitlines()
    assert lines[0] == (
        f"Audit(TM, omega={OMEGA!r}): 20 guided modes, the search gives 19: "
        "19 found, 1 missed, 0 spurious"
    )
    assert lines[1] == "neff(mode=m) is NOT always the m-th guided mode"
    assert lines[2].split() == ["mode", "neff", "beta", "neff(mode=m)"]
    assert lines[3].split()[0] == "0" and lines[3].endswith("missed")
    assert lines[4].split()[0] == "1" and lines[4].endswith("m=0")
    assert lines[3].split()[1] == f"{guided_modes(THICK_SI, OMEGA, TM)[0]:.15f}"
    assert len(lines) == 3 + 20


def test_a_thick_multimode_film_loses_its_highest_modes():
    report = audit([(1.0, 1.0), (1.5, 50.0), (1.0, 1.0)], OMEGA, TE)
    assert (len(report.guided), len(report.found)) == (73, 56)
    assert [mode.number for mode in report.missed][:8] == list(range(8))
    assert report.found[0].number == 8 and report.found[0].search_number == 0
    assert not report.numbering_agrees


def mode(number, search_number):
    beta = 10.0 - number
    return AuditedMode(number, beta, beta, search_number, None if search_number is None else beta)


@pytest.mark.parametrize(
    "guided, spurious, numbering_agrees, ok, verdict",
    [
        ((mode(0, 0), mode(1, 1)), (), True, True, "for every m, and it finds them all"),
        ((mode(0, 0), mode(1, None)), (), True, False, "for every m it accepts (0 to 0), but it misses"),
        ((mode(0, None), mode(1, 0)), (), False, False, "is NOT always"),
        ((mode(0, 0), mode(1, 1)), (SpuriousResult(2, 1.5),), False, False, "is NOT always"),
        ((mode(0, None),), (), True, False, "neff finds no guided mode"),
    ],
    ids=["all found", "last missed", "first missed", "spurious last", "none found"],
)
def test_the_verdict_follows_the_pairing(guided, spurious, numbering_agrees, ok, verdict):
    report = Audit(1.0, TE, guided, spurious)
    assert (report.numbering_agrees, report.ok) == (numbering_agrees, ok)
    assert verdict in repr(report).splitlines()[1]
    if spurious:
        # neff and beta (neff * omega) with the shortest digits that give the double back
        assert repr(report).splitlines()[-1].split() == ["-", "1.5", "1.5", "m=2", "spurious"]


def test_no_mode_found_at_all():
    report = audit([(1.0, 1.0), (1.6, 0.5), (1.5, 1.0)], OMEGA)
    assert not report.ok and report.numbering_agrees
    assert report.found == () and len(report.missed) == 1
    assert "neff finds no guided mode" in repr(report)


def test_the_report_is_frozen():
    report = audit(THICK_SI, OMEGA, TM)
    assert isinstance(report, Audit)
    with pytest.raises(AttributeError):
        report.guided = ()
    assert report.polarization == TM and report.omega == OMEGA
    assert report.tolerance == MATCH_TOLERANCE_BETA == 4e-9


@pytest.mark.parametrize(
    "betas, searched, pairs",
    [
        ([3.0, 2.0, 1.0], [3.0, 2.0, 1.0], {0: 0, 1: 1, 2: 2}),
        ([3.0, 2.0, 1.0], [2.0 + 3e-9, 1.0], {1: 0, 2: 1}),
        ([3.0, 2.0], [3.0, 2.5, 2.0 - 5e-9], {0: 0}),
        # Two search results near one mode: the nearer one takes it.
        ([2.0], [2.0 + 3e-9, 2.0 + 1e-9], {0: 1}),
        # Two modes within the tolerance of one result: the nearer one gets it.
        ([2.0 + 2e-9, 2.0], [2.0 + 0.5e-9], {1: 0}),
        ([], [1.0], {}),
    ],
    ids=["all", "first missed", "beyond tolerance", "two results", "two modes", "no modes"],
)
def test_results_and_modes_are_paired_one_to_one_nearest_first(betas, searched, pairs):
    assert _pair(betas, searched, MATCH_TOLERANCE_BETA) == pairs


def test_arguments_are_converted_as_by_the_mode_functions():
    assert audit([Layer(1.0, 1.0), (3.47, 5.0), [1.444, 1.0]], 4, TM) == audit(THICK_SI, 4.0, TM)
    with pytest.raises(TypeError, match=r"^argument 'omega': "):
        audit(THICK_SI, "4.0")
    with pytest.raises(TypeError, match=r"^argument 'polarization': "):
        audit(THICK_SI, OMEGA, 1)
    with pytest.raises(ValueError, match="at least two layers"):
        audit([(1.5, 1.0)], OMEGA)


def test_counts_are_singular_or_plural():
    one = repr(audit([(1.444, 1.0), (3.476, 0.22), (1.0, 1.0)], OMEGA)).splitlines()[0]
    assert ": 1 guided mode, the search gives 1:" in one
    assert ": 20 guided modes," in repr(audit(THICK_SI, OMEGA, TM)).splitlines()[0]


# Weakly guiding and thin: beta of 1e7 and more, where the spacing of doubles
# (2**-29 from 2**23 on) is wider than the search's finest step of 1e-9.
WEAK = [(1.0, 1.0), (1.002, 1e-5), (1.0, 1.0)]


@pytest.mark.parametrize("omega", [1e7, 1.4e7])
def test_above_two_to_the_23_every_mode_is_found_once(omega):
    report = audit(WEAK, omega)
    assert report.ok, repr(report)
    assert len(search_modes(WEAK, omega)) == len(guided_modes(WEAK, omega)) == len(report.guided) == 3
    # beta is printed with every digit it holds, not with 15 decimals of 1e7
    for line, mode in zip(repr(report).splitlines()[3:], report.guided):
        assert line.split()[2] == repr(mode.beta)
        assert float(line.split()[2]) == mode.beta


def test_a_search_result_that_gives_a_mode_twice_is_repeated_not_spurious(monkeypatch):
    # A search that gives its first result twice, as it did above beta = 2**23.
    search = _native.search_modes
    monkeypatch.setattr(search_audit._native, "search_modes", lambda *a: [search(*a)[0]] + search(*a))
    report = audit([(1.444, 1.0), (3.476, 0.6), (1.0, 1.0)], OMEGA, TM)
    assert report.spurious == ()
    ((search_number, _, repeats),) = report.repeated
    assert repeats == 0 and {search_number, report.guided[0].search_number} == {0, 1}
    assert not report.numbering_agrees and not report.ok
    text = repr(report)
    assert "1 repeated, 0 spurious" in text.splitlines()[0]
    assert text.splitlines()[-1].split()[-1] == "repeated" and "spurious" not in text.splitlines()[-1]


class GrowingStack(list):
    """A list that gains a layer each time it is iterated."""

    def __iter__(self):
        items = list(super().__iter__())
        self.append((1.0, 1.0))
        return iter(items)


class ChangingOmega:
    """A number that changes each time it is read."""

    def __init__(self):
        self.reads = 0

    def __float__(self):
        self.reads += 1
        return OMEGA * self.reads


def test_each_argument_is_read_once():
    stack = GrowingStack([(1.444, 1.0), (3.476, 0.6), (1.0, 1.0)])
    report = audit(stack, OMEGA, TM)
    assert len(stack) == 4  # iterated once
    assert report.ok, repr(report)
    omega = ChangingOmega()
    report = audit([(1.444, 1.0), (3.476, 0.6), (1.0, 1.0)], omega, TM)
    assert omega.reads == 1 and report.omega == OMEGA and report.ok


def test_wavelength_instead_of_omega():
    assert audit(THICK_SI, wavelength=1.55, polarization=TM) == audit(THICK_SI, OMEGA, TM)
    for arguments, message in [
        ({}, r"^audit\(\) needs omega or wavelength$"),
        ({"omega": OMEGA, "wavelength": 1.55}, r"^audit\(\) takes omega or wavelength, not both$"),
        ({"wavelength": 0.0}, r"^argument 'wavelength' must be positive and finite, not 0.0$"),
        ({"omega": -1.0}, r"^argument 'omega' must be positive and finite, not -1.0$"),
    ]:
        with pytest.raises(ValueError, match=message):
            audit(THICK_SI, **arguments)
