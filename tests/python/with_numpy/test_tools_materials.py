"""ondulo_tools.materials: published materials, dispersion models and their
derivatives, the range warning, units, and the database's YAML files.

The reference values come from the published formulas, written out here in
the form their sources print them, one wavelength at a time with ``math``
and ``cmath``, and from indices that handbooks print for the same fits."""
import cmath
import doctest
import importlib
import math
import sys
import warnings

import numpy as np
import pytest

from ondulo_tools import materials
from ondulo_tools.materials import (
    BUILT_IN,
    Cauchy,
    Combined,
    Constant,
    DatabaseFormula,
    DrudeLorentz,
    Sellmeier,
    Tabulated,
    WavelengthRangeWarning,
)

HC = 1.2398419843320026  # eV um


def sellmeier(w, terms, constant=1.0):
    """n from n**2 = constant + sum B w**2 / (w**2 - resonance**2)."""
    return math.sqrt(constant + sum(b * w * w / (w * w - r * r) for b, r in terms))


def lorentz_drude(w, plasma, f0, g0, oscillators):
    e = HC / w
    eps = 1 - f0 * plasma**2 / (e * (e + 1j * g0))
    eps += sum(f * plasma**2 / (e0**2 - e * e - 1j * e * g) for f, e0, g in oscillators)
    return cmath.sqrt(eps)


PUBLISHED = {
    "SiO2": lambda w: sellmeier(w, [(0.6961663, 0.0684043), (0.4079426, 0.1162414), (0.8974794, 9.896161)]),
    "Si": lambda w: math.sqrt(11.6858 + 0.939816 / w**2 + 0.00810461 * 1.1071**2 / (w**2 - 1.1071**2)),
    "Si3N4": lambda w: sellmeier(w, [(3.0249, 0.1353406), (40314, 1239.842)]),
    "Al2O3": lambda w: sellmeier(w, [(1.4313493, 0.0726631), (0.65054713, 0.1193242), (5.3414021, 18.028251)]),
    "Al2O3_e": lambda w: sellmeier(w, [(1.5039759, 0.0740288), (0.55069141, 0.1216529), (6.5927379, 20.072248)]),
    "LiNbO3_o": lambda w: sellmeier(w, [(2.6734, 0.01764**0.5), (1.2290, 0.05914**0.5), (12.614, 474.60**0.5)]),
    "LiNbO3_e": lambda w: sellmeier(w, [(2.9804, 0.02047**0.5), (0.5981, 0.0666**0.5), (8.9543, 416.08**0.5)]),
    "GaAs": lambda w: sellmeier(w, [(9.705183027405873, 0.38586135365339097)]),
    "InP": lambda w: sellmeier(w, [(2.316, 0.6263), (2.765, 32.935)], constant=7.255),
    "Ag": lambda w: lorentz_drude(w, 9.01, 0.845, 0.048, [(0.065, 0.816, 3.886), (0.124, 4.481, 0.452),
                                                           (0.011, 8.185, 0.065), (0.840, 9.083, 0.916),
                                                           (5.646, 20.29, 2.419)]),
    "Au": lambda w: lorentz_drude(w, 9.03, 0.760, 0.053, [(0.024, 0.415, 0.241), (0.010, 0.830, 0.345),
                                                           (0.071, 2.969, 0.870), (0.601, 4.304, 2.494),
                                                           (4.384, 13.32, 2.214)]),
    "GaAs_Skauli": lambda w: sellmeier(w, [(27.83972 * 0.4431307**2, 0.4431307), (0.031764 * 0.8746453**2, 0.8746453),
                                           (0.00143636 * 36.9166**2, 36.9166)], constant=5.372514),
    "TiO2_o": lambda w: math.sqrt(5.913 + 0.2441 / (w * w - 0.0803)),
    "TiO2_e": lambda w: math.sqrt(7.197 + 0.3322 / (w * w - 0.0843)),
    "AlN_o": lambda w: sellmeier(w, [(1.3786, 0.1715), (3.861, 15.03)], constant=3.1399),
    "AlN_e": lambda w: sellmeier(w, [(1.6173, 0.1746), (4.139, 15.03)], constant=3.0729),
    "CaF2": lambda w: sellmeier(w, [(0.5675888, 0.050263605), (0.4710914, 0.1003909), (3.8484723, 34.649040)]),
    "MgF2_o": lambda w: sellmeier(w, [(0.48755108, 0.04338408), (0.39875031, 0.09461442), (2.3120353, 23.793604)]),
    "MgF2_e": lambda w: sellmeier(w, [(0.41344023, 0.03684262), (0.50497499, 0.09076162), (2.4904862, 23.771995)]),
    "ZnS": lambda w: math.sqrt(8.393 + 0.14383 / (w * w - 0.2421**2) + 4430.99 / (w * w - 36.71**2)),
    "Al": lambda w: lorentz_drude(w, 14.98, 0.523, 0.047, [(0.227, 0.162, 0.333), (0.050, 1.544, 0.312),
                                                            (0.166, 1.808, 1.351), (0.030, 3.473, 3.382)]),
    "Cu": lambda w: lorentz_drude(w, 10.83, 0.575, 0.030, [(0.061, 0.291, 0.378), (0.104, 2.957, 1.056),
                                                            (0.723, 5.300, 3.213), (0.638, 11.18, 4.305)]),
    "Cr": lambda w: lorentz_drude(w, 10.75, 0.168, 0.047, [(0.151, 0.121, 3.175), (0.150, 0.543, 1.305),
                                                            (1.149, 1.970, 2.676), (0.825, 8.775, 1.335)]),
    "Ti": lambda w: lorentz_drude(w, 7.29, 0.148, 0.082, [(0.899, 0.777, 2.276), (0.393, 1.545, 2.518),
                                                           (0.187, 2.509, 1.663), (0.001, 19.43, 1.762)]),
}
METALS = ("Ag", "Au", "Al", "Cu", "Cr", "Ti")

# Three or more wavelengths (um) inside each fit's range.
WAVELENGTHS = {
    "SiO2": [0.25, 0.6328, 1.55, 3.5], "Si": [1.3, 1.55, 5.0, 12.0], "Si3N4": [0.4, 1.0, 1.55, 5.0],
    "Al2O3": [0.25, 0.6328, 1.55, 4.5], "Al2O3_e": [0.25, 0.6328, 1.55, 4.5],
    "LiNbO3_o": [0.5, 1.064, 1.55, 4.0], "LiNbO3_e": [0.5, 1.064, 1.55, 4.0], "GaAs": [2.0, 3.0, 5.0, 7.0],
    "InP": [1.0, 1.31, 1.55, 9.0], "Ag": [0.4, 0.8, 1.55, 10.0], "Au": [0.4, 0.8, 1.55, 10.0],
    "GaAs_Skauli": [1.0, 1.55, 4.0, 16.0], "TiO2_o": [0.45, 0.6328, 1.064, 1.5],
    "TiO2_e": [0.45, 0.6328, 1.064, 1.5], "AlN_o": [0.25, 0.6328, 1.55, 4.5], "AlN_e": [0.25, 0.6328, 1.55, 4.5],
    "CaF2": [0.25, 0.6328, 1.55, 9.0], "MgF2_o": [0.21, 0.6328, 1.55, 6.5], "MgF2_e": [0.21, 0.6328, 1.55, 6.5],
    "ZnS": [0.42, 0.6328, 1.55, 10.6], "Al": [0.07, 0.4, 1.55, 100.0], "Cu": [0.25, 0.6, 1.55, 10.0],
    "Cr": [0.3, 0.6, 1.55, 40.0], "Ti": [0.3, 0.6, 1.55, 25.0],
}

# Indices that handbooks print for these fits (rounded as printed): a check
# on the coefficients that does not go through any formula written here.
PRINTED = [
    ("SiO2", 0.5893, 1.4585, 1e-4),        # fused silica, sodium D line
    ("Si", 1.55, 3.476, 1e-3),
    ("Si3N4", 1.55, 1.996, 1e-3),
    ("Al2O3", 0.5893, 1.768, 1e-3),        # sapphire n_o
    ("Al2O3_e", 0.5893, 1.760, 1e-3),      # sapphire n_e
    ("LiNbO3_o", 0.5893, 2.30, 5e-3),
    ("LiNbO3_e", 0.5893, 2.21, 5e-3),
    ("InP", 1.55, 3.167, 3e-3),
    ("CaF2", 0.5893, 1.4338, 1e-4),        # fluorite, sodium D line
    ("MgF2_o", 0.5893, 1.3777, 1e-4),
    ("MgF2_e", 0.5893, 1.3895, 1e-4),
]

# The metals' fits as the refractiveindex.info database tabulates them from
# the published Lorentz-Drude parameters: (material, wavelength, n, k), each
# printed to five significant digits (wavelength included), hence the
# relative tolerance of 3e-4 on n and k.
TABULATED_METALS = [
    ("Al", 0.19986, 0.10740, 2.2021),
    ("Al", 0.50230, 0.76990, 5.9264),
    ("Al", 0.81300, 2.7157, 8.2271),      # across the interband absorption near 1.5 eV
    ("Al", 1.0005, 1.4765, 9.2887),
    ("Cu", 0.21094, 1.1579, 1.8851),
    ("Cu", 0.50054, 0.84204, 2.3418),
    ("Cu", 1.5520, 0.47077, 10.467),
    ("Cu", 12.398, 11.985, 79.048),
    ("Cr", 0.24797, 0.85637, 2.0847),
    ("Cr", 0.50031, 2.5330, 4.0857),
    ("Cr", 1.5028, 4.3044, 4.8272),
    ("Ti", 0.24797, 0.44635, 1.5069),
    ("Ti", 0.49975, 1.5858, 2.9014),
    ("Ti", 1.2398, 3.4087, 4.0946),
]


def test_the_built_in_set_is_complete_and_each_names_its_source_and_range():
    assert set(BUILT_IN) == set(PUBLISHED)
    for name, material in BUILT_IN.items():
        low, high = material.wavelength_range
        doc = material.__doc__
        assert material.name == name and material.source
        assert f"{low:.4g}" in doc and f"{high:.4g}" in doc, name
        # Authors and year of the source appear in the docstring.
        first_author = material.source.split(",")[0].split()[-1]
        assert first_author in doc, name
        assert any(str(year) in doc for year in range(1950, 2030)), name
        assert material.lossy == (name in METALS)


@pytest.mark.parametrize("name", sorted(PUBLISHED))
def test_a_built_in_material_gives_its_published_formula(name):
    material = BUILT_IN[name]
    for w in WAVELENGTHS[name]:
        expected = PUBLISHED[name](w)
        got = material.n(w)
        assert abs(got - expected) <= 1e-12 * abs(expected), (name, w, got, expected)
        assert type(got) is (complex if material.lossy else float)


@pytest.mark.parametrize("name, wavelength, printed, tolerance", PRINTED)
def test_a_built_in_material_gives_the_index_that_handbooks_print(name, wavelength, printed, tolerance):
    assert abs(BUILT_IN[name].n(wavelength) - printed) <= tolerance


@pytest.mark.parametrize("name, wavelength, n, k", TABULATED_METALS)
def test_a_metal_gives_the_index_its_fit_is_tabulated_with(name, wavelength, n, k):
    got = BUILT_IN[name].n(wavelength)
    assert abs(got.real - n) <= 3e-4 * n and abs(got.imag - k) <= 3e-4 * k, (got, n, k)


def test_the_two_gallium_arsenide_fits_agree_where_both_hold():
    # Skauli et al. (2003, bulk crystals) and Perner et al. (2023, epitaxial
    # films, a one-term fit) are independent measurements: across 2 to
    # 7.1 um they agree to 0.6 %, closest at the short end.
    wavelengths = np.linspace(2.0, 7.1, 12)
    near_infrared, mid_infrared = materials.GaAs_Skauli.n(wavelengths), materials.GaAs.n(wavelengths)
    assert np.abs(near_infrared / mid_infrared - 1).max() < 6e-3
    assert abs(near_infrared[0] / mid_infrared[0] - 1) < 3.5e-3
    # The wider fit reaches the telecom band, the other one warns there.
    with warnings.catch_warnings():
        warnings.simplefilter("error")
        assert 3.3 < materials.GaAs_Skauli.n(1.55) < 3.45


def test_uniaxial_crystals_have_the_sign_of_their_birefringence():
    # Rutile, MgF2 and AlN are positive uniaxial crystals, sapphire and
    # lithium niobate negative ones, across their ranges.
    for ordinary, extraordinary, sign in (("TiO2_o", "TiO2_e", 1), ("MgF2_o", "MgF2_e", 1),
                                          ("AlN_o", "AlN_e", 1), ("Al2O3", "Al2O3_e", -1),
                                          ("LiNbO3_o", "LiNbO3_e", -1)):
        low = max(BUILT_IN[ordinary].wavelength_range[0], BUILT_IN[extraordinary].wavelength_range[0])
        high = min(BUILT_IN[ordinary].wavelength_range[1], BUILT_IN[extraordinary].wavelength_range[1])
        wavelengths = np.geomspace(low, high, 20)
        difference = BUILT_IN[extraordinary].n(wavelengths) - BUILT_IN[ordinary].n(wavelengths)
        assert (sign * difference > 0).all(), ordinary


def test_the_catalogue_lists_every_built_in_material_with_its_model_range_and_source():
    entries = materials.catalogue()
    assert [entry.name for entry in entries] == list(BUILT_IN)
    models = {"SiO2": "Sellmeier, 3 terms", "InP": "Sellmeier, 2 terms and a constant",
              "GaAs": "Sellmeier, 1 term", "Si": "database formula 4", "ZnS": "database formula 4",
              "Cu": "Drude-Lorentz, 4 oscillators", "Au": "Drude-Lorentz, 5 oscillators"}
    for entry in entries:
        material = BUILT_IN[entry.name]
        assert entry.material is material and entry.source == material.source and entry.source
        assert entry.wavelength_range == tuple(material.wavelength_range)
        assert entry.lossy == (entry.name in METALS)
        if entry.name in models:
            assert entry.model == models[entry.name]
    text = repr(entries)
    lines = text.splitlines()
    assert lines[0].split() == ["name", "model", "range", "(um)", "source"]
    assert len(lines) == len(BUILT_IN) + 1
    row = next(line for line in lines if line.startswith("CaF2 "))
    assert "Sellmeier, 3 terms" in row and "0.23 to 9.7" in row and row.endswith("Malitson (1963)")
    row = next(line for line in lines if line.startswith("InP "))
    assert row.endswith("Pettit (1965)")
    row = next(line for line in lines if line.startswith("ZnS "))
    assert row.endswith("Klein (1986)")


@pytest.mark.parametrize("name", sorted(BUILT_IN))
def test_just_outside_either_end_of_its_range_a_material_warns(name):
    material = BUILT_IN[name]
    low, high = material.wavelength_range
    for w in (low * (1 - 1e-9), high * (1 + 1e-9)):
        with pytest.warns(WavelengthRangeWarning, match=f"^{name}: "):
            material.n(w)


def test_metals_absorb_and_are_passive_across_their_range():
    wavelengths = np.geomspace(0.21, 12.0, 200)
    for metal in (materials.Ag, materials.Au):
        n = metal.n(wavelengths)
        assert n.dtype == np.complex128
        assert (n.imag > 0).all() and (metal.permittivity(wavelengths).imag > 0).all()
        # In the infrared both are good conductors: Re eps far below zero.
        assert (metal.permittivity(wavelengths[wavelengths > 1.0]).real < -30).all()


def central_difference(material, w, step):
    with warnings.catch_warnings():
        warnings.simplefilter("ignore", WavelengthRangeWarning)
        return (material.n(w + step) - material.n(w - step)) / (2 * step)


def formula(number, coefficients, span=(0.2, 20.0)):
    return DatabaseFormula(number, coefficients, wavelength_range=span, name=f"formula {number}")


# Every model, with coefficients that exercise each of its terms.
MODELS = {
    "Sellmeier with constant and infrared term": Sellmeier([0.7, 0.4, 0.9], [0.005, 0.014, 98.0], A=1.2, D=0.01),
    "Sellmeier from resonances": Sellmeier.from_resonances([1.1], [0.2]),
    "Cauchy": Cauchy([1.45, 0.0036, 1.5e-4, 2e-6]),
    "Drude-Lorentz": DrudeLorentz(9.0, 0.07, drude_strength=0.8, eps_inf=1.5,
                                  oscillators=[(0.1, 0.8, 0.4), (0.6, 4.0, 2.0)]),
    "table n, pchip": Tabulated([0.5, 0.8, 1.0, 1.4, 2.0], [1.6, 1.55, 1.53, 1.52, 1.515]),
    "table nk, linear": Tabulated([0.5, 1.0, 2.0], [1.6, 1.5, 1.45], [0.1, 0.01, 0.0], interpolation="linear"),
    "table nk, pchip": Tabulated([0.5, 0.7, 1.0, 2.0], [0.2, 0.15, 0.25, 0.6], [3.0, 4.5, 6.5, 13.0]),
    "combined": Combined(Cauchy([1.5, 0.004]), Tabulated([0.4, 1.0, 3.0], [0, 0, 0], [1e-3, 2e-4, 1e-4])),
    "formula 1": formula(1, [0.1, 0.6961663, 0.0684043, 0.4079426, 0.1162414, 0.8974794, 9.896161]),
    "formula 2": formula(2, [0, 2.6734, 0.01764, 1.2290, 0.05914, 12.614, 474.60]),
    "formula 3": formula(3, [2.1, 0.01, 2, -0.02, -2, 3e-4, -4]),
    "formula 4": formula(4, [2.5, 0.9, 1.9, 0.3, 2, 0.5, 2.2, 4.0, 2, 0.02, -2, -0.001, 2]),
    "formula 5": formula(5, [1.45, 0.0036, -2, 1.5e-4, -4]),
    "formula 6": formula(6, [5.8e-5, 0.0239, 130.0, 6.4e-4, 38.9]),
    "formula 7": formula(7, [2.3, 0.01, 0.001, -0.002, 1e-5, -1e-7]),
    "formula 8": formula(8, [0.2, 0.15, 0.02, -0.001]),
    "formula 9": formula(9, [4.0, 0.2, 0.04, 0.3, 6.0, 0.5]),
}
# Inside a table's segments (a pchip interpolant is smooth there; a linear one is).
DERIVATIVE_WAVELENGTHS = [0.55, 0.9, 1.23, 1.77]


@pytest.mark.parametrize("name", sorted(MODELS))
def test_dn_dwavelength_is_the_derivative_of_n(name):
    model = MODELS[name]
    for w in DERIVATIVE_WAVELENGTHS:
        step = 1e-6 * w
        expected = central_difference(model, w, step)
        got = model.dn_dwavelength(w)
        assert abs(got - expected) <= 1e-6 * max(abs(expected), 1e-3), (name, w, got, expected)


@pytest.mark.parametrize("name", sorted(BUILT_IN))
def test_dn_dwavelength_of_a_built_in_material_is_the_derivative_of_n(name):
    material = BUILT_IN[name]
    for w in WAVELENGTHS[name][1:]:
        expected = central_difference(material, w, 1e-6 * w)
        assert abs(material.dn_dwavelength(w) - expected) <= 1e-6 * abs(expected), (name, w)
    # The group index of silica at 1.55 um, as printed in fibre-optics texts.
    if name == "SiO2":
        assert abs(material.group_index(1.55) - 1.4626) < 1e-4


# Each database formula written out directly, one wavelength at a time.
def direct_formula(number, c, w):
    c = list(c) + [0.0] * (17 - len(c))
    if number in (1, 2):
        eps = 1 + c[0] + sum(c[i] * w**2 / (w**2 - (c[i + 1] ** 2 if number == 1 else c[i + 1]))
                             for i in range(1, 17, 2) if c[i])
        return math.sqrt(eps)
    if number == 3:
        return math.sqrt(c[0] + sum(c[i] * w ** c[i + 1] for i in range(1, 17, 2)))
    if number == 4:
        eps = c[0] + c[1] * w ** c[2] / (w**2 - c[3] ** c[4]) + c[5] * w ** c[6] / (w**2 - c[7] ** c[8])
        return math.sqrt(eps + sum(c[i] * w ** c[i + 1] for i in range(9, 17, 2)))
    if number == 5:
        return c[0] + sum(c[i] * w ** c[i + 1] for i in range(1, 11, 2))
    if number == 6:
        return 1 + c[0] + sum(c[i] / (c[i + 1] - w**-2) for i in range(1, 11, 2) if c[i])
    if number == 7:
        x = w**2 - 0.028
        return c[0] + c[1] / x + c[2] / x**2 + c[3] * w**2 + c[4] * w**4 + c[5] * w**6
    if number == 8:
        r = c[0] + c[1] * w**2 / (w**2 - c[2]) + c[3] * w**2
        return math.sqrt((1 + 2 * r) / (1 - r))
    return math.sqrt(c[0] + c[1] / (w**2 - c[2]) + c[3] * (w - c[4]) / ((w - c[4]) ** 2 + c[5]))


@pytest.mark.parametrize("number", range(1, 10))
def test_each_database_formula_gives_its_written_form(number):
    model = MODELS[f"formula {number}"]
    for w in (0.4, 0.9, 1.55, 3.0, 8.0):
        assert model.n(w) == pytest.approx(direct_formula(number, model.coefficients, w), rel=1e-13)


def test_models_that_write_the_same_formula_differently_agree():
    w = np.linspace(0.3, 3.0, 50)
    silica = materials.SiO2.n(w)
    np.testing.assert_allclose(MODELS["formula 1"].n(w), np.sqrt(silica**2 + 0.1), rtol=1e-14)
    np.testing.assert_allclose(MODELS["formula 2"].n(np.linspace(0.5, 4, 20)),
                               materials.LiNbO3_o.n(np.linspace(0.5, 4, 20)), rtol=1e-14)
    np.testing.assert_allclose(MODELS["formula 5"].n(w), Cauchy([1.45, 0.0036, 1.5e-4]).n(w), rtol=1e-14)


def test_a_drude_metal_has_the_closed_form_index():
    metal = DrudeLorentz(plasma_energy=9.0, drude_damping=0.05, name="Drude")
    for w in (0.5, 1.0, 5.0):
        e = HC / w
        expected = cmath.sqrt(1 - 81.0 / (e * e + 1j * 0.05 * e))
        assert metal.n(w) == pytest.approx(expected, rel=1e-13)
    # Below the plasma frequency (E < 9 eV) a lossless Drude metal reflects:
    # n is almost purely imaginary.
    lossless = DrudeLorentz(plasma_energy=9.0, drude_damping=0.0)
    n = lossless.n(1.0)
    assert abs(n.real) < 1e-12 and n.imag == pytest.approx(math.sqrt(81 / (HC**2) - 1), rel=1e-13)


def test_a_table_gives_its_points_and_interpolates_without_overshoot():
    x = [0.5, 0.6, 0.9, 1.0, 1.6, 2.0]
    n = [1.7, 1.7, 1.62, 1.60, 1.59, 1.59]
    k = [0.3, 0.0, 0.0, 0.02, 0.5, 0.5]   # flat stretches and a rise: a cubic spline would overshoot
    for interpolation in ("pchip", "linear"):
        table = Tabulated(x[::-1], n[::-1], k[::-1], interpolation=interpolation)   # any order
        np.testing.assert_array_equal(table.n(x), np.array(n) + 1j * np.array(k))
        between = np.linspace(0.5, 2.0, 1501)
        values = table.n(between)
        index = np.clip(np.searchsorted(x, between, side="right") - 1, 0, len(x) - 2)
        low = np.minimum(np.array(k)[index], np.array(k)[index + 1])
        high = np.maximum(np.array(k)[index], np.array(k)[index + 1])
        assert ((values.imag >= low - 1e-15) & (values.imag <= high + 1e-15)).all(), interpolation
        assert (values.imag >= 0).all()


def test_a_table_of_a_straight_line_interpolates_it_exactly():
    x = np.array([0.4, 0.55, 1.0, 1.3, 2.2])
    table = Tabulated(x, 2.0 - 0.1 * x)
    w = np.linspace(0.4, 2.2, 37)
    np.testing.assert_allclose(table.n(w), 2.0 - 0.1 * w, rtol=0, atol=1e-15)
    np.testing.assert_allclose(table.dn_dwavelength(w), -0.1, rtol=1e-12)


def test_a_table_holds_its_end_values_outside_its_span_and_warns():
    table = Tabulated([1.0, 2.0, 3.0], [1.5, 1.4, 1.35], name="film")
    with pytest.warns(WavelengthRangeWarning, match="film"):
        assert table.n([0.5, 4.0]).tolist() == [1.5, 1.35]
    with pytest.warns(WavelengthRangeWarning):
        assert table.dn_dwavelength(4.0) == 0.0


@pytest.mark.parametrize("arguments, message", [
    (([1.0], [1.5]), "at least two points"),
    (([1.0, 2.0], [1.5]), "'n' has 1 values for 2 wavelengths"),
    (([1.0, 1.0], [1.5, 1.4]), "appears twice"),
    (([1.0, 2.0], [1.5, 1.4], [0.1]), "'k' has 1 values"),
    (([-1.0, 2.0], [1.5, 1.4]), "'wavelength'"),
    (([1.0, 2.0], [1.5, float("nan")]), "'n'"),
])
def test_a_malformed_table_is_refused_with_a_message_that_names_the_argument(arguments, message):
    with pytest.raises(ValueError, match=message):
        Tabulated(*arguments)


def test_values_and_derivatives_follow_the_unit_of_the_call():
    silica = materials.SiO2
    assert silica.n(1550, unit="nm") == silica.n(1.55)
    assert silica.n(1.55e-6, unit="m") == pytest.approx(silica.n(1.55), rel=1e-15)
    assert silica.n(3.1, unit=0.5) == silica.n(1.55)   # a unit of 0.5 um
    assert silica.dn_dwavelength(1550, unit="nm") == pytest.approx(silica.dn_dwavelength(1.55) * 1e-3, rel=1e-15)
    assert silica.group_index(1550, unit="nm") == pytest.approx(silica.group_index(1.55), rel=1e-15)
    # A range end given in another unit is inside the range.
    with warnings.catch_warnings():
        warnings.simplefilter("error")
        materials.LiNbO3_o.n(400, unit="nm")
        materials.Si3N4.n(5504, unit="nm")
    with pytest.raises(ValueError, match="argument 'unit': unknown length unit 'inch'"):
        silica.n(1.0, unit="inch")
    with pytest.raises(ValueError, match="argument 'unit' must be positive"):
        silica.n(1.0, unit=-1.0)


def test_arrays_keep_their_shape_and_numbers_give_numbers():
    w = np.linspace(1.2, 1.7, 12).reshape(3, 4)
    for material in (materials.Si, materials.Au):
        n, dn = material.index_and_derivative(w)
        assert n.shape == dn.shape == (3, 4)
        assert n.dtype == (np.complex128 if material.lossy else np.float64)
        assert n[1, 2] == material.n(float(w[1, 2])) and dn[2, 3] == material.dn_dwavelength(float(w[2, 3]))
    assert materials.Si.n([1.3, 1.55]).tolist() == [materials.Si.n(1.3), materials.Si.n(1.55)]
    assert materials.Si(1.55) == materials.Si.n(1.55)
    assert Constant(1.0, "air").n(1.55) == 1.0 and Constant(0.1 + 4j).n(1.0) == 0.1 + 4j


@pytest.mark.parametrize("wavelength, error, message", [
    (0.0, ValueError, "argument 'wavelength' must be positive and finite, not 0.0"),
    ([1.3, -1.0], ValueError, "argument 'wavelength' must be positive and finite, not -1.0"),
    (float("nan"), ValueError, "argument 'wavelength' must be positive and finite"),
    ("1.55", TypeError, "argument 'wavelength': must be real number or array of them, not str"),
    (1.55 + 0j, TypeError, "not complex"),
    ([1.3, "a"], TypeError, "argument 'wavelength'"),
])
def test_a_wavelength_that_is_no_positive_number_is_refused(wavelength, error, message):
    with pytest.raises(error, match=message):
        materials.SiO2.n(wavelength)


def test_a_wavelength_outside_the_range_warns_with_the_material_and_the_range():
    with pytest.warns(WavelengthRangeWarning) as record:
        n = materials.SiO2.n(5.0)
    assert len(record) == 1 and issubclass(record[0].category, UserWarning)
    text = str(record[0].message)
    assert "SiO2" in text and "0.21 to 3.71 um" in text and "wavelength 5 um" in text
    assert n == PUBLISHED["SiO2"](5.0)   # extrapolated by the formula, not clipped
    # Every method's warning points at the line that called it.
    for method in ("n", "dn_dwavelength", "index_and_derivative", "group_index", "permittivity", "__call__"):
        with pytest.warns(WavelengthRangeWarning) as record:
            getattr(materials.SiO2, method)(5.0)
        assert record[0].filename == __file__, method
    with pytest.warns(WavelengthRangeWarning, match=r"Au: 2 wavelengths from 0.1 to 20 um outside the range "
                                                    r"0.2066 to 12.4 um"):
        materials.Au.n([0.1, 1.0, 20.0])
    with pytest.warns(WavelengthRangeWarning, match="Si"):
        materials.Si.dn_dwavelength(1000, unit="nm")
    with warnings.catch_warnings():
        warnings.simplefilter("error")
        for name, material in BUILT_IN.items():
            material.n(np.array(material.wavelength_range))
    # Users who want an error get one.
    with warnings.catch_warnings():
        warnings.simplefilter("error", WavelengthRangeWarning)
        with pytest.raises(WavelengthRangeWarning):
            materials.GaAs.n(1.55)


def test_by_name_finds_a_built_in_material_and_names_the_known_ones_otherwise():
    assert materials.by_name("LiNbO3_e") is materials.LiNbO3_e and materials.by_name("AU") is materials.Au
    with pytest.raises(KeyError, match="no built-in material 'unobtainium'; the built-in ones are SiO2, Si"):
        materials.by_name("unobtainium")


def test_the_examples_in_the_materials_docstrings_hold():
    for name in ("materials", "material_base", "dispersion_models", "database_formulas",
                 "material_catalogue", "material_database"):
        module = importlib.import_module(f"ondulo_tools.{name}")
        results = doctest.testmod(module, optionflags=doctest.NORMALIZE_WHITESPACE)
        assert results.failed == 0 and results.attempted > 0, name


def test_as_material_accepts_a_material_a_built_in_name_or_a_number():
    assert materials.as_material(materials.Au) is materials.Au and materials.as_material("si3n4") is materials.Si3N4
    assert materials.as_material(1.5).n([1.0, 2.0]).tolist() == [1.5, 1.5]
    metal = materials.as_material(0.2 + 5j)
    assert metal.lossy and metal.n(1.55) == 0.2 + 5j
    for wrong in (None, True, [1.5]):
        with pytest.raises(TypeError, match="must be a Material, the name of a built-in one or a number"):
            materials.as_material(wrong)


def test_a_material_pickles_for_worker_processes():
    import pickle

    table = Tabulated([0.5, 1.0, 2.0], [1.6, 1.5, 1.45], [0.1, 0.01, 0.0], name="film")
    for material in (materials.SiO2, materials.Si, materials.Au, table):
        copy = pickle.loads(pickle.dumps(material))
        w = np.linspace(1.2, 1.9, 8)
        np.testing.assert_array_equal(copy.n(w), material.n(w))
        assert copy.name == material.name and copy.__doc__ == material.__doc__


def test_on_a_pole_a_formula_gives_inf_or_nan_without_numpy_warnings():
    pole = Sellmeier([1.0], [1.0], name="pole")   # n**2 = 1 + w**2 / (w**2 - 1)
    with warnings.catch_warnings():
        warnings.simplefilter("error")
        assert not math.isfinite(pole.n(1.0))
        assert math.isnan(pole.n(0.9))            # n**2 < 0: no real index
