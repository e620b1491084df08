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
  overlaps, in closed form;
- ``materials``: refractive indices against wavelength (dispersion models,
  published materials, files of the refractive-index database);
- ``reflectance``, ``illuminated_field``: R, T, A, r and t of a lit stack
  with real or complex indices over arrays of wavelength and angle, and the
  field inside it.

Stacks are sequences of ``ondulo.Layer`` objects or ``(n, d)`` pairs, first
outer medium first; ``omega`` is the free-space wave number 2*pi/wavelength.
NumPy is loaded only by ``sweep``, ``as_arrays`` and the reflectance functions, so that the other
functions start quickly (NumPy takes a while to import under PyPy).

>>> import math
>>> from ondulo import Polarization
>>> stack = [(1.0, 1.0), (3.47, 5.0), (1.444, 1.0)]   # a 5 um silicon film, in um
>>> omega = 2 * math.pi / 1.55
>>> len(guided_modes(stack, omega, Polarization.TM)), len(search_modes(stack, omega, Polarization.TM))
(20, 19)
"""
from ._native import InternalError
from ._version import __version__
from .arrays import FieldArrays, IndexArrays, as_arrays
from .search_audit import (
    MATCH_TOLERANCE_BETA,
    Audit,
    AuditedMode,
    RepeatedResult,
    SpuriousResult,
    audit,
)
from .modes import DEFAULT_MAX_MODES, guided_modes, plain_layers, search_modes
from .stack_types import LayerLike, PlainStack, StackLike
from . import materials
from .reflectance import (
    IlluminatedField,
    Reflectance,
    complex_layers,
    coupling_angles,
    degrees,
    illuminated_field,
    reflectance,
)
from .mode_sweep import LongSweep, StackSource, sweep
from .stack import Stack
from .mode import Mode, ModeFields, Sensitivities, find_modes
from .complex_mode import ComplexMode, ModeList

__all__ = [
    "search_modes",
    "guided_modes",
    "audit",
    "Audit",
    "AuditedMode",
    "SpuriousResult",
    "RepeatedResult",
    "MATCH_TOLERANCE_BETA",
    "sweep",
    "LongSweep",
    "DEFAULT_MAX_MODES",
    "as_arrays",
    "IndexArrays",
    "FieldArrays",
    "plain_layers",
    "InternalError",
    "LayerLike",
    "StackLike",
    "PlainStack",
    "StackSource",
    "reflectance",
    "Reflectance",
    "illuminated_field",
    "IlluminatedField",
    "coupling_angles",
    "complex_layers",
    "degrees",
    "__version__",
    "Stack",
    "find_modes",
    "Mode",
    "ModeFields",
    "Sensitivities",
    "ComplexMode",
    "ModeList",
]
