"""The dispersion of a guided mode to third order: ``Dispersion`` and, for a
mode of a lossy stack, ``ComplexDispersion``.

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
from typing import Any, Callable, NamedTuple, Optional, Sequence, Tuple, TypeVar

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


class ComplexDispersion(NamedTuple):
    """The dispersion of a guided mode of a lossy stack: beta is complex, so
    are its derivatives. The real parts are the quantities of ``Dispersion``;
    the imaginary parts are the frequency derivatives of the attenuation
    (Im beta is the field's decay per length).

    Attributes:
        wavelength: the vacuum wavelength, in the length unit of the stack.
        group_index: Re(c * beta_1), ``ComplexMode.group_index`` (a float).
        beta1: d(beta)/d(omega), in ps/mm (complex).
        beta2: d^2(beta)/d(omega)^2, in ps^2/km (complex).
        beta3: d^3(beta)/d(omega)^3, in ps^3/km (complex).
        D: -(2*pi*c/wavelength^2) * beta2, in ps/(nm km) (complex).
    """

    wavelength: float
    group_index: float
    beta1: complex
    beta2: complex
    beta3: complex
    D: complex


def _scaled(first: Any, second: Any, third: Any, wavelength: float,
            unit: Unit) -> Tuple[Any, Any, Any, Any]:
    """beta_1 in ps/mm, beta_2 in ps^2/km, beta_3 in ps^3/km and D in
    ps/(nm km) from d^k beta/d k0^k per ``unit``."""
    length = unit_length(unit) * 1e-6
    c = SPEED_OF_LIGHT
    beta1 = first / c                                  # s/m
    beta2 = length * second / (c * c)                  # s^2/m
    beta3 = length * length * third / (c * c * c)      # s^3/m
    wavelength_m = wavelength * length
    D = -2.0 * math.pi * c / (wavelength_m * wavelength_m) * beta2   # s/m^2
    return beta1 * 1e9, beta2 * 1e27, beta3 * 1e39, D * 1e6


def complex_dispersion_from_derivatives(first: complex, second: complex, third: complex,
                                        wavelength: float, unit: Unit) -> ComplexDispersion:
    """The ``ComplexDispersion`` of complex d^k beta/d k0^k (k = 1, 2, 3)."""
    beta1, beta2, beta3, D = _scaled(complex(first), complex(second), complex(third), wavelength, unit)
    return ComplexDispersion(wavelength, complex(first).real, beta1, beta2, beta3, D)


def dispersion_from_derivatives(first: float, second: float, third: float, wavelength: float,
                                unit: Unit) -> Dispersion:
    """The ``Dispersion`` of d^k beta/d k0^k (k = 1, 2, 3), with beta and k0
    per ``unit`` and the wavelength in it.

    beta per metre is beta/L and omega = c*k0/L for the unit's length L in
    metres, so d^n beta/d omega^n = L^(n-1) * d^n beta/d k0^n / c^n (s^n/m).
    """
    beta1, beta2, beta3, D = _scaled(first, second, third, wavelength, unit)
    return Dispersion(wavelength, first, beta1, beta2, beta3, D)


def chosen_unit(own: Optional[Unit], unit: Optional[Unit]) -> Unit:
    """The length unit of a mode's dispersion: ``unit`` if given (which must
    be the stack's own ``own`` when it has one), else ``own``, else um."""
    if unit is None:
        return "um" if own is None else own
    if own is not None and unit_length(unit) != unit_length(own):
        raise ValueError(f"argument 'unit': the mode's stack is in {own!r}, not {unit!r}")
    unit_length(unit)
    return unit


Number = TypeVar("Number", float, complex)


def derivative_rows(dn_dlambda: Any, count: int,
                    convert: Callable[[Any], Number] = float) -> Tuple[Number, ...]:
    """Given wavelength derivatives, one (dn, d2n, d3n) triple per layer, as
    the flat tuple of 3 * count numbers (``convert``: float, or complex for
    a lossy stack) the native function reads."""
    if isinstance(dn_dlambda, (str, bytes)):
        raise TypeError("argument 'dn_dlambda': must be a sequence of (dn, d2n, d3n) triples, not str")
    flat: list[Number] = []
    try:
        rows = list(dn_dlambda)
    except TypeError:
        raise TypeError("argument 'dn_dlambda': must be a sequence of (dn, d2n, d3n) triples") from None
    if len(rows) != count:
        raise ValueError(f"argument 'dn_dlambda' needs one triple per layer, {count}, not {len(rows)}")
    for number, row in enumerate(rows):
        try:
            values = [convert(value) for value in row]
        except (TypeError, ValueError):
            kind = "real" if convert is float else "complex"
            raise TypeError(f"argument 'dn_dlambda': entry {number} must be three {kind} numbers "
                            f"(dn, d2n, d3n)") from None
        if len(values) != 3:
            raise ValueError(f"argument 'dn_dlambda': entry {number} must hold three values "
                             f"(dn, d2n, d3n), not {len(values)}")
        if not all(math.isfinite(abs(value)) for value in values):
            raise ValueError(f"argument 'dn_dlambda': entry {number} must hold finite values")
        flat.extend(values)
    return tuple(flat)


def default_rows(first: Sequence[Any], higher: Optional[Sequence[Sequence[Any]]], count: int,
                 convert: Callable[[Any], Number] = float) -> Tuple[Number, ...]:
    """The flat derivatives: each layer's own dn/dwavelength (``first``) and
    the materials' second and third derivatives (``higher``; 0 without)."""
    flat: list[Number] = []
    for j in range(count):
        flat.append(convert(first[j]))
        if higher is None:
            flat.extend((convert(0.0), convert(0.0)))
        else:
            flat.extend((convert(higher[j][1]), convert(higher[j][2])))
    return tuple(flat)
