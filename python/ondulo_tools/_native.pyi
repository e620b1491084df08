"""The native part of ondulo_tools: the same core as ondulo, bound to Python
with the same binding layer. Use the functions of ondulo_tools instead."""

from typing import Sequence, SupportsFloat

import numpy as np
from numpy.typing import NDArray

from ondulo import Polarization

from .stack_types import PlainStack, StackLike

InternalError: type[BaseException]
"""ondulo's own InternalError class (``ondulo_runtime.InternalError``)."""

def search_modes(
    layers: StackLike, omega: SupportsFloat, polarization: Polarization | None = None
) -> list[float]:
    """Every effective index that one run of ``MultiLayer.neff``'s search finds, largest first."""

def guided_modes(
    layers: StackLike, omega: SupportsFloat, polarization: Polarization | None = None
) -> tuple[list[float], list[float]]:
    """Every guided mode, largest first, as (propagation constants, effective indices)."""

def plain_layers(layers: StackLike) -> PlainStack:
    """The stack as a tuple of ``(n, d)`` float pairs."""

def mode_fields(
    layers: StackLike, omega: SupportsFloat, polarization: Polarization, beta: SupportsFloat,
    x: NDArray[np.float64], out: NDArray[np.complex128],
) -> None:
    """The six components of one mode at the positions ``x`` (a contiguous
    float64 buffer) into ``out`` (a writable contiguous buffer of 6 * len(x)
    complex128): Ex at every position, then Ey, ... Hz."""

def mode_properties(
    layers: StackLike, omega: SupportsFloat, polarization: Polarization, beta: SupportsFloat,
    dn_dlambda: Sequence[SupportsFloat],
) -> tuple[list[float], float, list[float], list[float]]:
    """(power fractions, group index, d neff/d n, d neff/d d) of one mode."""

def mode_overlap(
    layers: StackLike, omega: SupportsFloat, polarization: Polarization, beta: SupportsFloat,
    other_layers: StackLike, other_polarization: Polarization, other_beta: SupportsFloat,
) -> tuple[complex, complex]:
    """The integrals of (E_a x conj(H_b)) . z and (E_b x conj(H_a)) . z of two modes."""
