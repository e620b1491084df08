"""What every mode object knows of where it lives: its stack, its frequency
and its polarization (``Mode`` and ``ComplexMode`` both build on it)."""
from __future__ import annotations

from ondulo import Polarization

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
