"""Refractive indices that depend on the wavelength: dispersion models, published
materials and the files of the public refractive-index database.

A material gives n at a vacuum wavelength, in micrometres unless the call
says ``unit="nm"`` (or another name from ``LENGTH_UNITS``, or the unit's
length in micrometres), and dn/dwavelength per that unit. Both take a number
(and give a float) or an array (and give a float64 array of its shape); a
lossy material (a metal, a table with k) gives complex n + ik instead, with
k >= 0 for absorption.

- Models: ``Sellmeier`` (with a constant and an infrared term; resonances as
  squares or as wavelengths), ``Cauchy``, ``DrudeLorentz`` (metals, complex),
  ``Tabulated`` (n, or n and k, interpolated), ``DatabaseFormula`` (the nine
  formulas of the database's files), ``Constant`` and ``Combined`` (n of one
  model, k of another).
- Built-in materials with published coefficients: ``SiO2``, ``Si``,
  ``Si3N4``, ``Al2O3`` (and ``Al2O3_e``), ``LiNbO3_o``, ``LiNbO3_e``,
  ``GaAs``, ``GaAs_Skauli``, ``InP``, ``TiO2_o``, ``TiO2_e``, ``AlN_o``,
  ``AlN_e``, ``CaF2``, ``MgF2_o``, ``MgF2_e``, ``ZnS`` and the metals ``Ag``,
  ``Au``, ``Al``, ``Cu``, ``Cr``, ``Ti``; each one's docstring gives its
  formula, source and range, ``catalogue()`` lists them with model, range
  and source, ``BUILT_IN`` holds them by name and ``by_name`` finds one;
  ``as_material`` turns a material, a built-in's name or a number into a material.
- ``load_database_file``: a material from a database YAML file kept locally
  (needs PyYAML, ``pip install 'ondulo[materials]'``).

A wavelength outside a model's range gives a ``WavelengthRangeWarning`` (a
``UserWarning`` naming the material and its range); the formula is evaluated
there all the same. ``docs/materials.md`` describes all of it and how to add
a material.

>>> from ondulo_tools.materials import SiO2, Si, Au
>>> round(SiO2.n(1.55), 6), round(Si.n(1550, unit="nm"), 5)
(1.444024, 3.47641)
>>> import numpy as np
>>> SiO2.n(np.array([1.3, 1.55])).round(6).tolist()
[1.446918, 1.444024]
>>> round(SiO2.group_index(1.55), 5)
1.4626
>>> n = Au.n(1.55)
>>> round(n.real, 3), round(n.imag, 3)
(0.575, 9.664)
"""
from __future__ import annotations

from .database_formulas import DatabaseFormula
from .dispersion_models import Cauchy, Combined, Constant, DrudeLorentz, Sellmeier, Tabulated
from .material_base import (HC_EV_UM, LENGTH_UNITS, Material, ThermoOptic, WavelengthRangeWarning,
                            unit_length)
from .material_catalogue import (
    Ag,
    Al,
    Al2O3,
    Al2O3_e,
    AlN_e,
    AlN_o,
    Au,
    BUILT_IN,
    CaF2,
    Catalogue,
    CatalogueEntry,
    Cr,
    Cu,
    GaAs,
    GaAs_Skauli,
    InP,
    LiNbO3_e,
    LiNbO3_o,
    MgF2_e,
    MgF2_o,
    Si,
    Si3N4,
    SiO2,
    Ti,
    TiO2_e,
    TiO2_o,
    ZnS,
    as_material,
    by_name,
    catalogue,
)
from .material_database import load_database_file

__all__ = [
    "Material",
    "ThermoOptic",
    "WavelengthRangeWarning",
    "LENGTH_UNITS",
    "HC_EV_UM",
    "unit_length",
    "Sellmeier",
    "Cauchy",
    "DrudeLorentz",
    "Tabulated",
    "DatabaseFormula",
    "Constant",
    "Combined",
    "BUILT_IN",
    "Catalogue",
    "CatalogueEntry",
    "catalogue",
    "by_name",
    "as_material",
    "load_database_file",
    "SiO2",
    "Si",
    "Si3N4",
    "Al2O3",
    "Al2O3_e",
    "LiNbO3_o",
    "LiNbO3_e",
    "GaAs",
    "GaAs_Skauli",
    "InP",
    "TiO2_o",
    "TiO2_e",
    "AlN_o",
    "AlN_e",
    "CaF2",
    "MgF2_o",
    "MgF2_e",
    "ZnS",
    "Ag",
    "Au",
    "Al",
    "Cu",
    "Cr",
    "Ti",
]
