"""Wavelength derivatives of the materials and the dispersion of guided
modes (group index, beta_2, beta_3, D), against mpmath: every model's
formula written again and differentiated at 30 digits, and modes solved at
40 digits whose beta(omega) is differentiated by central differences with
Richardson's extrapolation."""
import math
import warnings

import numpy as np
import pytest

from ondulo import Polarization
from ondulo_tools import find_modes
from ondulo_tools.materials import (Cauchy, Combined, Constant, DatabaseFormula, DrudeLorentz,
                                    Sellmeier, Si, Si3N4, SiO2, Tabulated, Au, by_name)
from ondulo_tools.stack import Stack

mpmath = pytest.importorskip("mpmath")

from mp_dispersion import beta_of, index_function, richardson_derivatives  # noqa: E402

C = 299792458.0

FORMULA_MODELS = [
    ("Sellmeier with A and D", Sellmeier([1.2, 0.3], [0.01, 90.0], A=1.4, D=0.002), 1.3),
    ("Cauchy", Cauchy([1.5, 0.004, 2e-4, -1e-5]), 0.6),
    ("Drude-Lorentz", DrudeLorentz(9.0, 0.05, oscillators=[(0.3, 2.5, 0.4), (0.2, 4.0, 1.1)],
                                   eps_inf=1.2), 0.9),
    ("catalogue Au", Au, 1.55),
    ("catalogue Si", Si, 1.55),
    ("catalogue GaAs_Skauli", by_name("GaAs_Skauli"), 1.55),
    ("catalogue TiO2_e", by_name("TiO2_e"), 0.8),
    ("catalogue ZnS", by_name("ZnS"), 4.0),
    ("catalogue AlN_o", by_name("AlN_o"), 1.31),
    ("catalogue MgF2_e", by_name("MgF2_e"), 0.6),
    ("catalogue Al", by_name("Al"), 0.8),
    ("catalogue Cr", by_name("Cr"), 1.55),
    ("catalogue TiO2_o", by_name("TiO2_o"), 1.2),
    ("catalogue AlN_e", by_name("AlN_e"), 3.0),
    ("catalogue CaF2", by_name("CaF2"), 8.0),
    ("catalogue MgF2_o", by_name("MgF2_o"), 0.25),
    ("catalogue Cu", by_name("Cu"), 0.5),
    ("catalogue Ti", by_name("Ti"), 10.0),
    ("formula 1", DatabaseFormula(1, [0.1, 0.6961663, 0.0684043, 0.4079426, 0.1162414, 0.8974794, 9.896161]), 1.1),
    ("formula 2", DatabaseFormula(2, [0.0, 1.03961212, 0.00600069867, 0.231792344, 0.0200179144, 1.01046945, 103.560653]), 0.8),
    ("formula 3", DatabaseFormula(3, [2.1, 0.03, -2.0, -0.01, 2.0, 0.002, -4.0]), 1.2),
    ("formula 4", DatabaseFormula(4, [2.0, 0.7, 2.0, 0.12, 2.0, 0.2, 1.8, 3.0, 2.0, -0.01, 2.0, 0.001, 0.5]), 1.5),
    ("formula 5", DatabaseFormula(5, [1.4, 0.005, -2.0, 1e-4, -4.0, 2e-4, 1.5]), 0.7),
    ("formula 6", DatabaseFormula(6, [5.7e-5, 2.5e-2, 130.0, 3.0e-4, 40.0]), 0.5),
    ("formula 7", DatabaseFormula(7, [3.4, 0.14, -0.003, -3e-5, 1e-8, -1e-11]), 2.5),
    ("formula 8", DatabaseFormula(8, [0.3, 0.01, 0.02, -1e-4]), 0.9),
    ("formula 9", DatabaseFormula(9, [2.5, 0.05, 0.04, 0.3, 3.0, 0.2]), 1.3),
]


@pytest.mark.parametrize("name, material, wavelength", FORMULA_MODELS, ids=[m[0] for m in FORMULA_MODELS])
@pytest.mark.mpmath_oracle
def test_formula_derivatives_match_mpmath(name, material, wavelength):
    n = index_function(material)
    with mpmath.workdps(30):
        expected = [complex(mpmath.diff(n, mpmath.mpf(wavelength), k)) for k in range(4)]
    with warnings.catch_warnings():
        warnings.simplefilter("ignore")
        got = material.index_derivatives(wavelength)
        in_nm = material.index_derivatives(wavelength * 1e3, unit="nm")
    assert got.shape == (4,)
    assert got.dtype == (np.complex128 if material.lossy else np.float64)
    for k in range(4):
        scale = max(abs(expected[k]), 1e-300)
        assert abs(got[k] - expected[k]) <= 1e-11 * scale + 1e-14 * abs(expected[0]), (name, k, got[k], expected[k])
        # per nm: the k-th derivative scales with 1e-3**k
        assert abs(in_nm[k] - expected[k] * 1e-3 ** k) <= 1e-11 * scale * 1e-3 ** k + 1e-14 * abs(expected[0]) * 1e-3 ** k


@pytest.mark.parametrize("material", [SiO2, Si3N4, Si, Au, Cauchy([1.5, 0.004])], ids=lambda m: m.name)
def test_first_rows_are_n_and_its_slope_bit_for_bit(material):
    wavelengths = np.array([[1.3, 1.55], [2.0, 2.5]])
    rows = material.index_derivatives(wavelengths, order=3)
    assert rows.shape == (4, 2, 2)
    assert np.array_equal(rows[0], material.n(wavelengths))
    assert np.array_equal(rows[1], material.dn_dwavelength(wavelengths))
    # order 1 stops after the slope; order 0 is n alone
    assert np.array_equal(material.index_derivatives(wavelengths, order=1), rows[:2])
    assert np.array_equal(material.index_derivatives(1.55, order=0), [material.n(1.55)])


def _cubic_fit_derivatives(function, left, right, at):
    """The second and third derivatives of the cubic through four values of
    ``function`` inside [left, right], at ``at``: exact for a cubic there."""
    x = np.linspace(left, right, 6)[1:5]
    coefficients = np.polyfit(x - at, [function(value) for value in x], 3)
    return 2 * coefficients[1], 6 * coefficients[0]


def test_table_derivatives_are_those_of_its_piecewise_cubic():
    wavelengths = [1.0, 1.2, 1.5, 1.7, 2.2]
    table = Tabulated(wavelengths, [1.52, 1.50, 1.49, 1.485, 1.478], k=[1e-3, 2e-3, 1e-3, 5e-4, 4e-4])
    for left, right in zip(wavelengths, wavelengths[1:]):
        at = left + 0.37 * (right - left)
        rows = table.index_derivatives(at)
        for part, column in ((np.real, 0), (np.imag, 1)):
            second, third = _cubic_fit_derivatives(lambda w: part(table.n(w)), left, right, at)
            assert part(rows[2]) == pytest.approx(second, rel=1e-6, abs=1e-9)
            assert part(rows[3]) == pytest.approx(third, rel=1e-6, abs=1e-9)
    # at a node, the interval on its right; outside the table, the held end values
    node = table.index_derivatives(1.5)
    inside = table.index_derivatives(1.5 + 1e-9)
    assert node[3] == inside[3] and node[2] == pytest.approx(inside[2], rel=1e-6)
    with warnings.catch_warnings():
        warnings.simplefilter("ignore")
        assert np.array_equal(table.index_derivatives(3.0)[1:], np.zeros(3))
    linear = Tabulated(wavelengths, [1.52, 1.50, 1.49, 1.485, 1.478], interpolation="linear")
    assert np.array_equal(linear.index_derivatives([1.1, 1.6])[2:], np.zeros((2, 2)))


def test_constant_and_combined_derivatives():
    assert np.array_equal(Constant(1.444).index_derivatives([1.0, 2.0]),
                          [[1.444, 1.444], [0, 0], [0, 0], [0, 0]])
    real = Cauchy([1.5, 0.004])
    table = Tabulated([0.4, 0.6, 0.8], [0, 0, 0], k=[1e-4, 3e-5, 1e-5])
    combined = Combined(real, table)
    rows = combined.index_derivatives(0.55)
    assert np.allclose(rows.real, real.index_derivatives(0.55), rtol=1e-15, atol=0)
    assert np.allclose(rows.imag, table.index_derivatives(0.55).imag, rtol=1e-15, atol=0)


def test_a_model_without_series_says_so_and_its_modes_take_given_derivatives():
    from ondulo_tools.materials import Material

    class Linear(Material):
        def _index(self, w):
            return 2.0 - 0.01 * w, -0.01 + 0.0 * w

    film = Linear("linear film", (1.0, 2.0))
    assert film.index_derivatives(1.5, order=1).tolist() == [2.0 - 0.015, -0.01]
    with pytest.raises(NotImplementedError, match="Linear .linear film. gives n and dn/dwavelength only"):
        film.index_derivatives(1.5)
    mode = find_modes([("SiO2", 2.0), (film, 0.5), (1.0, 2.0)], wavelength=1.5)[0]
    with pytest.raises(NotImplementedError, match="_index_series"):
        mode.dispersion()
    given = mode.dispersion([tuple(SiO2.index_derivatives(1.5)[1:]), (-0.01, 0.0, 0.0), (0, 0, 0)])
    assert given.group_index == pytest.approx(mode.group_index(), rel=1e-12)


@pytest.mark.parametrize("order, error", [(-1, ValueError), (1.5, TypeError), (True, TypeError)])
def test_order_is_refused_unless_a_non_negative_int(order, error):
    with pytest.raises(error, match="order"):
        SiO2.index_derivatives(1.55, order)


# The modes: (name, stack with materials, polarization, wavelength).
SLABS = [
    ("Si strip TE0", [("SiO2", 2.0), ("Si", 0.22), (1.0, 2.0)], Polarization.TE, 1.55),
    ("Si strip TE0 far infrared", [("SiO2", 2.0), ("Si", 0.22), (1.0, 2.0)], Polarization.TE, 2.6),
    ("Si strip TM0", [("SiO2", 2.0), ("Si", 0.22), (1.0, 2.0)], Polarization.TM, 1.31),
    ("Si3N4 slab TE0, anomalous", [("SiO2", 3.0), ("Si3N4", 1.0), (1.0, 3.0)], Polarization.TE, 1.55),
    ("Si3N4 slab TM0 in oxide", [("SiO2", 3.0), ("Si3N4", 0.8), ("SiO2", 3.0)], Polarization.TM, 1.3),
    ("silica slab in air TE0", [(1.0, 2.0), ("SiO2", 1.0), (1.0, 2.0)], Polarization.TE, 1.0),
    ("five layers TM0", [("SiO2", 2.0), ("Si3N4", 0.3), ("SiO2", 0.2), ("Si", 0.15), (1.0, 2.0)],
     Polarization.TM, 1.55),
]


def _oracle(layers, polarization, wavelength, neff):
    """d^k beta/d k0^k (k = 1, 2, 3) at 40 digits (complex for a complex neff)."""
    from ondulo_tools.materials import by_name

    functions = []
    for n, d in layers:
        if isinstance(n, str):
            functions.append((index_function(by_name(n)), d))
        else:
            functions.append(((lambda value: lambda w: mpmath.mpmathify(value))(n), d))
    with mpmath.workdps(40):
        beta = beta_of(functions, polarization == Polarization.TM, neff)
        k0 = 2 * mpmath.pi / mpmath.mpf(wavelength)
        convert = complex if isinstance(neff, complex) else float
        return [convert(value) for value in richardson_derivatives(beta, k0, k0 * mpmath.mpf("1e-4"))]


def _derivatives(value, unit_um=1.0):
    """d^k beta/d k0^k back from a Dispersion (beta, k0 per um)."""
    length = unit_um * 1e-6
    return (value.group_index, value.beta2 * 1e-27 * C ** 2 / length,
            value.beta3 * 1e-39 * C ** 3 / length ** 2)


@pytest.mark.parametrize("name, layers, polarization, wavelength", SLABS, ids=[s[0] for s in SLABS])
@pytest.mark.mpmath_oracle
def test_mode_dispersion_matches_differences_of_the_exact_beta(name, layers, polarization, wavelength):
    mode = find_modes(layers, wavelength=wavelength, polarization=polarization)[0]
    value = mode.dispersion()
    expected = _oracle(layers, polarization, wavelength, mode.neff)
    got = _derivatives(value)
    assert got[0] == pytest.approx(expected[0], rel=1e-11)
    assert got[1] == pytest.approx(expected[1], rel=1e-8, abs=1e-12)
    assert got[2] == pytest.approx(expected[2], rel=1e-7, abs=1e-12)
    assert value.group_index == pytest.approx(mode.group_index(), rel=1e-12)
    assert value.beta1 == pytest.approx(value.group_index / C * 1e9, rel=1e-15)
    assert value.D == pytest.approx(-2 * math.pi * C / (wavelength * 1e-6) ** 2 * value.beta2 * 1e-27 * 1e6,
                                    rel=1e-14)


@pytest.mark.mpmath_oracle
def test_silicon_zero_dispersion_wavelength_and_nitride_anomalous_regime():
    # A 220 nm film's TE0 has normal dispersion throughout (the anomalous
    # dispersion of 220 nm wires comes from their width); a 700 nm film's
    # TM0 crosses zero near 1.55 um.
    layers = [("SiO2", 3.0), ("Si", 0.7), (1.0, 3.0)]
    tm = Polarization.TM

    def beta2(wavelength):
        return find_modes(layers, wavelength=wavelength, polarization=tm)[0].dispersion().beta2

    wavelengths = np.linspace(1.3, 2.0, 8)
    values = [beta2(w) for w in wavelengths]
    changes = [i for i in range(len(values) - 1) if values[i] * values[i + 1] < 0]
    assert len(changes) == 1 and values[0] > 0
    low, high = wavelengths[changes[0]], wavelengths[changes[0] + 1]
    for _ in range(30):
        middle = 0.5 * (low + high)
        low, high = (middle, high) if beta2(middle) > 0 else (low, middle)
    zero = 0.5 * (low + high)
    assert 1.4 < zero < 1.7
    # the oracle sees the sign change there too: normal below, anomalous above
    for side, sign in ((zero - 0.003, 1.0), (zero + 0.003, -1.0)):
        mode = find_modes(layers, wavelength=side, polarization=tm)[0]
        assert np.sign(_oracle(layers, tm, side, mode.neff)[1]) == sign
    nitride = find_modes([("SiO2", 3.0), ("Si3N4", 1.0), (1.0, 3.0)], wavelength=1.55)[0].dispersion()
    assert nitride.beta2 < 0 < nitride.D


@pytest.mark.parametrize("polarization", [Polarization.TE, Polarization.TM])
def test_a_layer_split_in_two_gives_the_same_dispersion(polarization):
    whole = find_modes([("SiO2", 2.0), ("Si", 0.22), (1.0, 2.0)], wavelength=1.55,
                       polarization=polarization)[0].dispersion()
    split = find_modes([("SiO2", 2.0), ("Si", 0.11), ("Si", 0.11), (1.0, 2.0)], wavelength=1.55,
                       polarization=polarization)[0].dispersion()
    for a, b in zip(whole, split):
        assert b == pytest.approx(a, rel=1e-10)


def test_given_derivatives_units_and_stacks_of_numbers():
    layers = [("SiO2", 2.0), ("Si", 0.22), (1.0, 2.0)]
    mode = find_modes(layers, wavelength=1.55)[0]
    numbers = find_modes([(float(SiO2.n(1.55)), 2.0), (float(Si.n(1.55)), 0.22), (1.0, 2.0)],
                         wavelength=1.55)[0]
    # zero derivatives: the waveguide dispersion alone, that of the stack of numbers
    assert mode.dispersion([(0, 0, 0)] * 3) == pytest.approx(numbers.dispersion(), rel=1e-12)
    # the materials' own derivatives given by hand: the default
    rows = [tuple(SiO2.index_derivatives(1.55)[1:]), tuple(Si.index_derivatives(1.55)[1:]), (0, 0, 0)]
    assert numbers.dispersion(rows) == pytest.approx(mode.dispersion(), rel=1e-12)
    # the same stack in nm: the same physics
    in_nm = find_modes(Stack([("SiO2", 2000), ("Si", 220), (1.0, 2000)], unit="nm"), wavelength=1550)[0]
    value, reference = in_nm.dispersion(), mode.dispersion()
    assert value.wavelength == 1550
    for field in ("group_index", "beta1", "beta2", "beta3", "D"):
        assert getattr(value, field) == pytest.approx(getattr(reference, field), rel=1e-9)
    assert numbers.dispersion(unit="nm").beta2 == pytest.approx(numbers.dispersion().beta2 * 1e-3, rel=1e-14)


@pytest.mark.parametrize("arguments, error, match", [
    (([(0, 0, 0)] * 2,), ValueError, "one triple per layer"),
    (([(0, 0)] * 3,), ValueError, "three values"),
    (([(0, 0, float("nan"))] * 3,), ValueError, "finite"),
    (("abc",), TypeError, "dn_dlambda"),
    (([1.0, 2.0, 3.0],), TypeError, "entry 0"),
    ((), ValueError, "unit"),
])
def test_refused_arguments(arguments, error, match):
    mode = find_modes([("SiO2", 2.0), ("Si", 0.22), (1.0, 2.0)], wavelength=1.55)[0]
    keywords = {} if arguments else {"unit": "nm"}
    with pytest.raises(error, match=match):
        mode.dispersion(*arguments, **keywords)


LOSSY = [
    ("absorbing silicon TE0", [(1.444, 2.0), (3.476 + 0.01j, 0.22), (1.0, 2.0)], Polarization.TE, 1.55),
    ("thick absorbing silicon TE1", [(1.444, 2.0), (3.476 + 0.02j, 0.6), (1.0, 2.0)], Polarization.TE, 1.55),
    ("silver film plasmon TM0", [("SiO2", 1.0), ("Ag", 0.02), ("SiO2", 1.0)], Polarization.TM, 1.55),
    ("nitride on gold TM0", [("SiO2", 2.0), ("Si3N4", 0.6), ("Au", 0.03), (1.0, 2.0)], Polarization.TM, 1.3),
]


def _complex_derivatives(value):
    length = 1e-6
    return (value.beta1 * 1e-9 * C, value.beta2 * 1e-27 * C ** 2 / length,
            value.beta3 * 1e-39 * C ** 3 / length ** 2)


@pytest.mark.parametrize("name, layers, polarization, wavelength", LOSSY, ids=[s[0] for s in LOSSY])
@pytest.mark.mpmath_oracle
def test_lossy_mode_dispersion_matches_differences_of_the_exact_complex_beta(name, layers, polarization,
                                                                            wavelength):
    order = 1 if "TE1" in name else 0
    mode = find_modes(layers, wavelength=wavelength, polarization=polarization)[order]
    assert mode.kind == "guided" and mode.neff.imag > 0
    value = mode.dispersion()
    expected = _oracle(layers, polarization, wavelength, complex(mode.neff))
    got = _complex_derivatives(value)
    for k, tolerance in enumerate((1e-10, 1e-8, 1e-7)):
        assert abs(got[k] - expected[k]) <= tolerance * abs(expected[k]), (k, got[k], expected[k])
    assert value.group_index == pytest.approx(mode.group_index(), rel=1e-10)


def test_lossy_modes_split_given_derivatives_lossless_limit_and_leaky_refusal():
    layers = [("SiO2", 1.0), ("Ag", 0.02), ("SiO2", 1.0)]
    tm = Polarization.TM
    whole = find_modes(layers, wavelength=1.55, polarization=tm)[0].dispersion()
    split = find_modes([("SiO2", 1.0), ("Ag", 0.01), ("Ag", 0.01), ("SiO2", 1.0)], wavelength=1.55,
                       polarization=tm)[0].dispersion()
    for a, b in zip(whole, split):
        assert abs(b - a) <= 1e-9 * abs(a)
    # the materials' complex derivatives given by hand are the default
    from ondulo_tools.materials import Ag
    mode = find_modes(layers, wavelength=1.55, polarization=tm)[0]
    rows = [SiO2.index_derivatives(1.55)[1:], Ag.index_derivatives(1.55)[1:], SiO2.index_derivatives(1.55)[1:]]
    assert mode.dispersion(rows) == pytest.approx(whole, rel=1e-12)
    # a lossless stack searched in the complex plane: the real mode's values
    lossless = [(1.444, 2.0), (3.476, 0.22), (1.0, 2.0)]
    complex_mode = find_modes(lossless, wavelength=1.55, region=(1.5, 3.4, -0.1, 0.1))[0]
    real = find_modes(lossless, wavelength=1.55)[0].dispersion()
    for field in ("group_index", "beta1", "beta2", "beta3", "D"):
        assert getattr(complex_mode.dispersion(), field) == pytest.approx(getattr(real, field), rel=1e-10)
    leaky = find_modes([(3.476, 2.0), (1.444, 0.5), (3.476, 0.22), (1.0, 2.0)], wavelength=1.55,
                       kinds=("leaky",))
    assert leaky and all(m.kind == "leaky" for m in leaky)
    with pytest.raises(ValueError, match="leaky"):
        leaky[0].dispersion()


def test_a_labelled_sweep_carries_the_dispersion_and_dneff_dT_of_stacks_with_materials():
    from ondulo_tools import sweep

    def film(thickness):
        return Stack([("SiO2", 3.0), ("Si3N4", thickness), (1.0, 3.0)])

    result = sweep(film, thickness=[0.8, 1.0], wavelength=[1.3, 1.55],
                   quantities=("beta2", "beta3", "D", "dneff_dT"))
    assert result.data_attrs["beta2"]["units"] == "ps^2/km"
    assert result.data_attrs["D"]["units"] == "ps/(nm km)"
    for i, thickness in enumerate([0.8, 1.0]):
        for j, wavelength in enumerate([1.3, 1.55]):
            modes = find_modes(film(thickness), wavelength=wavelength)
            for m, mode in enumerate(modes):
                value = mode.dispersion()
                for name in ("beta2", "beta3", "D"):
                    assert result[name][0, i, j, m] == getattr(value, name)
                assert result["dneff_dT"][0, i, j, m] == mode.dneff_dT()
    # the nitride film of 1 um is anomalous at 1.55 um
    assert result["beta2"][0, 1, 1, 0] < 0


THERMAL = [
    ("nitride in oxide, catalogue coefficients", [("SiO2", 3.0), ("Si3N4", 0.8), ("SiO2", 3.0)],
     Polarization.TE, None),
    ("nitride under air, TM", [("SiO2", 3.0), ("Si3N4", 0.8), (1.0, 3.0)], Polarization.TM, None),
    ("silicon with given coefficients", [("SiO2", 3.0), ("Si", 0.22), (1.0, 3.0)], Polarization.TE,
     [8.16e-6, 1.8e-4, 0.0]),
]


@pytest.mark.parametrize("name, layers, polarization, dn_dT", THERMAL, ids=[t[0] for t in THERMAL])
def test_dneff_dT_matches_a_difference_of_neff_over_the_heated_indices(name, layers, polarization, dn_dT):
    mode = find_modes(layers, wavelength=1.55, polarization=polarization)[0]
    got = mode.dneff_dT(dn_dT)
    coefficients = dn_dT or [by_name(n).thermo_optic.dn_dT if isinstance(n, str) else 0.0
                             for n, _ in layers]
    numbers = Stack(layers).at(1.55).layers

    def neff(dT):
        heated = [(n + c * dT, d) for (n, d), c in zip(numbers, coefficients)]
        return find_modes(heated, wavelength=1.55, polarization=polarization)[0].neff

    # central differences at 2 K and 1 K, Richardson-extrapolated
    coarse, fine = ((neff(h) - neff(-h)) / (2 * h) for h in (2.0, 1.0))
    expected = (4 * fine - coarse) / 3
    assert got == pytest.approx(expected, rel=1e-6)
    split = [(n, d / 2) for n, d in layers[1:2]] * 2
    halves = find_modes([layers[0], *split, layers[2]], wavelength=1.55, polarization=polarization)[0]
    given = None if dn_dT is None else [dn_dT[0], dn_dT[1], dn_dT[1], dn_dT[2]]
    assert halves.dneff_dT(given) == pytest.approx(got, rel=1e-12)


def test_dneff_dT_refuses_missing_coefficients_and_bad_arguments():
    silicon = find_modes([("SiO2", 3.0), ("Si", 0.22), (1.0, 3.0)], wavelength=1.55)[0]
    with pytest.raises(ValueError, match="layer 1: Si has no thermo-optic coefficient"):
        silicon.dneff_dT()
    for argument, error in (([0.0, 1e-4], ValueError), ([0.0, float("inf"), 0.0], ValueError),
                            ("abc", TypeError), ([0.0, "x", 0.0], TypeError)):
        with pytest.raises(error, match="dn_dT"):
            silicon.dneff_dT(argument)
    # a stack of numbers has no coefficients of its own: 0 unless given
    numbers = find_modes([(1.444, 3.0), (2.0, 0.8), (1.444, 3.0)], wavelength=1.55)[0]
    assert numbers.dneff_dT() == 0.0
    assert numbers.dneff_dT([0.0, 1e-4, 0.0]) == pytest.approx(1e-4 * numbers.sensitivities().n[1], rel=1e-15)


def test_lossy_dneff_dT_matches_a_difference_of_the_complex_neff():
    layers = [(1.444, 3.0), (3.476 + 0.01j, 0.3), (1.0, 3.0)]
    coefficients = [8.16e-6, 1.8e-4, 0.0]
    mode = find_modes(layers, wavelength=1.55)[0]
    got = mode.dneff_dT(coefficients)

    def neff(dT):
        heated = [(n + c * dT, d) for (n, d), c in zip(layers, coefficients)]
        return find_modes(heated, wavelength=1.55)[0].neff

    coarse, fine = ((neff(h) - neff(-h)) / (2 * h) for h in (2.0, 1.0))
    expected = (4 * fine - coarse) / 3
    assert abs(got - expected) <= 1e-6 * abs(expected)
    assert got.imag != 0.0
    # a lossless stack's mode from the complex search: the real mode's value
    lossless = [("SiO2", 3.0), ("Si3N4", 0.8), ("SiO2", 3.0)]
    complex_mode = find_modes(lossless, wavelength=1.55, region=(1.5, 1.9, -0.1, 0.1))[0]
    assert complex_mode.dneff_dT() == pytest.approx(find_modes(lossless, wavelength=1.55)[0].dneff_dT(),
                                                    rel=1e-10)
