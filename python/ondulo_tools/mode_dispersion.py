"""The dispersion of a guided mode to third order: ``Dispersion``.

beta_n = d^n beta/d omega^n (omega the angular frequency), in the
conventions of Agrawal's Nonlinear Fiber Optics: beta_1 = 1/v_g, beta_2 the
group-velocity dispersion, beta_3 the third-order dispersion, and the
dispersion parameter D = -(2*pi*c/lambda^2) * beta_2. The native module
gives d^k beta/d k0^k (k0 = 2*pi/lambda, in the stack's length unit) from the
dispersion relation differentiated exactly; this module turns them into
those quantities in the units of the field.
"""
from __future__ import annotations

import math
from typing import Any, NamedTuple, Optional, Sequence, Tuple

from .material_base import Unit, unit_length

#: The speed of light in vacuum, m/s (exact in SI).
SPEED_OF_LIGHT = 299792458.0


class Dispersion(NamedTuple):
    """The dispersion of one mode at its wavelength (floats).

    Attributes:
        wavelength: the vacuum wavelength, in the length unit of the stack.
        group_index: c/v_g = c * beta_1 (a pure number).
        beta1: d(beta)/d(omega) = 1/v_g, in ps/mm.
        beta2: d^2(beta)/d(omega)^2, the group-velocity dispersion, in ps^2/km
            (negative: anomalous dispersion).
        beta3: d^3(beta)/d(omega)^3, the third-order dispersion, in ps^3/km.
        D: the dispersion parameter -(2*pi*c/wavelength^2) * beta2, in
            ps/(nm km) (positive: anomalous).
    """

    wavelength: float
    group_index: float
    beta1: float
    beta2: float
    beta3: float
    D: float


def dispersion_from_derivatives(first: float, second: float, third: float, wavelength: float,
                                unit: Unit) -> Dispersion:
    """The ``Dispersion`` of d^k beta/d k0^k (k = 1, 2, 3), with beta and k0
    per ``unit`` and the wavelength in it.

    beta per metre is beta/L and omega = c*k0/L for the unit's length L in
    metres, so d^n beta/d omega^n = L^(n-1) * d^n beta/d k0^n / c^n (s^n/m).
    """
    length = unit_length(unit) * 1e-6
    c = SPEED_OF_LIGHT
    beta1 = first / c                                  # s/m
    beta2 = length * second / (c * c)                  # s^2/m
    beta3 = length * length * third / (c * c * c)      # s^3/m
    wavelength_m = wavelength * length
    D = -2.0 * math.pi * c / (wavelength_m * wavelength_m) * beta2   # s/m^2
    return Dispersion(wavelength, first, beta1 * 1e9, beta2 * 1e27, beta3 * 1e39, D * 1e6)


def derivative_rows(dn_dlambda: Any, count: int) -> Tuple[float, ...]:
    """Given wavelength derivatives, one (dn, d2n, d3n) triple per layer, as
    the flat tuple of 3 * count floats the native function reads."""
    if isinstance(dn_dlambda, (str, bytes)):
        raise TypeError("argument 'dn_dlambda': must be a sequence of (dn, d2n, d3n) triples, not str")
    flat = []
    try:
        rows = list(dn_dlambda)
    except TypeError:
        raise TypeError("argument 'dn_dlambda': must be a sequence of (dn, d2n, d3n) triples") from None
    if len(rows) != count:
        raise ValueError(f"argument 'dn_dlambda' needs one triple per layer, {count}, not {len(rows)}")
    for number, row in enumerate(rows):
        try:
            values = [float(value) for value in row]
        except (TypeError, ValueError):
            raise TypeError(f"argument 'dn_dlambda': entry {number} must be three real numbers "
                            f"(dn, d2n, d3n)") from None
        if len(values) != 3:
            raise ValueError(f"argument 'dn_dlambda': entry {number} must hold three values "
                             f"(dn, d2n, d3n), not {len(values)}")
        if not all(math.isfinite(value) for value in values):
            raise ValueError(f"argument 'dn_dlambda': entry {number} must hold finite values")
        flat.extend(values)
    return tuple(flat)


def default_rows(first: Sequence[float], higher: Optional[Sequence[Sequence[float]]],
                 count: int) -> Tuple[float, ...]:
    """The flat derivatives: each layer's own dn/dwavelength (``first``) and
    the materials' second and third derivatives (``higher``; 0 without)."""
    flat = []
    for j in range(count):
        flat.append(float(first[j]))
        flat.extend((0.0, 0.0) if higher is None else (float(higher[j][1]), float(higher[j][2])))
    return tuple(flat)
