"""Companion tools for ondulo: every guided mode, and what the search misses.

``ondulo.MultiLayer.neff`` finds modes with a fixed scan that can miss some
(a fundamental TM mode of a thick film, a mode near cut-off, weakly coupled
supermodes, many modes of a thick multimode film); when it misses one, the
mode numbers of the later ones shift. This package adds:

- ``guided_modes``: every guided mode of a lossless stack, by a method that
  counts modes exactly and cannot miss one;
- ``search_modes``: every effective index that ``neff`` gives, from one run
  of its search, bit for bit the same;
- ``audit``: which guided modes the search finds and which it misses;
- ``sweep``: every guided mode over wavelengths or a parameter, as a NumPy
  array, optionally on a Dask cluster;
- ``as_arrays``: ``IndexData`` and ``FieldData`` as NumPy arrays;
- ``Stack``, ``find_modes`` and ``Mode``: every guided mode as an object,
  with its field anywhere, power fractions, group index, sensitivities and
  overlaps, in closed form.

Stacks are sequences of ``ondulo.Layer`` objects or ``(n, d)`` pairs, first
outer medium first; ``omega`` is the free-space wave number 2*pi/wavelength.
NumPy is loaded only by ``sweep`` and ``as_arrays``, so that the other
functions start quickly (NumPy takes a while to import under PyPy).

>>> import math
>>> from ondulo import Polarization
>>> stack = [(1.0, 1.0), (3.47, 5.0), (1.444, 1.0)]   # a 5 um silicon film, in um
>>> omega = 2 * math.pi / 1.55
>>> len(guided_modes(stack, omega, Polarization.TM)), len(search_modes(stack, omega, Polarization.TM))
(20, 19)
"""
from ._native import InternalError
from .arrays import FieldArrays, IndexArrays, as_arrays
from .search_audit import MATCH_TOLERANCE_BETA, Audit, AuditedMode, SpuriousResult, audit
from .modes import guided_modes, plain_layers, search_modes
from .stack_types import LayerLike, PlainStack, StackLike
from .mode_sweep import StackSource, sweep
from .stack import Stack
from .mode import Mode, ModeFields, Sensitivities, find_modes

__all__ = [
    "search_modes",
    "guided_modes",
    "audit",
    "Audit",
    "AuditedMode",
    "SpuriousResult",
    "MATCH_TOLERANCE_BETA",
    "sweep",
    "as_arrays",
    "IndexArrays",
    "FieldArrays",
    "plain_layers",
    "InternalError",
    "LayerLike",
    "StackLike",
    "PlainStack",
    "StackSource",
    "Stack",
    "find_modes",
    "Mode",
    "ModeFields",
    "Sensitivities",
]
