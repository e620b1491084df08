"""The effective indices of a stack: those of ``MultiLayer.neff``'s search, and
every guided mode."""
from __future__ import annotations

import operator
import math
from typing import Any, List, Optional, SupportsFloat, SupportsIndex, Tuple

from ondulo import Polarization

from . import _native
from .frequency import wave_number
from .stack_types import PlainStack, StackLike

#: The most guided modes that ``guided_modes`` computes unless its
#: ``max_modes`` says otherwise. A thick layer can hold billions of modes
#: (a 250 m silicon film at 1.55 um, 10**9), whose refinement would run for
#: about half an hour and need about 100 GB by extrapolation; the count is
#: known before any of it.
DEFAULT_MAX_MODES = 1_000_000

#: The largest ``max_modes`` that means anything: no count goes above it.
_LARGEST_COUNT = 2**32 - 1


def _max_modes(value: SupportsIndex) -> int:
    """``max_modes`` as a count, read once; errors name the argument."""
    if isinstance(value, bool):
        raise TypeError("argument 'max_modes': must be an integer, not bool")
    try:
        count = operator.index(value)
    except TypeError:
        raise TypeError(
            f"argument 'max_modes': must be an integer, not {type(value).__name__}"
        ) from None
    if count < 0:
        raise ValueError(f"argument 'max_modes' must not be negative, not {count}")
    return min(count, _LARGEST_COUNT)


def search_modes(
    layers: StackLike,
    omega: Optional[SupportsFloat] = None,
    polarization: Optional[Polarization] = None,
    *,
    wavelength: Optional[SupportsFloat] = None,
) -> list[float]:
    """Every effective index that ``MultiLayer.neff`` gives, from one search.

    The list holds ``MultiLayer(layers).neff(omega, polarization, m)`` for
    m = 0, 1, ... in that order (largest first), bit for bit the same, and
    nothing more: the same scan, with the same limits (it can miss guided
    modes; see ``audit``). Asking ``neff`` mode by mode runs the search once
    per mode; this runs it once.

    ``layers`` are ``ondulo.Layer`` objects or ``(n, d)`` pairs; give either
    ``omega``, the free-space wave number 2*pi/wavelength (any value, as
    ``neff`` takes), or ``wavelength``, in the length unit of the
    thicknesses (positive and finite); ``polarization`` is
    ``Polarization.TE`` (the default, also for ``None``) or
    ``Polarization.TM``.

    Raises:
        TypeError: an argument of the wrong type, the message starting with
            its name, as in "argument 'layers': ...".
        ValueError: neither or both of ``omega`` and ``wavelength``, or a
            wavelength that is not positive and finite.
        InternalError: as ``MultiLayer.neff``: an empty stack, or ``omega``
            or an index that the search cannot sample.

    >>> import math
    >>> omega = 2 * math.pi / 1.55
    >>> [round(n, 6) for n in search_modes([(1.444, 1), (3.476, 0.22), (1.0, 1)], omega)]
    [2.830882]
    >>> [round(n, 6) for n in search_modes([(1.444, 1), (3.476, 0.22), (1.0, 1)], wavelength=1.55)]
    [2.830882]
    """
    k0 = wave_number("search_modes", omega, wavelength, check_omega=False)
    return _native.search_modes(layers, k0, polarization)


def guided_modes(
    layers: StackLike,
    omega: Optional[SupportsFloat] = None,
    polarization: Optional[Polarization] = None,
    *,
    wavelength: Optional[SupportsFloat] = None,
    max_modes: SupportsIndex = DEFAULT_MAX_MODES,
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
    thicknesses that are finite and not negative. Give either ``omega``,
    the free-space wave number 2*pi/wavelength, or ``wavelength``, in the
    length unit of the thicknesses.

    A stack with anisotropic layers (``DiagonalIndex``, a permittivity
    tensor diagonal in the stack's axes) is taken too, its materials
    resolved at the wavelength: TE sees ny, TM nx and nz, and a TM mode is
    guided above k0*nx of both outer media (``docs/anisotropic.md``).

    ``max_modes`` (default ``DEFAULT_MAX_MODES``, 10**6) bounds the work: a
    stack with more guided modes is refused before anything is computed or
    allocated, with the count in the message; pass a larger ``max_modes`` to
    compute them anyway.

    Raises:
        TypeError: an argument of the wrong type, the message starting with
            its name.
        ValueError: a stack, ``omega``, ``wavelength`` or index the method
            cannot treat, or more than ``max_modes`` modes.
        MemoryError: the modes do not fit in memory (the message says how
            many).

    >>> import math
    >>> omega = 2 * math.pi / 1.55
    >>> [round(n, 6) for n in guided_modes([(1.444, 1), (3.476, 0.22), (1.0, 1)], omega)]
    [2.830882]
    >>> [round(n, 6) for n in guided_modes([(1.444, 1), (3.476, 0.22), (1.0, 1)], wavelength=1.55)]
    [2.830882]
    """
    k0 = wave_number("guided_modes", omega, wavelength)
    rows = _anisotropic_rows(layers, k0, wavelength)
    if rows is not None:
        return _native.diagonal_guided_modes(rows, k0, polarization, _max_modes(max_modes))[1]
    return _native.guided_modes(layers, k0, polarization, _max_modes(max_modes))[1]


def _anisotropic_rows(layers: Any, k0: float, wavelength: Any) -> Optional[List[Tuple[Any, ...]]]:
    """The ``(nx, ny, nz, d)`` rows of a stack with an anisotropic layer, its
    materials resolved at ``wavelength`` (2*pi/k0 when not given) in the
    stack's unit; None
    for any other stack, which the isotropic path takes as it always has."""
    from .anisotropic import DiagonalIndex, diagonal_rows
    from .stack import Stack

    if isinstance(layers, Stack):
        stack = layers
    elif isinstance(layers, (list, tuple)) and any(
            isinstance(layer, (list, tuple)) and len(layer) == 2
            and isinstance(layer[0], DiagonalIndex) for layer in layers):
        stack = Stack(layers)
    else:
        return None
    if not stack.anisotropic:
        return None
    if stack.has_materials:
        at = 2 * math.pi / k0 if wavelength is None else float(wavelength)
        stack = stack._resolve(at, stacklevel=4)[0]
    return diagonal_rows(stack.layers)


def plain_layers(layers: StackLike) -> PlainStack:
    """The stack as a tuple of ``(n, d)`` float pairs.

    ``ondulo.Layer`` objects do not show their values and do not pickle;
    their plain form does, for example to send a stack to other processes.

    >>> from ondulo import Layer
    >>> plain_layers([Layer(1.444, 1), (3.476, 0.22)])
    ((1.444, 1.0), (3.476, 0.22))
    """
    return _native.plain_layers(layers)
