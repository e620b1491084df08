"""The thermo-optic coefficients of a mode's layers, for ``dneff_dT``."""
from __future__ import annotations

import math
from typing import Any, Optional, Tuple

from .stack import Stack


def layer_coefficients(material_stack: Optional[Stack], count: int, dn_dT: Any) -> Tuple[float, ...]:
    """dn/dT of every layer: the given ones (one finite real number per
    layer), else the materials' published ones (ValueError for a material
    without one), 0 for an index given as a number or a stack of numbers."""
    if dn_dT is None:
        if material_stack is None:
            return (0.0,) * count
        return material_stack._thermo_optic_coefficients()
    if isinstance(dn_dT, (str, bytes)):
        raise TypeError("argument 'dn_dT': must be a sequence of real numbers, not str")
    try:
        coefficients = tuple(float(value) for value in dn_dT)
    except (TypeError, ValueError):
        raise TypeError("argument 'dn_dT': must be a sequence of real numbers") from None
    if len(coefficients) != count:
        raise ValueError(f"argument 'dn_dT' needs one value per layer, {count}, not {len(coefficients)}")
    if not all(math.isfinite(value) for value in coefficients):
        raise ValueError("argument 'dn_dT' must hold finite values")
    return coefficients
