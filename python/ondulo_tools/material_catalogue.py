"""The built-in materials: published dispersion fits, each with its source and range.

| name | model | source | range (um) |
|---|---|---|---|
| SiO2 | Sellmeier, 3 terms | Malitson, J. Opt. Soc. Am. 55, 1205 (1965) | 0.21 to 3.71 |
| Si | Sellmeier-type with a 1/w**2 term | Li, J. Phys. Chem. Ref. Data 9, 561 (1980), 293 K | 1.2 to 14 |
| Si3N4 | Sellmeier, 2 terms | Luke et al., Opt. Lett. 40, 4823 (2015) | 0.31 to 5.504 |
| Al2O3 | Sellmeier, 3 terms (ordinary ray) | Malitson and Dodge, J. Opt. Soc. Am. 62, 1405 (1972) | 0.2 to 5.0 |
| Al2O3_e | the same, extraordinary ray | Malitson and Dodge (1972) | 0.2 to 5.0 |
| LiNbO3_o | Sellmeier, 3 terms (ordinary ray) | Zelmon et al., J. Opt. Soc. Am. B 14, 3319 (1997) | 0.4 to 5.0 |
| LiNbO3_e | the same, extraordinary ray | Zelmon et al. (1997) | 0.4 to 5.0 |
| GaAs | Sellmeier, 1 term | Perner et al., Phys. Rev. Research 5, 033048 (2023), 295 K | 2.0 to 7.1 |
| InP | Sellmeier, 2 terms and a constant | Pettit and Turner, J. Appl. Phys. 36, 2081 (1965) | 0.95 to 10 |
| Ag | Drude-Lorentz, 5 oscillators | Rakic et al., Appl. Opt. 37, 5271 (1998) | 0.2066 to 12.4 |
| Au | Drude-Lorentz, 5 oscillators | Rakic et al. (1998) | 0.2066 to 12.4 |

Every wavelength is a vacuum wavelength in um; the dielectrics are lossless
(real n) and the metals complex (n + ik).

Thermo-optic coefficients (``Material.thermo_optic``), where a measurement of
the same form of the material is published:

| name | dn/dT (1/K) | at | source |
|---|---|---|---|
| SiO2 | 8.16e-6 | 1.55 um, 293 K | Sensors 23, 6023 (2023), Corning 7980, from Leviton and Frey's data |
| Si3N4 | 2.45e-5 | 1550 nm, room temperature | Arbabi and Goddard, Opt. Lett. 38, 3878 (2013), LPCVD |
"""
from __future__ import annotations

from typing import Dict, Union

from .database_formulas import DatabaseFormula
from .dispersion_models import DrudeLorentz, Sellmeier
from .dispersion_models import Constant
from .material_base import HC_EV_UM, Material, ThermoOptic

SiO2 = Sellmeier.from_resonances(
    [0.6961663, 0.4079426, 0.8974794], [0.0684043, 0.1162414, 9.896161],
    name="SiO2", wavelength_range=(0.21, 3.71),
    source="I. H. Malitson, Interspecimen comparison of the refractive index of fused silica, "
           "J. Opt. Soc. Am. 55, 1205-1209 (1965)",
    doc="""Fused silica (SiO2) at 20 C, 0.21 to 3.71 um.

    n**2 - 1 = 0.6961663 w**2/(w**2 - 0.0684043**2) + 0.4079426 w**2/(w**2 - 0.1162414**2)
               + 0.8974794 w**2/(w**2 - 9.896161**2),  w in um.

    Source: I. H. Malitson, "Interspecimen comparison of the refractive index
    of fused silica", J. Opt. Soc. Am. 55, 1205-1209 (1965). Range: the
    wavelengths it was measured at, 0.21 to 3.71 um.
    """)

Si = DatabaseFormula(
    4, [11.6858, 0.00810461 * 1.1071**2, 0.0, 1.1071, 2.0, 0, 0, 0, 0, 0.939816, -2.0],
    name="Si", wavelength_range=(1.2, 14.0),
    source="H. H. Li, Refractive index of silicon and germanium and its wavelength and temperature "
           "derivatives, J. Phys. Chem. Ref. Data 9, 561-658 (1980)",
    doc="""Crystalline silicon at 293 K, 1.2 to 14 um.

    n**2 = 11.6858 + 0.939816/w**2 + 0.00810461 w1**2/(w**2 - w1**2),  w1 = 1.1071 um,  w in um.

    Source: H. H. Li, "Refractive index of silicon and germanium and its
    wavelength and temperature derivatives", J. Phys. Chem. Ref. Data 9,
    561-658 (1980), the fit at 293 K. Range: 1.2 to 14 um (below about
    1.1 um silicon absorbs and the lossless fit does not apply).
    """)

Si3N4 = Sellmeier.from_resonances(
    [3.0249, 40314.0], [0.1353406, 1239.842],
    name="Si3N4", wavelength_range=(0.31, 5.504),
    source="K. Luke, Y. Okawachi, M. R. E. Lamont, A. L. Gaeta, M. Lipson, Broadband mid-infrared "
           "frequency comb generation in a Si3N4 microresonator, Opt. Lett. 40, 4823-4826 (2015)",
    doc="""Stoichiometric silicon nitride (Si3N4, LPCVD film), 0.31 to 5.504 um.

    n**2 - 1 = 3.0249 w**2/(w**2 - 0.1353406**2) + 40314 w**2/(w**2 - 1239.842**2),  w in um.

    Source: K. Luke, Y. Okawachi, M. R. E. Lamont, A. L. Gaeta and M. Lipson,
    "Broadband mid-infrared frequency comb generation in a Si3N4
    microresonator", Opt. Lett. 40, 4823-4826 (2015). Range: 0.31 to
    5.504 um.
    """)

Al2O3 = Sellmeier.from_resonances(
    [1.4313493, 0.65054713, 5.3414021], [0.0726631, 0.1193242, 18.028251],
    name="Al2O3", wavelength_range=(0.2, 5.0),
    source="I. H. Malitson and M. J. Dodge, Refractive index and birefringence of synthetic sapphire, "
           "J. Opt. Soc. Am. 62, 1405 (1972)",
    doc="""Sapphire (crystalline Al2O3), ordinary ray, 20 C, 0.2 to 5.0 um.

    n_o**2 - 1 = 1.4313493 w**2/(w**2 - 0.0726631**2) + 0.65054713 w**2/(w**2 - 0.1193242**2)
                 + 5.3414021 w**2/(w**2 - 18.028251**2),  w in um.

    Source: I. H. Malitson and M. J. Dodge, "Refractive index and
    birefringence of synthetic sapphire", J. Opt. Soc. Am. 62, 1405 (1972).
    Range: 0.2 to 5.0 um. Amorphous alumina films (sputtered, atomic-layer
    deposited) have a lower index; load a measured table for those.
    """)

Al2O3_e = Sellmeier.from_resonances(
    [1.5039759, 0.55069141, 6.5927379], [0.0740288, 0.1216529, 20.072248],
    name="Al2O3_e", wavelength_range=(0.2, 5.0), source=Al2O3.source,
    doc="""Sapphire (crystalline Al2O3), extraordinary ray, 20 C, 0.2 to 5.0 um.

    n_e**2 - 1 = 1.5039759 w**2/(w**2 - 0.0740288**2) + 0.55069141 w**2/(w**2 - 0.1216529**2)
                 + 6.5927379 w**2/(w**2 - 20.072248**2),  w in um.

    Source: I. H. Malitson and M. J. Dodge, J. Opt. Soc. Am. 62, 1405 (1972).
    Range: 0.2 to 5.0 um.
    """)

_ZELMON = ("D. E. Zelmon, D. L. Small, D. Jundt, Infrared corrected Sellmeier coefficients for "
           "congruently grown lithium niobate and 5 mol.% magnesium oxide-doped lithium niobate, "
           "J. Opt. Soc. Am. B 14, 3319-3322 (1997)")

LiNbO3_o = Sellmeier(
    [2.6734, 1.2290, 12.614], [0.01764, 0.05914, 474.60],
    name="LiNbO3_o", wavelength_range=(0.4, 5.0), source=_ZELMON,
    doc="""Congruent lithium niobate (LiNbO3), ordinary ray, 21 C, 0.4 to 5.0 um.

    n_o**2 - 1 = 2.6734 w**2/(w**2 - 0.01764) + 1.2290 w**2/(w**2 - 0.05914)
                 + 12.614 w**2/(w**2 - 474.60),  w in um.

    Source: D. E. Zelmon, D. L. Small and D. Jundt, "Infrared corrected
    Sellmeier coefficients for congruently grown lithium niobate and 5
    mol.% magnesium oxide-doped lithium niobate", J. Opt. Soc. Am. B 14,
    3319-3322 (1997), undoped crystal. Range: 0.4 to 5.0 um.
    """)

LiNbO3_e = Sellmeier(
    [2.9804, 0.5981, 8.9543], [0.02047, 0.0666, 416.08],
    name="LiNbO3_e", wavelength_range=(0.4, 5.0), source=_ZELMON,
    doc="""Congruent lithium niobate (LiNbO3), extraordinary ray, 21 C, 0.4 to 5.0 um.

    n_e**2 - 1 = 2.9804 w**2/(w**2 - 0.02047) + 0.5981 w**2/(w**2 - 0.0666)
                 + 8.9543 w**2/(w**2 - 416.08),  w in um.

    Source: D. E. Zelmon, D. L. Small and D. Jundt, J. Opt. Soc. Am. B 14,
    3319-3322 (1997), undoped crystal. Range: 0.4 to 5.0 um.
    """)

GaAs = Sellmeier.from_resonances(
    [9.705183027405873], [0.38586135365339097],
    name="GaAs", wavelength_range=(2.0, 7.1),
    source="L. W. Perner, G.-W. Truong, D. Follman, M. Prinz, G. Winkler, S. Puchegger, G. D. Cole, "
           "O. H. Heckl, Simultaneous measurement of mid-infrared refractive indices in thin-film "
           "heterostructures: methodology and results for GaAs/AlGaAs, Phys. Rev. Research 5, 033048 (2023)",
    doc="""Gallium arsenide (GaAs) at 295 K, 2.0 to 7.1 um.

    n**2 - 1 = 9.705183027405873 w**2/(w**2 - 0.38586135365339097**2),  w in um.

    Source: L. W. Perner et al., "Simultaneous measurement of mid-infrared
    refractive indices in thin-film heterostructures: methodology and results
    for GaAs/AlGaAs", Phys. Rev. Research 5, 033048 (2023), the one-term fit
    for pure GaAs (relative uncertainty at most 3.3e-4). Range: 2.0 to 7.1 um;
    nearer the band edge (0.87 um) load a fit or table that covers it.
    """)

InP = Sellmeier.from_resonances(
    [2.316, 2.765], [0.6263, 32.935], A=7.255,
    name="InP", wavelength_range=(0.95, 10.0),
    source="G. D. Pettit and W. J. Turner, Refractive index of InP, J. Appl. Phys. 36, 2081 (1965)",
    doc="""Indium phosphide (InP) at room temperature, 0.95 to 10 um.

    n**2 - 1 = 6.255 + 2.316 w**2/(w**2 - 0.6263**2) + 2.765 w**2/(w**2 - 32.935**2),  w in um.

    Source: G. D. Pettit and W. J. Turner, "Refractive index of InP",
    J. Appl. Phys. 36, 2081 (1965), in the Sellmeier form of the Handbook of
    Optics (2nd ed., vol. 2, 1994). Range: 0.95 to 10 um.
    """)

_RAKIC = ("A. D. Rakic, A. B. Djurisic, J. M. Elazar, M. L. Majewski, Optical properties of metallic "
          "films for vertical-cavity optoelectronic devices, Appl. Opt. 37, 5271-5283 (1998)")
#: The photon energies 0.1 to 6 eV of the Drude-Lorentz fits, as wavelengths in um.
_RAKIC_RANGE = (HC_EV_UM / 6.0, HC_EV_UM / 0.1)

Ag = DrudeLorentz(
    plasma_energy=9.01, drude_strength=0.845, drude_damping=0.048,
    oscillators=[(0.065, 0.816, 3.886), (0.124, 4.481, 0.452), (0.011, 8.185, 0.065),
                 (0.840, 9.083, 0.916), (5.646, 20.29, 2.419)],
    name="Ag", wavelength_range=_RAKIC_RANGE, source=_RAKIC,
    doc="""Silver (Ag): the Drude-Lorentz fit of Rakic et al., complex n + ik, 0.2066 to 12.4 um.

    eps(E) = 1 - f0 Ep**2/(E (E + i G0)) + sum_j f_j Ep**2/(E_j**2 - E**2 - i E G_j),
    E = 1.23984 eV um / w; Ep = 9.01 eV, f0 = 0.845, G0 = 0.048 eV and (f_j, E_j, G_j in eV)
    (0.065, 0.816, 3.886), (0.124, 4.481, 0.452), (0.011, 8.185, 0.065),
    (0.840, 9.083, 0.916), (5.646, 20.29, 2.419).

    Source: A. D. Rakic, A. B. Djurisic, J. M. Elazar and M. L. Majewski,
    "Optical properties of metallic films for vertical-cavity optoelectronic
    devices", Appl. Opt. 37, 5271-5283 (1998), the Lorentz-Drude model.
    Range: photon energies 0.1 to 6 eV, 0.2066 to 12.4 um.
    """)

Au = DrudeLorentz(
    plasma_energy=9.03, drude_strength=0.760, drude_damping=0.053,
    oscillators=[(0.024, 0.415, 0.241), (0.010, 0.830, 0.345), (0.071, 2.969, 0.870),
                 (0.601, 4.304, 2.494), (4.384, 13.32, 2.214)],
    name="Au", wavelength_range=_RAKIC_RANGE, source=_RAKIC,
    doc="""Gold (Au): the Drude-Lorentz fit of Rakic et al., complex n + ik, 0.2066 to 12.4 um.

    eps(E) = 1 - f0 Ep**2/(E (E + i G0)) + sum_j f_j Ep**2/(E_j**2 - E**2 - i E G_j),
    E = 1.23984 eV um / w; Ep = 9.03 eV, f0 = 0.760, G0 = 0.053 eV and (f_j, E_j, G_j in eV)
    (0.024, 0.415, 0.241), (0.010, 0.830, 0.345), (0.071, 2.969, 0.870),
    (0.601, 4.304, 2.494), (4.384, 13.32, 2.214).

    Source: A. D. Rakic, A. B. Djurisic, J. M. Elazar and M. L. Majewski,
    Appl. Opt. 37, 5271-5283 (1998), the Lorentz-Drude model. Range: photon
    energies 0.1 to 6 eV, 0.2066 to 12.4 um.
    """)

# Thermo-optic coefficients where a measurement is published for the
# catalogue's form of the material.
SiO2.thermo_optic = ThermoOptic(
    8.16e-6, 1.55, "293 K",
    "Temperature dependence of the thermo-optic coefficient of SiO2 glass, Sensors 23, 6023 (2023): "
    "Corning 7980 fused silica at 1.55 um and 293 K, from the temperature-dependent Sellmeier fits "
    "of Leviton and Frey's measurements")
Si3N4.thermo_optic = ThermoOptic(
    2.45e-5, 1.55, "room temperature",
    "A. Arbabi and L. L. Goddard, Measurements of the refractive indices and thermo-optic "
    "coefficients of Si3N4 and SiOx using microring resonances, Opt. Lett. 38, 3878-3881 (2013): "
    "LPCVD stoichiometric Si3N4 at 1550 nm, (2.45 +- 0.09) x 10^-5 per K")

#: Every built-in material by its name.
BUILT_IN: Dict[str, Material] = {
    material.name: material
    for material in (SiO2, Si, Si3N4, Al2O3, Al2O3_e, LiNbO3_o, LiNbO3_e, GaAs, InP, Ag, Au)
}


def by_name(name: str) -> Material:
    """The built-in material called ``name`` (as in ``BUILT_IN``; case is ignored).

    >>> by_name("sio2") is SiO2
    True
    """
    if isinstance(name, str):
        for key, material in BUILT_IN.items():
            if key.lower() == name.lower():
                return material
    known = ", ".join(BUILT_IN)
    raise KeyError(f"no built-in material {name!r}; the built-in ones are {known}")


def as_material(value: Union[Material, str, float, complex]) -> Material:
    """A material from what a layer may give in its place: a ``Material``
    itself, the name of a built-in one (``by_name``), or a number (a
    ``Constant`` index, real or complex).

    >>> as_material("Si") is Si, as_material(1.444).n(1.55)
    (True, 1.444)
    """
    if isinstance(value, Material):
        return value
    if isinstance(value, str):
        return by_name(value)
    if isinstance(value, bool) or not isinstance(value, (int, float, complex)):
        raise TypeError(f"a material must be a Material, the name of a built-in one or a number, "
                        f"not {type(value).__name__}")
    return Constant(value, name=repr(value))
