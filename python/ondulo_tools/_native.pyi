"""The native part of ondulo_tools: the same core as ondulo, bound to Python
with the same binding layer. Use the functions of ondulo_tools instead."""

from typing import SupportsFloat, SupportsIndex

from ondulo import Polarization

from .stack_types import PlainStack, StackLike

InternalError: type[BaseException]
"""ondulo's own InternalError class (``ondulo_runtime.InternalError``)."""

def search_modes(
    layers: StackLike, omega: SupportsFloat, polarization: Polarization | None = None
) -> list[float]:
    """Every effective index that one run of ``MultiLayer.neff``'s search finds, largest first."""

def guided_modes(
    layers: StackLike,
    omega: SupportsFloat,
    polarization: Polarization | None = None,
    max_modes: SupportsIndex | None = None,
) -> tuple[list[float], list[float]]:
    """Every guided mode, largest first, as (propagation constants, effective indices);
    ValueError above ``max_modes`` (default 10**6) modes."""

def plain_layers(layers: StackLike) -> PlainStack:
    """The stack as a tuple of ``(n, d)`` float pairs."""
