"""How the functions of ondulo_tools take the frequency: ``omega`` or ``wavelength``.

``omega`` is the free-space wave number k0 = 2*pi/wavelength, in the
reciprocal of the length unit of the thicknesses; ``wavelength`` is in that
length unit. A function takes exactly one of them.
"""
from __future__ import annotations

import math
from typing import Optional, SupportsFloat


#: The kinds of NumPy types that float() would take, but not as a real number:
#: complex (cut to its real part with a warning), text (parsed), dates, records.
_NOT_REAL_KINDS = ("c", "U", "S", "M", "m", "V")


def _real(name: str, value: object) -> float:
    """``value`` as a float, read once; a TypeError that names the argument,
    also for a NumPy complex number (whatever its imaginary part) or text."""
    kind = getattr(getattr(value, "dtype", None), "kind", None)
    if isinstance(value, (str, bytes, complex)) or kind in _NOT_REAL_KINDS:
        raise TypeError(f"argument '{name}': must be real number, not {type(value).__name__}")
    try:
        return float(value)  # type: ignore[arg-type]
    except TypeError:
        raise TypeError(
            f"argument '{name}': must be real number, not {type(value).__name__}"
        ) from None


def _positive(name: str, value: float) -> float:
    if not (value > 0.0 and math.isfinite(value)):
        raise ValueError(f"argument '{name}' must be positive and finite, not {value!r}")
    return value


def wave_number(
    function: str,
    omega: Optional[SupportsFloat],
    wavelength: Optional[SupportsFloat],
    *,
    check_omega: bool = True,
) -> float:
    """The free-space wave number that a call of ``function`` asks for.

    Exactly one of ``omega`` and ``wavelength`` must be given (not None);
    each is converted with ``float`` once. A wavelength must be positive and
    finite and gives ``2 * math.pi / wavelength``. An ``omega`` must be
    positive and finite too, unless ``check_omega`` is false (for the
    functions that mirror ``MultiLayer.neff``, which takes any ``omega``).

    Raises:
        ValueError: neither or both given, or a value that is zero,
            negative or not finite; the message names the argument.
        TypeError: a value that is not a real number.
    """
    if omega is None and wavelength is None:
        raise ValueError(f"{function}() needs omega or wavelength")
    if omega is not None and wavelength is not None:
        raise ValueError(f"{function}() takes omega or wavelength, not both")
    if wavelength is not None:
        return 2 * math.pi / _positive("wavelength", _real("wavelength", wavelength))
    value = _real("omega", omega)
    return _positive("omega", value) if check_omega else value
