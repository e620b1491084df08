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
  array, optionally on a Dask cluster; or, for a builder with named
  parameters, a labelled ``LabelledSweep`` (neff, beta, group index) that
  converts to xarray and saves to NetCDF or ``.npz``;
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
from __future__ import annotations

from typing import (
    TYPE_CHECKING,
    Any,
    Callable,
    Iterable,
    Literal,
    Mapping,
    NoReturn,
    Optional,
    Sequence,
    SupportsFloat,
    SupportsIndex,
    Union,
    overload,
)

from ondulo import Polarization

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
from .mode_sweep import LongSweep, StackSource, sweep as _grid_sweep
from .labelled_sweep import QUANTITIES, is_labelled_call, labelled_sweep
from .sweep_result import LabelledSweep, load_sweep
from .stack import Stack
from .anisotropic import DiagonalIndex, uniaxial
from .mode import Mode, ModeFields, Sensitivities, find_modes
from .mode_dispersion import ComplexDispersion, Dispersion
from .complex_mode import ComplexMode, ComplexSensitivities, ModeList, UnboundedRegionWarning

if TYPE_CHECKING:
    import numpy as np
    from numpy.typing import ArrayLike, NDArray

__all__ = [
    "DiagonalIndex",
    "uniaxial",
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
    "LabelledSweep",
    "load_sweep",
    "QUANTITIES",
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
    "Dispersion",
    "ComplexDispersion",
    "ComplexMode",
    "ComplexSensitivities",
    "ModeList",
    "UnboundedRegionWarning",
]


@overload
def sweep(
    layers: StackSource,
    wavelengths: Iterable[SupportsFloat],
    polarization: Optional[Polarization] = None,
    *,
    parameters: Optional[Sequence[Any]] = None,
    dask: Any = None,
    progress: Optional[bool] = None,
    max_modes: SupportsIndex = DEFAULT_MAX_MODES,
    workers: Optional[SupportsIndex] = None,
    chunk_size: Optional[SupportsIndex] = None,
    layout: Literal["padded"] = "padded",
) -> NDArray[np.float64]: ...


@overload
def sweep(
    layers: StackSource,
    wavelengths: Iterable[SupportsFloat],
    polarization: Optional[Polarization] = None,
    *,
    parameters: Optional[Sequence[Any]] = None,
    dask: Any = None,
    progress: Optional[bool] = None,
    max_modes: SupportsIndex = DEFAULT_MAX_MODES,
    workers: Optional[SupportsIndex] = None,
    chunk_size: Optional[SupportsIndex] = None,
    layout: Literal["ragged"],
) -> list[Any]: ...


@overload
def sweep(
    layers: StackSource,
    wavelengths: Iterable[SupportsFloat],
    polarization: Optional[Polarization] = None,
    *,
    parameters: Optional[Sequence[Any]] = None,
    dask: Any = None,
    progress: Optional[bool] = None,
    max_modes: SupportsIndex = DEFAULT_MAX_MODES,
    workers: Optional[SupportsIndex] = None,
    chunk_size: Optional[SupportsIndex] = None,
    layout: Literal["long"],
) -> LongSweep: ...


@overload
def sweep(
    build: Callable[..., Any],
    /,
    *,
    polarization: Union[None, Polarization, Sequence[Polarization]] = None,
    quantities: Union[str, Sequence[str]] = ("neff",),
    units: Optional[Mapping[str, str]] = None,
    workers: Optional[SupportsIndex] = None,
    wavelengths: NoReturn = ...,  # the grid form's argument: never with a labelled sweep
    **grids: ArrayLike,
) -> LabelledSweep: ...


def sweep(*args: Any, **kwargs: Any) -> Any:
    """Every guided mode over wavelengths and parameters, in one of two forms.

    - ``sweep(layers, wavelengths, polarization=None, *, parameters=None,
      ...)``: a stack, or a builder of the wavelength or of one parameter,
      over a sequence of wavelengths; a NaN-padded NumPy array (or the
      ``layout`` asked for). Documented at ``ondulo_tools.mode_sweep.sweep``.
    - ``sweep(build, *, wavelength=..., NAME=..., polarization=None,
      quantities=("neff",), units=None)``: a builder with named parameters
      and a keyword grid for each of them; a ``LabelledSweep`` with the
      dimensions polarization × each parameter (in call order) ×
      wavelength × mode order, holding any of ``QUANTITIES`` ("neff",
      "beta", "group_index"). Documented at
      ``ondulo_tools.labelled_sweep.labelled_sweep``.

    The labelled form is chosen when the first argument is a positional
    callable, no other argument is positional and ``wavelengths`` is not
    given; any other call is the first form, unchanged. (So a grid may have
    any name but those of the labelled form's options, ``layers`` included.)

    >>> from ondulo import Polarization
    >>> def slab(thickness, wavelength):
    ...     return [(1.444, 1.0), (3.476, thickness), (1.444, 1.0)]
    >>> result = sweep(slab, wavelength=[1.3, 1.55], thickness=[0.22, 0.5],
    ...                polarization=(Polarization.TE, Polarization.TM),
    ...                quantities=("neff", "group_index"))
    >>> result.dims, result.shape
    (('polarization', 'thickness', 'wavelength', 'mode'), (2, 2, 2, 3))
    >>> result["neff"][0, 0, 1].round(4)     # TE, 0.22 um, 1.55 um: one guided mode
    array([2.8478,    nan,    nan])
    >>> sweep([(1.444, 1), (3.476, 0.22), (1.444, 1)], [1.55]).round(4)
    array([[2.8478]])
    """
    if args and is_labelled_call(args[0], args[1:], kwargs):
        return labelled_sweep(args[0], **kwargs)
    return _grid_sweep(*args, **kwargs)
