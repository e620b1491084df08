"""Every root the complex search reports is a zero of the dispersion function,
and no guided mode is dropped: stacks with silver films on which a part's
starting point was once taken for its root, or a count missed a turn,
against reference values settled at high precision and an argument-principle
count written here; and the guided-only search against the all-kinds search
over the same region on random stacks with metal films."""
import math

import pytest
from complex_search_checks import BOTH, SILVER, TE, TM, assert_every_root_is_a_zero, campaign
from fuzz_budget import examples

from ondulo_tools import find_modes


# ---- stacks on which a non-root was reported -----------------------------------------

ROOT_CASES = {
    # Guided only, a region of the caller's: the right part's centre came
    # back as a mode, 7.39713656078579+0.140008j.
    "five_layers_TM_given_region": dict(
        layers=[((3.2306909483539816 + 0j), 1.0), ((3.22708182694003 + 0.00027043291392066135j), 1.143119),
                (SILVER, 0.079939), ((2.1537388909818023 + 0j), 0.75829),
                ((3.0281065471090853 + 0.05460162719423909j), 1.0)],
        omega=10.08010211216239, polarization=TM, kinds=("guided",),
        region=(1.5141764567, 11.553542806867284, -0.020031, 0.300047),
        expected=[3.3636592845193378781 + 0.0039927538825518766214j]),
    # The plain call; 3.0553593950279487+3.055356339752731e-06j came back.
    "twenty_nine_layers_TE": dict(
        layers=[((1.6272053608749646 + 0j), 1.0), ((2.5978223492644306 + 0.00010662148612962444j), 0.081972),
                ((1.991059334575483 + 0j), 0.13497), ((2.9542521662163232 + 0j), 0.296289),
                ((1.2918715236216416 + 0.0014001494763042483j), 0.115268),
                ((2.5926526758464172 + 0.0021725588383775j), 0.319535),
                ((1.0947999370778687 + 0.0012561679089501802j), 0.208446),
                ((3.002383963466547 + 0.00011091486777803147j), 0.44589),
                ((2.0347165424924203 + 0.00582615592328374j), 0.442191),
                ((2.725651478799943 + 5.222365805389986e-05j), 0.30356),
                ((2.1367921531228227 + 0.08996944336341642j), 0.067138), ((3.769934004883701 + 0j), 0.102424),
                ((1.5012967321434845 + 0.045110295398449914j), 0.208064),
                ((3.5995625672929785 + 0.0028814260601934946j), 0.130061), (SILVER, 0.062841),
                ((2.3239183078919687 + 0.0013049837667441673j), 0.284578),
                ((3.5441279684203058 + 0.0017250928164018265j), 0.132327),
                ((2.429983698295499 + 0.0021436172178979866j), 0.285376), (SILVER, 0.055579),
                ((2.87834458333778 + 0.0002585631143056942j), 0.363577),
                ((2.3298591617170192 + 0.001487273455579069j), 0.256237),
                ((1.8191985480805335 + 0.08618910107316807j), 0.141949), ((1.451409973050044 + 0j), 0.28852),
                (SILVER, 0.006527), ((3.770291909793145 + 0j), 0.180458), ((2.4140790513190318 + 0j), 0.166555),
                ((2.215217444874247 + 0.0005542231949805408j), 0.178881), ((3.2485562204873686 + 0j), 0.474442),
                ((2.7627966880354293 + 0j), 1.0)],
        omega=4.053667940115862, polarization=TE, kinds=("guided",), region=None,
        expected=[2.897307197413253 + 0.0026106472608267844j]),
    # The plain call; the right part's centre, 7.479879682842558+5.718887578338297j.
    "twenty_nine_layers_TM": dict(
        layers=[((3.3960515031104945 + 0j), 1.0), (SILVER, 0.042216),
                ((2.3878988407690507 + 0.00013137249427220985j), 0.204488), ((2.212214618084298 + 0j), 0.442651),
                ((3.6993365882917577 + 0j), 0.447509), ((1.3343592347214783 + 0.0006168401659387928j), 0.069866),
                ((3.3742483238277 + 2.789834762403288e-05j), 0.298686),
                ((3.3510777616991465 + 0.00270443686219794j), 0.377732), ((1.9313746373979288 + 0j), 0.076997),
                ((2.0584184508501813 + 0.000627089906512182j), 0.027158),
                ((3.8330146650834274 + 0.0971651632648694j), 0.045875),
                ((2.4704178505322636 + 0.0009054624019774493j), 0.27619),
                ((1.209068111941298 + 0.0010889863521103963j), 0.355649), (SILVER, 0.079739),
                ((2.1762897046029375 + 0j), 0.452479), ((3.486130330032199 + 0.0017722430993502832j), 0.424968),
                ((2.224171096318929 + 0.00716697755832803j), 0.085848), ((1.716900681156032 + 0j), 0.074329),
                ((2.4810233387875655 + 0.00024341808533754548j), 0.121824), (SILVER, 0.064738),
                ((1.9308422931458882 + 0.00015759331754711432j), 0.064293), ((1.4299816865360693 + 0j), 0.406267),
                ((3.953333203470691 + 0.00014656524696385025j), 0.219301),
                ((1.9070069530423095 + 0.015902851154981686j), 0.272997),
                ((1.6479897708114226 + 0.0004907366823295748j), 0.0352),
                ((1.0743956340090652 + 6.457059160591032e-05j), 0.459187),
                ((2.9408396750633172 + 0.0002688020127354872j), 0.349959), (SILVER, 0.054067),
                ((2.3073694633992092 + 0j), 1.0)],
        omega=4.053667940115862, polarization=TM, kinds=("guided",), region=None,
        expected=[3.5726094098493077 + 0.005675670376115146j]),
    # Every kind over the plain call's region; 8.797687701779209+2.8016772479738434j
    # came back as guided.
    "twenty_six_layers_TM_all_kinds": dict(
        layers=[((3.323558679249752 + 0j), 1.0), ((1.074916510745802 + 8.064667772492293e-05j), 0.206453),
                ((3.48282384506729 + 0.02783455047065838j), 0.294898),
                ((2.770856893261931 + 0.003355924782935973j), 0.060521),
                ((3.6437721911338476 + 0.004140274636684696j), 0.401948), (SILVER, 0.005055),
                ((3.6165662897968907 + 0.00022701189867166164j), 0.066297), ((2.502168534111944 + 0j), 0.408465),
                ((3.3545650300419836 + 0.0004167916583302225j), 0.339369),
                ((2.9288753578410898 + 0.00024398803559154704j), 0.466226),
                ((1.8316835106950213 + 0.015065890308445804j), 0.442388), ((3.7218219766213876 + 0j), 0.375486),
                ((2.343183828523745 + 0.05749470467512246j), 0.429824),
                ((2.9098891391828716 + 3.196789602065825e-05j), 0.418389), (SILVER, 0.005871),
                ((3.667804779691093 + 0.011951587962757996j), 0.143107), ((2.671928293693946 + 0j), 0.284729),
                ((2.935203937437429 + 0j), 0.048747), ((2.2536178378404568 + 0j), 0.25968),
                ((2.903183672448897 + 0.060320165126701505j), 0.389092), (SILVER, 0.008683),
                ((2.1855541880169933 + 0.00010021427194686153j), 0.293833), ((2.652053011358654 + 0j), 0.362824),
                ((1.1499984332076307 + 0j), 0.218469), ((2.136923842286336 + 0.004112749576121014j), 0.308926),
                ((1.0616521798296277 + 0j), 1.0)],
        omega=7.313039541807777, polarization=TM, kinds=BOTH, region="plain call's",
        expected=[6.627225723080707 + 0.12487297428159337j]),
    # Every kind over the plain call's region: a cut passed within 5e-4 and
    # 1e-3 of the first two modes, on all four sheets, and its count missed
    # their turn; the search raised "cannot be separated".
    "eleven_layers_TM_all_kinds": dict(
        layers=[((3.6125479769867126 + 0j), 1.0), ((1.540015969905049 + 0j), 0.265484),
                ((2.6880370121451778 + 0j), 0.327176), (SILVER, 0.072507), (SILVER, 0.009341),
                ((3.3307853702172996 + 0j), 0.48463), ((3.062366833265989 + 0j), 0.273048),
                ((3.693258508705159 + 0.003033463973486587j), 0.28942),
                ((1.9101155656742574 + 1.622589377157803e-05j), 0.337655), (SILVER, 0.02462),
                ((3.2401101328206376 + 0j), 1.0)],
        omega=7.174941475609955, polarization=TM, kinds=BOTH, region="plain call's",
        expected=[3.482074128456227387157 + 0.002914683432049630713806j,
                  3.481397533511004625526 + 0.004055808972615355606605j]),
}


# Over a minute under the sanitizers (two seconds in the plain runs).
SLOW_CASES = {"twenty_six_layers_TM_all_kinds"}


@pytest.mark.parametrize("name", [pytest.param(name, marks=[pytest.mark.slow] if name in SLOW_CASES else [])
                                  for name in ROOT_CASES])
def test_reported_roots_are_zeros_and_the_guided_mode_is_kept(name):
    case = ROOT_CASES[name]
    layers, omega, polarization = case["layers"], case["omega"], case["polarization"]
    region = case["region"]
    if region == "plain call's":
        region = find_modes(layers, omega, polarization).region
    modes = find_modes(layers, omega, polarization, kinds=case["kinds"], region=region)
    # Every root the search located, reported or not: a root faster than
    # light in a lossless outer medium that decays there is a wave coming in
    # from it, listed in `unreported`.
    located = [m.neff for m in modes if m.kind == "guided"] + [
        neff for neff, kind in modes.unreported if kind == "incoming"]
    for expected in case["expected"]:
        nearest = min(located, key=lambda neff: abs(neff - expected))
        assert abs(nearest - expected) <= 1e-12 * abs(expected)
        assert abs(nearest.imag - expected.imag) <= 1e-9 * abs(expected.imag)
    assert_every_root_is_a_zero(modes, layers, omega, polarization)
    assert modes.roots_found + modes.improper_not_located == modes.zeros_in_region


def test_a_region_gives_the_roots_of_the_half_that_holds_them():
    """A nearly lossless stack whose twelve zeros (on all sheets) lie in the
    left half of the region: the whole region, where a count once missed a
    turn and the search raised "cannot be separated" at its centre, gives
    the left half's roots."""
    layers = [((1.9633736531685826 + 0j), 1.0), ((2.7158339016317106 + 3.3205465659603875e-10j), 0.46535),
              ((3.0752330545743374 + 5.94992974279115e-13j), 0.29441),
              ((1.8985873019259574 + 3.493827649102854e-11j), 0.60514), ((3.213761951464946 + 0j), 0.15786),
              ((1.2089650066565634 + 0j), 0.41405), ((3.5941213302283 + 1.1540548575862437e-13j), 0.62663),
              ((3.185537475053489 + 1.1574548051823922e-13j), 0.32831),
              ((3.2225074774113587 + 7.502980373868712e-13j), 0.58446),
              ((1.5090503466633058 + 1.4428043881420749e-12j), 0.682),
              ((2.966122432712381 + 1.0976188045508128e-13j), 0.65461),
              ((1.093407008731343 + 1.2148202093488528e-12j), 0.28904),
              ((3.963881225516376 + 1.7814205990667925e-11j), 0.61808), ((2.053933933995463 + 0j), 1.0)]
    omega = 2 * math.pi / 1.55
    region = (2.77608208911, 2.87051810109, -0.0010003, 0.0500007)
    whole = find_modes(layers, omega, TE, kinds=BOTH, region=region)
    half = find_modes(layers, omega, TE, kinds=BOTH, region=(region[0], sum(region[:2]) / 2, *region[2:]))
    assert whole.zeros_in_region == whole.roots_found == half.zeros_in_region == 12
    assert len(whole) == len(half) > 0
    for a, b in zip(whole, half):
        assert abs(a.neff - b.neff) <= 1e-12 * abs(b.neff) and a.kind == b.kind
    assert_every_root_is_a_zero(whole, layers, omega, TE)
    assert len(whole.unreported) == len(half.unreported)
    for (a, kind_a), (b, kind_b) in zip(whole.unreported, half.unreported):
        assert abs(a - b) <= 1e-12 * abs(b) and kind_a == kind_b


# ---- twin cores ------------------------------------------------------------------------

def twin_cores(core, gap):
    return [(1.444, 1), (core, 0.22), (1.444, gap), (core, 0.22), (1.444, 1)]


OMEGA_1550 = 2 * math.pi / 1.55

# Two silicon cores coupled through a glass gap: their supermodes lie
# 1.8e-9 apart at a gap of 2 um (TE), where the coupling e^{-2 gamma D} is
# below the rounding of the dispersion function carried across the stack,
# 1.7e-8 apart at 3 um (TM) and 4.5e-11 at 4 um (TM); at 2.5 um (TE,
# 1.3e-11 apart) they are closer than the resolution, one root of
# multiplicity 2 at their mean. The values at 2.5 and 4 um were settled
# with Newton steps at 60 digits.
TWIN_CASES = [
    (twin_cores(3.476 + 1e-4j, 2.0), TE, ("guided",),
     [2.8477822439520076 + 9.8902260302749705e-5j, 2.8477822421228766 + 9.8902262008041956e-5j]),
    (twin_cores(3.476, 2.0), TE, BOTH, [2.8477822443608405, 2.847782242531708]),
    (twin_cores(3.476 + 1e-4j, 3.0), TM, ("guided",),
     [2.0533196835316801 + 7.4068648997411312e-5j, 2.0533196666963702 + 7.4068670306403807e-5j]),
    (twin_cores(3.476 + 1e-4j, 2.5), TE, ("guided",), [2.8477822430374421255 + 9.8902261155395815e-5j]),
    (twin_cores(3.476 + 1e-4j, 4.0), TM, ("guided",),
     [2.0533196751366858526 + 7.4068659613653895e-5j, 2.0533196750913666524 + 7.4068659690155432e-5j]),
]


@pytest.mark.parametrize("layers, polarization, kinds, expected", TWIN_CASES, ids=[
    "TE_gap_2", "TE_gap_2_lossless_every_kind", "TM_gap_3", "TE_gap_2.5_double_root", "TM_gap_4"])
def test_twin_cores_give_both_supermodes_or_one_double_root(layers, polarization, kinds, expected):
    modes = find_modes(layers, OMEGA_1550, polarization, kinds=kinds)
    assert modes.roots_found + modes.improper_not_located == modes.zeros_in_region
    pair = [m for m in modes if m.kind == "guided" and abs(m.neff - expected[0]) < 1e-7]
    assert sorted(m.multiplicity for m in pair) == [3 - len(expected)] * len(expected)
    for value in expected:
        nearest = min(pair, key=lambda m: abs(m.neff - value))
        assert abs(nearest.neff - value) <= 1e-14 * abs(value)
        assert abs(nearest.neff.imag - value.imag) <= 1e-9 * abs(value.imag)
    # f carried across the stack has rounding noise at 1e-8 round the pair:
    # the count here takes both supermodes together.
    assert_every_root_is_a_zero(modes, layers, OMEGA_1550, polarization, relative=1e-7)


# ---- the guided-only search against the search for every kind -------------------------

# A short campaign; bench/complex_search_campaign.py runs hundreds of stacks
# from any seed. A tenth of them under the sanitizers, like every property's
# examples.
CAMPAIGN_STACKS = examples(15)


def test_guided_only_search_agrees_with_the_search_for_every_kind():
    """On random stacks with silver films, the plain call and the search for
    every kind over its region give the same guided modes, and each one is a
    zero of the dispersion function."""
    assert campaign(CAMPAIGN_STACKS, seed=20261218) == []
