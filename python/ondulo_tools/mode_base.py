"""What every mode object knows of where it lives: its stack, its frequency
and its polarization (``Mode`` and ``ComplexMode`` both build on it)."""
from __future__ import annotations

import math
from typing import Any, Callable, Optional, Tuple

from ondulo import Polarization

from . import _native
from .arrays import FieldArrays
from .sequences import items_of
from .stack import Stack, as_stack


def mode_polarization(polarization: Any) -> Polarization:
    """``Polarization.TE`` or ``TM`` from a member or its number, 0 or 1."""
    if isinstance(polarization, Polarization):
        return Polarization.TM if int(polarization) == 1 else Polarization.TE
    if isinstance(polarization, int) and not isinstance(polarization, bool) and polarization in (0, 1):
        return Polarization.TM if polarization == 1 else Polarization.TE
    raise ValueError(f"argument 'polarization': must be Polarization.TE or Polarization.TM "
                     f"(or 0, 1), not {polarization!r}"[:200])


def mode_stacks(stack: Any, omega: float, wavelength: Optional[float],
                material_stack: Optional[Stack], dn_dlambda: Any,
                slopes_of: Callable[[Any, int], Tuple[Any, ...]]
                ) -> Tuple[Stack, float, Optional[Stack], Tuple[Any, ...]]:
    """What a mode's constructor keeps of where it lives: the stack of
    numbers, the wavelength, the stack with materials it was found in (or
    None) and each layer's dn/dwavelength (``slopes_of(dn_dlambda, layers)``
    reads given ones; by default they are the materials', 0 without)."""
    numbers = as_stack(stack)
    if not (math.isfinite(float(omega)) and float(omega) > 0.0):
        raise ValueError(f"argument 'omega': must be positive and finite, not {float(omega)!r}")
    given = 2 * math.pi / float(omega) if wavelength is None else float(wavelength)
    if material_stack is not None and not isinstance(material_stack, Stack):
        raise TypeError(f"argument 'material_stack': must be Stack, not "
                        f"{type(material_stack).__name__}")
    if numbers.has_materials:
        # a mode of a stack with materials is a mode of that stack at its wavelength
        material_stack = numbers
        numbers, resolved = numbers._resolve(given, stacklevel=4)
        dn_dlambda = resolved if dn_dlambda is None else dn_dlambda
    if material_stack is not None and not material_stack.has_materials:
        material_stack = None
    if dn_dlambda is None:
        slopes = (material_stack._resolve(given, stacklevel=4)[1] if material_stack is not None
                  else (0.0,) * len(numbers))
    else:
        slopes = slopes_of(dn_dlambda, len(numbers))
    return numbers, given, material_stack, tuple(slopes)


class ModeBase:
    """The stack, frequency and polarization of a mode; the read-only
    properties that ``Mode`` and ``ComplexMode`` share. Subclasses set the
    slots once, in their constructor."""

    __slots__ = ("_stack", "_omega", "_wavelength", "_polarization")

    _stack: Stack
    _omega: float
    _wavelength: float
    _polarization: Polarization

    @property
    def stack(self) -> Stack:
        """The ``Stack`` of the mode, of numbers: for a mode of a stack with
        materials, that stack at the mode's wavelength."""
        return self._stack

    @property
    def omega(self) -> float:
        """The free-space wave number 2*pi/wavelength."""
        return self._omega

    @property
    def wavelength(self) -> float:
        """The free-space wavelength, in the length unit of the thicknesses."""
        return self._wavelength

    @property
    def polarization(self) -> Polarization:
        """``Polarization.TE`` or ``Polarization.TM``."""
        return self._polarization


def sampled_fields(x: Any, fill: Callable[[Any, Any], object]) -> FieldArrays:
    """The six components at positions ``x`` (any shape): ``fill(flat,
    values)`` writes them for the flattened float64 positions into a (6, n)
    complex128 array, Ex first."""
    import numpy as np

    # Real numbers only: NumPy alone would read "1.5" and b"1.5", turn None
    # into NaN and drop the imaginary part of a complex position.
    try:
        raw = np.asarray(items_of(x))
    except (TypeError, ValueError) as error:
        raise TypeError(f"argument 'x': positions must be real numbers ({error})") from None
    # Refused before the positions are copied and the components allocated
    # (104 bytes a position).
    if raw.size > _native.MAX_FIELD_POSITIONS:
        raise ValueError(
            f"argument 'x': {raw.size} positions, more than the "
            f"{_native.MAX_FIELD_POSITIONS} that one call samples"
        )
    try:
        if raw.dtype.kind == "O":
            for value in raw.reshape(-1):
                kind = getattr(getattr(value, "dtype", None), "kind", None)
                if isinstance(value, (str, bytes, complex)) or value is None or kind in ("c", "U", "S"):
                    raise TypeError(f"not {type(value).__name__}")
        elif raw.dtype.kind not in "biuf":
            raise TypeError(f"not {raw.dtype}")
        positions = np.array(raw, dtype=np.float64)
    except (TypeError, ValueError) as error:
        raise TypeError(f"argument 'x': positions must be real numbers ({error})") from None
    flat = np.ascontiguousarray(positions.reshape(-1))
    values = np.empty((6, flat.size), dtype=np.complex128)
    fill(flat, values)
    shape = positions.shape
    return FieldArrays(positions, *(values[c].reshape(shape) for c in range(6)))
