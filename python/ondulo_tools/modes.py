"""The effective indices of a stack: those of ``MultiLayer.neff``'s search, and
every guided mode."""
from __future__ import annotations

from typing import Optional, SupportsFloat

from ondulo import Polarization

from . import _native
from .stack_types import PlainStack, StackLike


def search_modes(
    layers: StackLike, omega: SupportsFloat, polarization: Optional[Polarization] = None
) -> list[float]:
    """Every effective index that ``MultiLayer.neff`` gives, from one search.

    The list holds ``MultiLayer(layers).neff(omega, polarization, m)`` for
    m = 0, 1, ... in that order (largest first), bit for bit the same, and
    nothing more: the same scan, with the same limits (it can miss guided
    modes; see ``audit``). Asking ``neff`` mode by mode runs the search once
    per mode; this runs it once.

    ``layers`` are ``ondulo.Layer`` objects or ``(n, d)`` pairs; ``omega`` is
    the free-space wave number 2*pi/wavelength; ``polarization`` is
    ``Polarization.TE`` (the default, also for ``None``) or
    ``Polarization.TM``.

    Raises:
        TypeError: an argument of the wrong type, the message starting with
            its name, as in "argument 'layers': ...".
        InternalError: as ``MultiLayer.neff``: an empty stack, or ``omega``
            or an index that the search cannot sample.

    >>> import math
    >>> omega = 2 * math.pi / 1.55
    >>> [round(n, 6) for n in search_modes([(1.444, 1), (3.476, 0.22), (1.0, 1)], omega)]
    [2.830882]
    """
    return _native.search_modes(layers, omega, polarization)


def guided_modes(
    layers: StackLike, omega: SupportsFloat, polarization: Optional[Polarization] = None
) -> list[float]:
    """The effective index of every guided mode of a lossless stack, largest first.

    A guided mode has its propagation constant beta = n_eff * omega above
    both outer media's light lines, so that its field decays into both.
    Every one is found: the method counts, at any beta, the guided modes
    above it exactly (from the zeros of the field), isolates each mode by
    bisection on that count and refines it to adjacent doubles of beta, so
    n_eff is accurate to a few ulps. Entry m is the mode with m field
    zeros. Modes that lie closer together than a few ulps of beta come out
    as (nearly) equal entries, one per mode.

    It costs far less than one effective-index search (a few percent for a
    40-layer stack). Unlike ``MultiLayer.neff`` it needs a physical stack:
    at least two layers, positive finite indices and ``omega``, and inner
    thicknesses that are finite and not negative.

    Raises:
        TypeError: an argument of the wrong type, the message starting with
            its name.
        ValueError: a stack, ``omega`` or index the method cannot treat, or
            more than 2**32 - 1 modes.

    >>> import math
    >>> omega = 2 * math.pi / 1.55
    >>> [round(n, 6) for n in guided_modes([(1.444, 1), (3.476, 0.22), (1.0, 1)], omega)]
    [2.830882]
    """
    return _native.guided_modes(layers, omega, polarization)[1]


def plain_layers(layers: StackLike) -> PlainStack:
    """The stack as a tuple of ``(n, d)`` float pairs.

    ``ondulo.Layer`` objects do not show their values and do not pickle;
    their plain form does, for example to send a stack to other processes.

    >>> from ondulo import Layer
    >>> plain_layers([Layer(1.444, 1), (3.476, 0.22)])
    ((1.444, 1.0), (3.476, 0.22))
    """
    return _native.plain_layers(layers)
