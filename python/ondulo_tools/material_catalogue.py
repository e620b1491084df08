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
| GaAs_Skauli | Sellmeier, 3 terms and a constant, 22 C | Skauli et al., J. Appl. Phys. 94, 6447 (2003) | 0.97 to 17 |
| TiO2_o | n**2 = A + B/(w**2 - C) (rutile, ordinary ray) | DeVore, J. Opt. Soc. Am. 41, 416 (1951) | 0.43 to 1.53 |
| TiO2_e | the same, extraordinary ray | DeVore (1951) | 0.43 to 1.53 |
| AlN_o | Sellmeier, 2 terms and a constant (ordinary ray) | Pastrnak and Roskovcova, Phys. Stat. Sol. 14, K5 (1966) | 0.22 to 5 |
| AlN_e | the same, extraordinary ray | Pastrnak and Roskovcova (1966) | 0.22 to 5 |
| CaF2 | Sellmeier, 3 terms, 24 C | Malitson, Appl. Opt. 2, 1103 (1963) | 0.23 to 9.7 |
| MgF2_o | Sellmeier, 3 terms (ordinary ray), 19 C | Dodge, Appl. Opt. 23, 1980 (1984) | 0.2 to 7 |
| MgF2_e | the same, extraordinary ray | Dodge (1984) | 0.2 to 7 |
| ZnS | n**2 = e + A/(w**2 - w1**2) + B/(w**2 - w2**2), 20 C | Klein, Appl. Opt. 25, 1873 (1986), on Debenham's data (1984) | 0.405 to 13 |
| Al | Drude-Lorentz, 4 oscillators | Rakic et al. (1998) | 0.06199 to 248 |
| Cu | Drude-Lorentz, 4 oscillators | Rakic et al. (1998) | 0.2066 to 12.4 |
| Cr | Drude-Lorentz, 4 oscillators | Rakic et al. (1998) | 0.248 to 61.99 |
| Ti | Drude-Lorentz, 4 oscillators | Rakic et al. (1998) | 0.248 to 31 |

Every wavelength is a vacuum wavelength in um; the dielectrics are lossless
(real n) and the metals complex (n + ik). The ranges of Al, Cr and Ti are
the spans over which the refractiveindex.info database tabulates those fits.
``catalogue()`` lists them all.

Thermo-optic coefficients (``Material.thermo_optic``), where a measurement of
the same form of the material is published:

| name | dn/dT (1/K) | at | source |
|---|---|---|---|
| SiO2 | 8.16e-6 | 1.55 um, 293 K | Sensors 23, 6023 (2023), Corning 7980, from Leviton and Frey's data |
| Si3N4 | 2.45e-5 | 1550 nm, room temperature | Arbabi and Goddard, Opt. Lett. 38, 3878 (2013), LPCVD |
"""
from __future__ import annotations

import re
from typing import Dict, List, NamedTuple, Tuple, Union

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

_DEVORE = ("J. R. DeVore, Refractive indices of rutile and sphalerite, J. Opt. Soc. Am. 41, 416-419 (1951)")

TiO2_o = DatabaseFormula(
    4, [5.913, 0.2441, 0.0, 0.0803, 1.0],
    name="TiO2_o", wavelength_range=(0.43, 1.53), source=_DEVORE,
    doc="""Rutile (crystalline TiO2), ordinary ray, room temperature, 0.43 to 1.53 um.

    n_o**2 = 5.913 + 0.2441/(w**2 - 0.0803),  w in um.

    Source: J. R. DeVore, "Refractive indices of rutile and sphalerite",
    J. Opt. Soc. Am. 41, 416-419 (1951). Range: 0.43 to 1.53 um. Deposited
    titania films (amorphous, anatase) have a lower index; load a measured
    table for those.
    """)

TiO2_e = DatabaseFormula(
    4, [7.197, 0.3322, 0.0, 0.0843, 1.0],
    name="TiO2_e", wavelength_range=(0.43, 1.53), source=_DEVORE,
    doc="""Rutile (crystalline TiO2), extraordinary ray, room temperature, 0.43 to 1.53 um.

    n_e**2 = 7.197 + 0.3322/(w**2 - 0.0843),  w in um.

    Source: J. R. DeVore, J. Opt. Soc. Am. 41, 416-419 (1951). Range: 0.43
    to 1.53 um.
    """)

_PASTRNAK = ("J. Pastrnak and L. Roskovcova, Refraction index measurements on AlN single crystals, "
             "Phys. Stat. Sol. 14, K5-K8 (1966)")

AlN_o = Sellmeier.from_resonances(
    [1.3786, 3.861], [0.1715, 15.03], A=3.1399,
    name="AlN_o", wavelength_range=(0.22, 5.0), source=_PASTRNAK,
    doc="""Aluminium nitride (wurtzite AlN crystal), ordinary ray, 0.22 to 5 um.

    n_o**2 - 1 = 2.1399 + 1.3786 w**2/(w**2 - 0.1715**2) + 3.861 w**2/(w**2 - 15.03**2),  w in um.

    Source: J. Pastrnak and L. Roskovcova, "Refraction index measurements on
    AlN single crystals", Phys. Stat. Sol. 14, K5-K8 (1966). Range: 0.22 to
    5 um. Sputtered films differ; load a measured table for those.
    """)

AlN_e = Sellmeier.from_resonances(
    [1.6173, 4.139], [0.1746, 15.03], A=3.0729,
    name="AlN_e", wavelength_range=(0.22, 5.0), source=_PASTRNAK,
    doc="""Aluminium nitride (wurtzite AlN crystal), extraordinary ray, 0.22 to 5 um.

    n_e**2 - 1 = 2.0729 + 1.6173 w**2/(w**2 - 0.1746**2) + 4.139 w**2/(w**2 - 15.03**2),  w in um.

    Source: J. Pastrnak and L. Roskovcova, Phys. Stat. Sol. 14, K5-K8
    (1966). Range: 0.22 to 5 um.
    """)

GaAs_Skauli = Sellmeier.from_resonances(
    [27.83972 * 0.4431307**2, 0.031764 * 0.8746453**2, 0.00143636 * 36.9166**2],
    [0.4431307, 0.8746453, 36.9166], A=5.372514,
    name="GaAs_Skauli", wavelength_range=(0.97, 17.0),
    source="T. Skauli, P. S. Kuo, K. L. Vodopyanov, T. J. Pinguet, O. Levi, L. A. Eyres, J. S. Harris, "
           "M. M. Fejer, B. Gerard, L. Becouarn, E. Lallier, Improved dispersion relations for GaAs and "
           "applications to nonlinear optics, J. Appl. Phys. 94, 6447-6455 (2003)",
    doc="""Gallium arsenide (GaAs) at 22 C across the near and mid infrared, 0.97 to 17 um.

    n**2 = 5.372514 + G1 w**2/(w**2 - w1**2) + G2 w**2/(w**2 - w2**2) + G3 w**2/(w**2 - w3**2),
    w1 = 0.4431307, w2 = 0.8746453, w3 = 36.9166 um; G1 = 27.83972 w1**2, G2 = 0.031764 w2**2,
    G3 = 0.00143636 w3**2,  w in um.

    Source: T. Skauli et al., "Improved dispersion relations for GaAs and
    applications to nonlinear optics", J. Appl. Phys. 94, 6447-6455 (2003),
    the fit at 22 C (the paper also gives its temperature dependence).
    Range: 0.97 to 17 um. ``GaAs`` is the mid-infrared fit of Perner et al.
    (2.0 to 7.1 um).
    """)

CaF2 = Sellmeier.from_resonances(
    [0.5675888, 0.4710914, 3.8484723], [0.050263605, 0.1003909, 34.649040],
    name="CaF2", wavelength_range=(0.23, 9.7),
    source="I. H. Malitson, A redetermination of some optical properties of calcium fluoride, "
           "Appl. Opt. 2, 1103-1107 (1963)",
    doc="""Calcium fluoride (CaF2 crystal) at 24 C, 0.23 to 9.7 um.

    n**2 - 1 = 0.5675888 w**2/(w**2 - 0.050263605**2) + 0.4710914 w**2/(w**2 - 0.1003909**2)
               + 3.8484723 w**2/(w**2 - 34.649040**2),  w in um.

    Source: I. H. Malitson, "A redetermination of some optical properties of
    calcium fluoride", Appl. Opt. 2, 1103-1107 (1963). Range: 0.23 to 9.7 um.
    """)

_DODGE = "M. J. Dodge, Refractive properties of magnesium fluoride, Appl. Opt. 23, 1980-1985 (1984)"

MgF2_o = Sellmeier.from_resonances(
    [0.48755108, 0.39875031, 2.3120353], [0.04338408, 0.09461442, 23.793604],
    name="MgF2_o", wavelength_range=(0.2, 7.0), source=_DODGE,
    doc="""Magnesium fluoride (MgF2 crystal), ordinary ray, 19 C, 0.2 to 7 um.

    n_o**2 - 1 = 0.48755108 w**2/(w**2 - 0.04338408**2) + 0.39875031 w**2/(w**2 - 0.09461442**2)
                 + 2.3120353 w**2/(w**2 - 23.793604**2),  w in um.

    Source: M. J. Dodge, "Refractive properties of magnesium fluoride",
    Appl. Opt. 23, 1980-1985 (1984). Range: 0.2 to 7 um.
    """)

MgF2_e = Sellmeier.from_resonances(
    [0.41344023, 0.50497499, 2.4904862], [0.03684262, 0.09076162, 23.771995],
    name="MgF2_e", wavelength_range=(0.2, 7.0), source=_DODGE,
    doc="""Magnesium fluoride (MgF2 crystal), extraordinary ray, 19 C, 0.2 to 7 um.

    n_e**2 - 1 = 0.41344023 w**2/(w**2 - 0.03684262**2) + 0.50497499 w**2/(w**2 - 0.09076162**2)
                 + 2.4904862 w**2/(w**2 - 23.771995**2),  w in um.

    Source: M. J. Dodge, Appl. Opt. 23, 1980-1985 (1984). Range: 0.2 to 7 um.
    """)

ZnS = DatabaseFormula(
    4, [8.393, 0.14383, 0.0, 0.2421, 2.0, 4430.99, 0.0, 36.71, 2.0],
    name="ZnS", wavelength_range=(0.405, 13.0),
    source="C. A. Klein, Room-temperature dispersion equations for cubic zinc sulfide, "
           "Appl. Opt. 25, 1873-1875 (1986), fitted to M. Debenham, Refractive indices of zinc sulfide "
           "in the 0.405-13-um wavelength range, Appl. Opt. 23, 2238-2239 (1984)",
    doc="""Cubic zinc sulfide (ZnS) at 20 C, 0.405 to 13 um.

    n**2 = 8.393 + 0.14383/(w**2 - 0.2421**2) + 4430.99/(w**2 - 36.71**2),  w in um.

    Source: C. A. Klein, "Room-temperature dispersion equations for cubic
    zinc sulfide", Appl. Opt. 25, 1873-1875 (1986), a modified Sellmeier
    form fitted to the measurements of M. Debenham, Appl. Opt. 23, 2238-2239
    (1984). Range: 0.405 to 13 um.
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

Al = DrudeLorentz(
    plasma_energy=14.98, drude_strength=0.523, drude_damping=0.047,
    oscillators=[(0.227, 0.162, 0.333), (0.050, 1.544, 0.312), (0.166, 1.808, 1.351),
                 (0.030, 3.473, 3.382)],
    name="Al", wavelength_range=(HC_EV_UM / 20.0, HC_EV_UM / 0.005), source=_RAKIC,
    doc="""Aluminium (Al): the Drude-Lorentz fit of Rakic et al., complex n + ik, 0.06199 to 248 um.

    eps(E) = 1 - f0 Ep**2/(E (E + i G0)) + sum_j f_j Ep**2/(E_j**2 - E**2 - i E G_j),
    E = 1.23984 eV um / w; Ep = 14.98 eV, f0 = 0.523, G0 = 0.047 eV and (f_j, E_j, G_j in eV)
    (0.227, 0.162, 0.333), (0.050, 1.544, 0.312), (0.166, 1.808, 1.351), (0.030, 3.473, 3.382).

    Source: A. D. Rakic, A. B. Djurisic, J. M. Elazar and M. L. Majewski,
    Appl. Opt. 37, 5271-5283 (1998), the Lorentz-Drude model. Range: photon
    energies 0.005 to 20 eV, 0.06199 to 248 um (the span over which the
    refractiveindex.info database tabulates this fit).
    """)

Cu = DrudeLorentz(
    plasma_energy=10.83, drude_strength=0.575, drude_damping=0.030,
    oscillators=[(0.061, 0.291, 0.378), (0.104, 2.957, 1.056), (0.723, 5.300, 3.213),
                 (0.638, 11.18, 4.305)],
    name="Cu", wavelength_range=_RAKIC_RANGE, source=_RAKIC,
    doc="""Copper (Cu): the Drude-Lorentz fit of Rakic et al., complex n + ik, 0.2066 to 12.4 um.

    eps(E) = 1 - f0 Ep**2/(E (E + i G0)) + sum_j f_j Ep**2/(E_j**2 - E**2 - i E G_j),
    E = 1.23984 eV um / w; Ep = 10.83 eV, f0 = 0.575, G0 = 0.030 eV and (f_j, E_j, G_j in eV)
    (0.061, 0.291, 0.378), (0.104, 2.957, 1.056), (0.723, 5.300, 3.213), (0.638, 11.18, 4.305).

    Source: A. D. Rakic, A. B. Djurisic, J. M. Elazar and M. L. Majewski,
    Appl. Opt. 37, 5271-5283 (1998), the Lorentz-Drude model. Range: photon
    energies 0.1 to 6 eV, 0.2066 to 12.4 um.
    """)

Cr = DrudeLorentz(
    plasma_energy=10.75, drude_strength=0.168, drude_damping=0.047,
    oscillators=[(0.151, 0.121, 3.175), (0.150, 0.543, 1.305), (1.149, 1.970, 2.676),
                 (0.825, 8.775, 1.335)],
    name="Cr", wavelength_range=(HC_EV_UM / 5.0, HC_EV_UM / 0.02), source=_RAKIC,
    doc="""Chromium (Cr): the Drude-Lorentz fit of Rakic et al., complex n + ik, 0.248 to 61.99 um.

    eps(E) = 1 - f0 Ep**2/(E (E + i G0)) + sum_j f_j Ep**2/(E_j**2 - E**2 - i E G_j),
    E = 1.23984 eV um / w; Ep = 10.75 eV, f0 = 0.168, G0 = 0.047 eV and (f_j, E_j, G_j in eV)
    (0.151, 0.121, 3.175), (0.150, 0.543, 1.305), (1.149, 1.970, 2.676), (0.825, 8.775, 1.335).

    Source: A. D. Rakic, A. B. Djurisic, J. M. Elazar and M. L. Majewski,
    Appl. Opt. 37, 5271-5283 (1998), the Lorentz-Drude model. Range: photon
    energies 0.02 to 5 eV, 0.248 to 61.99 um (the span over which the
    refractiveindex.info database tabulates this fit).
    """)

Ti = DrudeLorentz(
    plasma_energy=7.29, drude_strength=0.148, drude_damping=0.082,
    oscillators=[(0.899, 0.777, 2.276), (0.393, 1.545, 2.518), (0.187, 2.509, 1.663),
                 (0.001, 19.43, 1.762)],
    name="Ti", wavelength_range=(HC_EV_UM / 5.0, HC_EV_UM / 0.04), source=_RAKIC,
    doc="""Titanium (Ti): the Drude-Lorentz fit of Rakic et al., complex n + ik, 0.248 to 31 um.

    eps(E) = 1 - f0 Ep**2/(E (E + i G0)) + sum_j f_j Ep**2/(E_j**2 - E**2 - i E G_j),
    E = 1.23984 eV um / w; Ep = 7.29 eV, f0 = 0.148, G0 = 0.082 eV and (f_j, E_j, G_j in eV)
    (0.899, 0.777, 2.276), (0.393, 1.545, 2.518), (0.187, 2.509, 1.663), (0.001, 19.43, 1.762).

    Source: A. D. Rakic, A. B. Djurisic, J. M. Elazar and M. L. Majewski,
    Appl. Opt. 37, 5271-5283 (1998), the Lorentz-Drude model. Range: photon
    energies 0.04 to 5 eV, 0.248 to 31 um (the span over which the
    refractiveindex.info database tabulates this fit).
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
    for material in (SiO2, Si, Si3N4, Al2O3, Al2O3_e, LiNbO3_o, LiNbO3_e, GaAs, GaAs_Skauli, InP,
                     TiO2_o, TiO2_e, AlN_o, AlN_e, CaF2, MgF2_o, MgF2_e, ZnS, Ag, Au, Al, Cu, Cr, Ti)
}


class CatalogueEntry(NamedTuple):
    """One built-in material as ``catalogue()`` lists it.

    Attributes:
        name: its name in ``BUILT_IN`` (``by_name`` finds it).
        model: the form of its formula, e.g. "Sellmeier, 3 terms".
        wavelength_range: (shortest, longest) vacuum wavelength in um over
            which its source fitted or measured it.
        source: the publication its coefficients come from.
        lossy: True for a complex index n + ik (the metals).
        material: the ``Material`` itself.
    """

    name: str
    model: str
    wavelength_range: Tuple[float, float]
    source: str
    lossy: bool
    material: Material


def _model_name(material: Material) -> str:
    if isinstance(material, DrudeLorentz):
        return f"Drude-Lorentz, {len(material.oscillators)} oscillators"
    if isinstance(material, Sellmeier):
        text = f"Sellmeier, {len(material.B)} term{'s' if len(material.B) != 1 else ''}"
        return text + (" and a constant" if material.A != 1.0 else "")
    if isinstance(material, DatabaseFormula):
        return f"database formula {material.formula}"
    return type(material).__name__


class Catalogue(List[CatalogueEntry]):
    """The list ``catalogue()`` returns: ``CatalogueEntry`` records, shown as
    a table of name, model, range and the first author and year of the
    source."""

    def __repr__(self) -> str:
        rows = [("name", "model", "range (um)", "source")]
        for entry in self:
            low, high = entry.wavelength_range
            author = entry.source.split(",")[0].split(" and ")[0].split()[-1]
            year = re.search(r"\((\d{4})\)", entry.source)
            rows.append((entry.name, entry.model, f"{low:.4g} to {high:.4g}", f"{author} ({year.group(1) if year else '?'})"))
        widths = [max(len(row[i]) for row in rows) for i in range(3)]
        return "\n".join("  ".join(cell.ljust(width) for cell, width in zip(row[:3], widths)) + "  " + row[3]
                         for row in rows)


def catalogue() -> Catalogue:
    """Every built-in material with its model, wavelength range and source,
    in the order of ``BUILT_IN``: a list of ``CatalogueEntry`` named tuples
    (``entry.name``, ``entry.model``, ``entry.wavelength_range``,
    ``entry.source``, ``entry.lossy``, ``entry.material``) whose repr is a
    table.

    >>> entry = catalogue()[0]
    >>> entry.name, entry.model, entry.wavelength_range
    ('SiO2', 'Sellmeier, 3 terms', (0.21, 3.71))
    >>> [entry.name for entry in catalogue() if entry.lossy]
    ['Ag', 'Au', 'Al', 'Cu', 'Cr', 'Ti']
    """
    entries = Catalogue()
    for name, material in BUILT_IN.items():
        low, high = material.wavelength_range
        entries.append(CatalogueEntry(name, _model_name(material), (float(low), float(high)), material.source,
                                      bool(material.lossy), material))
    return entries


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
