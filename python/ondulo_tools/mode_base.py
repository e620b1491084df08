"""What every mode object knows of where it lives: its stack, its frequency
and its polarization (``Mode`` and ``ComplexMode`` both build on it)."""
from __future__ import annotations

from typing import Any, Callable

from ondulo import Polarization

from .arrays import FieldArrays

from .stack import Stack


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

    try:
        positions = np.array(x, dtype=np.float64)
    except (TypeError, ValueError) as error:
        raise TypeError(f"argument 'x': positions must be real numbers ({error})") from None
    flat = np.ascontiguousarray(positions.reshape(-1))
    values = np.empty((6, flat.size), dtype=np.complex128)
    fill(flat, values)
    shape = positions.shape
    return FieldArrays(positions, *(values[c].reshape(shape) for c in range(6)))
