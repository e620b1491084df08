"""Guided modes over named parameters: ``sweep(build, wavelength=..., thickness=...)``.

A builder takes the swept parameters by name (and the wavelength, when it
has a parameter of that name) and returns a stack; the result is a
``LabelledSweep`` with the dimensions polarization, each parameter in the
order of the call, wavelength and mode order.
"""
from __future__ import annotations

import inspect
import itertools
import threading
from typing import (
    TYPE_CHECKING,
    Any,
    Callable,
    Dict,
    List,
    Mapping,
    NamedTuple,
    Optional,
    Sequence,
    SupportsIndex,
    Tuple,
    Union,
)

from ondulo import Polarization

from . import _native
from ._version import __version__
from .mode import find_modes
from .modes import guided_modes
from .mode_tracking import SEARCH_QUANTITIES, region_at, search_columns, search_point, wants_search
from .material_base import emit_range_warning, with_range_warnings
from .sequences import items_of
from .stack import Stack
from .sweep_result import LabelledSweep
from .sweep_tasks import with_context, workers_value

if TYPE_CHECKING:
    import numpy as np
    from numpy.typing import ArrayLike, NDArray

#: The quantities a labelled sweep can give per mode, with their attributes.
#: ``beta`` is in radians per length unit of the wavelength.
QUANTITIES: Dict[str, Dict[str, str]] = {
    "neff": {"long_name": "effective index", "units": "1"},
    "beta": {"long_name": "propagation constant"},
    "group_index": {"long_name": "group index, material dispersion included", "units": "1"},
    "beta2": {"long_name": "group-velocity dispersion d2beta/domega2, material dispersion included",
              "units": "ps^2/km"},
    "beta3": {"long_name": "third-order dispersion d3beta/domega3, material dispersion included",
              "units": "ps^3/km"},
    "D": {"long_name": "dispersion parameter -(2 pi c/wavelength^2) beta2", "units": "ps/(nm km)"},
    "dneff_dT": {"long_name": "thermo-optic coefficient of the effective index", "units": "1/K"},
}
QUANTITIES.update(SEARCH_QUANTITIES)

#: The quantities taken from ``Mode.dispersion``.
_DISPERSION_QUANTITIES = ("beta2", "beta3", "D")

#: Names a swept parameter cannot have: the dimensions the result always has,
#: and the quantities.
RESERVED_NAMES = ("polarization", "mode", "quantities", "units", *QUANTITIES)

_POLARIZATION_NAMES = {0: "TE", 1: "TM"}

#: One point of the grid: the parameters' values in the order of the call,
#: and the wavelength.
Point = Tuple[Tuple[Any, ...], float]


class SweepTask(NamedTuple):
    """What every point of one labelled sweep shares. Plain values and the
    builder, so that it pickles when the builder does."""

    build: Callable[..., Any]
    """The builder."""
    names: Tuple[str, ...]
    """The names of the swept parameters, in the order of the call."""
    passes_wavelength: bool
    """Whether the builder takes ``wavelength``."""
    polarizations: Tuple[int, ...]
    """The polarizations as ``int`` values (0 TE, 1 TM)."""
    quantities: Tuple[str, ...]
    """The names of the quantities."""
    kinds: Optional[Tuple[str, ...]] = None
    """The kinds of modes for the complex search, or None."""
    region: Any = None
    """The region of the complex search, a function of the point giving it, or None."""


class PointResult(NamedTuple):
    """The modes at one point: ``values[p][q]`` lists quantity ``q`` of every
    guided mode, largest effective index first, for polarization ``p``."""

    values: List[List[List[float]]]
    unit: Optional[str]
    """The length unit of a stack with materials, or None."""
    searched: Optional[List[Any]] = None
    """For a point of the complex search, the list ``find_modes`` gave for
    each polarization (``values`` then holds no mode); None otherwise."""


def _point_text(names: Sequence[str], values: Sequence[Any], wavelength: Optional[float]) -> str:
    parts = [f"{name}={value!r}" for name, value in zip(names, values)]
    if wavelength is not None:
        parts.append(f"wavelength={wavelength!r}")
    return ", ".join(parts)


def _unit_text(unit: Any) -> Optional[str]:
    if unit is None:
        return None
    return unit if isinstance(unit, str) else f"{float(unit)!r} um"


def _build(task: SweepTask, parameters: Tuple[Any, ...], wavelength: float) -> Stack:
    keywords = dict(zip(task.names, parameters))
    if task.passes_wavelength:
        keywords["wavelength"] = wavelength
    try:
        built = task.build(**keywords)
        return built if isinstance(built, Stack) else Stack(built)
    except Exception as error:
        point = _point_text(task.names, parameters, wavelength if task.passes_wavelength else None)
        raise with_context(error, f"building the stack at {point}") from error


def _solve(stack: Stack, wavelength: float, polarization: int,
           quantities: Tuple[str, ...]) -> List[List[float]]:
    member = Polarization.TM if polarization else Polarization.TE
    if quantities == ("neff",):
        numbers = stack.at(wavelength) if stack.has_materials else stack
        return [guided_modes(numbers.layers, wavelength=wavelength, polarization=member)]
    modes = find_modes(stack, wavelength=wavelength, polarization=member)
    columns: Dict[str, List[float]] = {
        "neff": [mode.neff for mode in modes],
        "beta": [mode.beta for mode in modes] if "beta" in quantities else [],
        "group_index": ([mode.group_index() for mode in modes]
                        if "group_index" in quantities else []),
    }
    columns.update(search_columns(len(modes), quantities))
    if any(name in quantities for name in _DISPERSION_QUANTITIES):
        dispersions = [mode.dispersion() for mode in modes]
        for name in _DISPERSION_QUANTITIES:
            columns[name] = [getattr(value, name) for value in dispersions]
    if "dneff_dT" in quantities:
        columns["dneff_dT"] = [mode.dneff_dT() for mode in modes]
    return [columns[name] for name in quantities]


def evaluate_points(task: SweepTask, points: Sequence[Point],
                    stop: Optional[threading.Event] = None) -> List[PointResult]:
    """The guided modes at each point, in order: one ``PointResult`` per point;
    once ``stop`` is set, no further point is begun (the results so far).

    A builder that does not take the wavelength runs once per run of
    consecutive points with the same parameters. A failure of the builder
    or of the mode computation is raised with the point's coordinates
    before its message.
    """
    results: List[PointResult] = []
    built_for: Optional[Tuple[Any, ...]] = None
    stack: Optional[Stack] = None
    for parameters, wavelength in points:
        if stop is not None and stop.is_set():
            break
        if stack is None or task.passes_wavelength or parameters != built_for:
            stack = _build(task, parameters, wavelength)
            built_for = parameters
        rows: List[Any] = []
        searched: Optional[List[Any]] = None
        for polarization in task.polarizations:
            try:
                if wants_search(stack, wavelength, task.kinds, task.region):
                    region = region_at(task.region, task.names, parameters, wavelength)
                    searched = (searched or []) + [search_point(stack, wavelength, polarization,
                                                                task.kinds, region)]
                    rows.append([[] for _ in task.quantities])
                else:
                    rows.append(_solve(stack, wavelength, polarization, task.quantities))
            except (ValueError, TypeError, ArithmeticError) as error:
                point = _point_text(task.names, parameters, wavelength)
                name = _POLARIZATION_NAMES[polarization]
                raise with_context(error, f"at {point}, polarization={name}") from error
        results.append(PointResult(rows, _unit_text(stack.unit), searched))
    return results


def _quantities(quantities: Union[str, Sequence[str]]) -> Tuple[str, ...]:
    names = (quantities,) if isinstance(quantities, str) else tuple(quantities)
    if not names:
        raise ValueError("argument 'quantities': needs at least one quantity")
    for name in names:
        if name not in QUANTITIES:
            raise ValueError(f"argument 'quantities': unknown quantity {name!r}; choose from "
                             f"{', '.join(map(repr, QUANTITIES))}")
    if len(set(names)) != len(names):
        raise ValueError(f"argument 'quantities': a quantity appears twice in {names}")
    return names


def _polarizations(polarization: Union[None, Polarization, Sequence[Polarization]]) -> Tuple[int, ...]:
    given: Tuple[Any, ...] = (Polarization.TE if polarization is None else polarization,)
    if not isinstance(polarization, (Polarization, type(None))):
        if isinstance(polarization, (str, bytes)):
            raise TypeError("argument 'polarization': must be Polarization or a sequence of them, "
                            f"not {type(polarization).__name__}")
        try:
            given = tuple(polarization)
        except TypeError:
            raise TypeError("argument 'polarization': must be Polarization or a sequence of them, "
                            f"not {type(polarization).__name__}") from None
    if not given:
        raise ValueError("argument 'polarization': needs at least one polarization")
    for member in given:
        if not isinstance(member, Polarization):
            raise TypeError(f"argument 'polarization': '{type(member).__qualname__}' object "
                            "cannot be converted to 'Polarization'")
    values = tuple(int(member) for member in given)
    if len(set(values)) != len(values):
        raise ValueError("argument 'polarization': a polarization appears twice")
    return values


def _grid(name: str, values: Any) -> NDArray[Any]:
    """A grid as a one-dimensional array of numbers or strings: not empty, no NaN."""
    import numpy as np

    kind_error = (f"grid '{name}': must be a one-dimensional sequence of real numbers or "
                  f"strings, not {type(values).__name__}")
    if isinstance(values, (str, bytes)):
        raise TypeError(kind_error)
    try:
        viewed = np.asarray(items_of(values))
    except (TypeError, ValueError) as error:
        raise ValueError(f"grid '{name}': not a one-dimensional sequence ({error})") from None
    # A view of a few bytes may stand for more values than a sweep takes:
    # refused before it is copied.
    if viewed.size > _native.MAX_SWEEP_POINTS:
        raise ValueError(f"grid '{name}': {viewed.size} values, more than the "
                         f"{_native.MAX_SWEEP_POINTS} points that a sweep may have")
    array = np.array(viewed)
    if array.ndim != 1:
        hint = f" (a single value: {name}=[{values!r}])" if array.ndim == 0 else ""
        raise ValueError(f"grid '{name}': must be one-dimensional, not {array.ndim} "
                         f"dimensions{hint}")
    if array.dtype.kind not in "biufU":
        raise TypeError(f"grid '{name}': must hold real numbers or strings, not {array.dtype}")
    if array.size == 0:
        raise ValueError(f"grid '{name}' is empty")
    if array.dtype.kind == "f":
        bad = np.flatnonzero(np.isnan(array))
        if bad.size:
            raise ValueError(f"grid '{name}' holds NaN (item {int(bad[0])})")
    return array


def _wavelength_grid(values: Any) -> NDArray[np.float64]:
    import numpy as np

    array = _grid("wavelength", values)
    if array.dtype.kind not in "iuf":
        raise TypeError(f"grid 'wavelength': must hold real numbers, not {array.dtype}")
    wavelengths = array.astype(np.float64)
    bad = np.flatnonzero(~(np.isfinite(wavelengths) & (wavelengths > 0.0)))
    if bad.size:
        raise ValueError(f"grid 'wavelength': every wavelength must be positive and finite, not "
                         f"{float(wavelengths[bad[0]])!r} (item {int(bad[0])})")
    return wavelengths


def _builder_takes_wavelength(build: Callable[..., Any], names: Sequence[str]) -> bool:
    """Whether the builder takes ``wavelength``; a TypeError when it needs a
    parameter that has no grid or does not take one that has."""
    try:
        signature = inspect.signature(build)
    except (TypeError, ValueError):
        return False  # no signature to read (some built-in callables): grids only
    parameters = signature.parameters
    open_keywords = any(p.kind is p.VAR_KEYWORD for p in parameters.values())
    for parameter in parameters.values():
        if parameter.kind in (parameter.VAR_POSITIONAL, parameter.VAR_KEYWORD):
            continue
        if parameter.name in names or parameter.name == "wavelength":
            if parameter.kind is parameter.POSITIONAL_ONLY:
                raise TypeError(f"argument 'build': its parameter '{parameter.name}' is "
                                "positional-only; sweep passes every value by name")
            continue
        if parameter.default is parameter.empty:
            raise TypeError(f"argument 'build': its parameter '{parameter.name}' has no grid; "
                            f"give sweep {parameter.name}=[...]")
    if not open_keywords:
        for name in names:
            if name not in parameters:
                raise TypeError(f"grid '{name}': the builder has no parameter '{name}' (it takes "
                                f"{', '.join(parameters) or 'none'})")
    return open_keywords or "wavelength" in parameters


def labelled_sweep(
    build: Callable[..., Any],
    /,
    *,
    polarization: Union[None, Polarization, Sequence[Polarization]] = None,
    quantities: Union[str, Sequence[str]] = ("neff",),
    units: Optional[Mapping[str, str]] = None,
    workers: Optional[SupportsIndex] = None,
    kinds: Union[None, str, Sequence[str]] = None,
    region: Any = None,
    **grids: ArrayLike,
) -> LabelledSweep:
    """Every guided mode over a grid of named parameters and wavelengths, labelled.

    ``build`` is called with the swept parameters by name, and with
    ``wavelength=`` when it has a parameter of that name (or ``**kwargs``),
    and returns a stack: anything ``find_modes`` takes, a ``Stack`` with
    materials included, which is resolved at each wavelength. Each keyword
    grid is a one-dimensional, non-empty sequence of real numbers or
    strings without NaN; ``wavelength`` (in the length unit of the
    thicknesses) is required, positive and finite.

    The result is a ``LabelledSweep`` with the dimensions ``polarization``
    × each parameter, in the order of the call × ``wavelength`` × ``mode``.
    ``mode`` is the mode order, its number of field zeros (entry m of
    ``guided_modes``), so one index follows one mode across the grid; NaN
    where that mode is not guided. ``quantities``: any of

    - ``"neff"``: the effective index (the default);
    - ``"beta"``: the propagation constant, neff * 2*pi/wavelength;
    - ``"group_index"``: c/v_g, with the materials' dispersion for a stack
      with materials (a builder that computes indices from the wavelength
      itself gives the group index at fixed indices);
    - ``"beta2"``, ``"beta3"``, ``"D"``: the group-velocity dispersion in
      ps^2/km, the third-order dispersion in ps^3/km and the dispersion
      parameter in ps/(nm km), ``Mode.dispersion``'s (a stack of numbers in
      um, without material dispersion as for the group index);
    - ``"dneff_dT"``: d(neff)/dT per kelvin, ``Mode.dneff_dT`` (every
      material of the stack needs a thermo-optic coefficient).

    Each value is ``find_modes``' (``guided_modes``' for ``neff`` alone) at
    that point, bit for bit. ``polarization``: a ``Polarization`` or a
    sequence of them (TE when None). ``units`` gives a ``"units"`` attribute
    to any grid's coordinate by name; the wavelength's is the unit of a
    stack with materials unless given. ``workers``: compute the points on
    that many threads (the companion's computations release the interpreter
    lock); the result is the same bit for bit.

    **Lossy stacks and leaky modes.** A point whose stack has a complex
    index (a lossy material included), and every point when ``kinds`` or
    ``region`` is given, takes the complex search of ``find_modes``:
    ``kinds`` as there, ``region`` a tuple ``(re_min, re_max, im_min,
    im_max)`` or a function of the point's parameters by name (and
    ``wavelength``, when it takes one) returning one. Such a sweep gives
    ``neff`` and ``beta`` complex; its ``mode`` index is a label that follows
    one mode by continuity along every axis (``ondulo_tools.mode_tracking``),
    NaN where that mode is not there (below cut-off, out of the region).
    The quantities ``kind`` (0 guided, 1 leaky), ``kind_changed``,
    ``zeros_in_region`` and ``region_bounded`` tell what the search found.

    Raises:
        TypeError: the builder needs a parameter that has no grid, does not
            take a grid that is given, or a grid or polarization of the
            wrong type; a builder's TypeError, with the point.
        ValueError: an unknown quantity; a grid that is not one-dimensional,
            is empty or holds NaN; a wavelength that is not positive and
            finite; a builder's failure or a stack that cannot be solved,
            the message naming the point ("at thickness=0.22,
            wavelength=1.55, polarization=TE: ...").
    """
    if not callable(build):
        raise TypeError(f"argument 'build': must be a function that builds the stack, not "
                        f"{type(build).__name__}")
    threads = workers_value(workers)
    chosen_quantities = _quantities(quantities)
    polarizations = _polarizations(polarization)
    if "wavelength" not in grids:
        raise TypeError("sweep() needs the grid 'wavelength' for a builder with named parameters: "
                        "sweep(build, wavelength=[...], ...)")
    for name in grids:
        if name in RESERVED_NAMES:
            raise ValueError(f"grid '{name}': that name is reserved for the result's "
                             "dimensions and quantities; give the builder's parameter another name")
    wavelengths = _wavelength_grid(grids["wavelength"])
    names = tuple(name for name in grids if name != "wavelength")
    parameter_grids = [_grid(name, grids[name]) for name in names]
    given_units = dict(units or {})
    for name, unit in given_units.items():
        if name not in grids:
            raise ValueError(f"argument 'units': no grid '{name}'")
        if not isinstance(unit, str):
            raise TypeError(f"argument 'units': the unit of '{name}' must be str, not "
                            f"{type(unit).__name__}")
    passes_wavelength = _builder_takes_wavelength(build, names)
    chosen_kinds, chosen_region = _search_options(kinds, region)

    task = SweepTask(build, names, passes_wavelength, polarizations, chosen_quantities,
                     chosen_kinds, chosen_region)
    count = wavelengths.size
    for grid in parameter_grids:
        count *= grid.size
    if count > _native.MAX_SWEEP_POINTS:
        raise ValueError(f"{count} points, more than the {_native.MAX_SWEEP_POINTS} that a sweep may "
                         "have: split it, or sweep fewer values")
    listed_wavelengths = wavelengths.tolist()
    points: List[Point] = [
        (parameters, wavelength)
        for parameters in itertools.product(*(grid.tolist() for grid in parameter_grids))
        for wavelength in listed_wavelengths
    ]
    if threads is None or threads == 1 or len(points) < 2:
        results = evaluate_points(task, points)
    else:
        results = _evaluate_on_threads(task, points, threads)
    assembled = _assemble(task, results, parameter_grids, wavelengths, given_units)
    if any(result.searched is not None for result in results):
        return _tracked(task, results, points, parameter_grids, wavelengths, assembled)
    return assembled


def _search_options(kinds: Any, region: Any) -> Tuple[Optional[Tuple[str, ...]], Any]:
    """``kinds`` and ``region`` checked as ``find_modes`` checks them (a
    region given as a function is checked at each point)."""
    from .complex_mode import check_kinds, check_region

    chosen_kinds = None if kinds is None else check_kinds(kinds)
    if region is None or callable(region):
        return chosen_kinds, region
    return chosen_kinds, check_region(region)


def _tracked(task: SweepTask, results: Sequence[PointResult], points: Sequence[Point],
             parameter_grids: Sequence[NDArray[Any]], wavelengths: NDArray[np.float64],
             assembled: LabelledSweep) -> LabelledSweep:
    """The sweep of the complex search: every point's modes labelled by
    continuity; a lossless point among lossy ones is searched again for its
    modes as objects."""
    import numpy as np

    from .mode_tracking import tracked_data

    lists: List[List[Any]] = []
    for (parameters, wavelength), result in zip(points, results):
        if result.searched is not None:
            lists.append(result.searched)
            continue
        stack = _build(task, parameters, wavelength)
        lists.append([search_point(stack, wavelength, polarization, None, None)
                      for polarization in task.polarizations])
    grids = list(parameter_grids) + [wavelengths]
    axes = [grid.astype(float) if grid.dtype.kind == "f" else None for grid in grids]

    def between(p: int, first: Tuple[int, ...], second: Tuple[int, ...], fraction: float) -> Any:
        values = [grid[i].item() for grid, i in zip(grids, first)]
        for k, (i, j) in enumerate(zip(first, second)):
            if i != j:
                values[k] = float(grids[k][i] + fraction * (grids[k][j] - grids[k][i]))
        parameters, wavelength = tuple(values[:-1]), float(values[-1])
        try:
            stack = _build(task, parameters, wavelength)
            region = region_at(task.region, task.names, parameters, wavelength)
            return search_point(stack, wavelength, task.polarizations[p], task.kinds, region)
        except (ValueError, TypeError, ArithmeticError):
            return None  # the step is matched whole

    lead = tuple(grid.size for grid in grids)
    def where_text(flat: int, p: int) -> str:
        parameters, wavelength = points[flat]
        name = _POLARIZATION_NAMES[task.polarizations[p]]
        return f"at {_point_text(task.names, parameters, wavelength)}, polarization={name}"

    data, count = tracked_data(task.quantities, lists, lead, axes, between, where_text)
    coords = assembled.coords
    coords["mode"] = np.arange(count, dtype=np.int64)
    coord_attrs = assembled.coord_attrs
    coord_attrs["mode"] = {"long_name": "mode label, following one mode by continuity"}
    attrs = assembled.attrs
    attrs["missing_modes"] = "NaN where the labelled mode is not found (out of the region or cut off)"
    return LabelledSweep(data, coords, assembled.dims, attrs=attrs, coord_attrs=coord_attrs,
                         data_attrs=assembled.data_attrs)


def _evaluate_on_threads(task: SweepTask, points: Sequence[Point], threads: int) -> List[PointResult]:
    """``evaluate_points`` over consecutive runs of points on a pool of
    threads, about four runs per thread, the results in the points' order;
    the failure of the earliest failing run is raised. When the waiting
    thread is stopped (Ctrl-C, a failure), the runs under way end at their
    next point, and the pool is shut down before the error goes on."""
    from concurrent.futures import ThreadPoolExecutor

    size = -(-len(points) // (4 * threads))
    results: List[PointResult] = []
    stop = threading.Event()
    pool = ThreadPoolExecutor(max_workers=threads, thread_name_prefix="ondulo-sweep")
    try:
        runs = [pool.submit(with_range_warnings, evaluate_points, task,
                            points[start : start + size], stop)
                for start in range(0, len(points), size)]
        for run in runs:
            values, caught = run.result()
            # The materials' range warnings of the run, issued here, in the
            # caller's thread, where its filters and handlers are.
            for warning in caught:
                emit_range_warning(warning, stacklevel=3)
            results.extend(values)
    except BaseException:
        stop.set()
        raise
    finally:
        pool.shutdown(wait=True, cancel_futures=True)
    return results


def _assemble(task: SweepTask, results: Sequence[PointResult], parameter_grids: Sequence[NDArray[Any]],
              wavelengths: NDArray[np.float64], units: Dict[str, str]) -> LabelledSweep:
    import numpy as np

    modes = max((len(row[0]) for result in results for row in result.values), default=0)
    lead = tuple(grid.size for grid in parameter_grids) + (wavelengths.size,)
    shape = (len(task.polarizations),) + lead + (modes,)
    data = {name: np.full(shape, np.nan, dtype=np.float64) for name in task.quantities}
    for flat, result in enumerate(results):
        position = tuple(int(i) for i in np.unravel_index(flat, lead)) if lead else ()
        for p, row in enumerate(result.values):
            for name, values in zip(task.quantities, row):
                data[name][(p,) + position][: len(values)] = values

    stack_units = {result.unit for result in results if result.unit is not None}
    length_unit = units.get("wavelength") or (stack_units.pop() if len(stack_units) == 1 else None)
    coords: Dict[str, Any] = {
        "polarization": np.array([_POLARIZATION_NAMES[p] for p in task.polarizations]),
        **dict(zip(task.names, parameter_grids)),
        "wavelength": wavelengths,
        "mode": np.arange(modes, dtype=np.int64),
    }
    coord_attrs: Dict[str, Dict[str, str]] = {
        "polarization": {"long_name": "polarization"},
        "wavelength": {"long_name": "vacuum wavelength"},
        "mode": {"long_name": "mode order: the number of zeros of Ey (TE) or Hy (TM)"},
    }
    for name in task.names:
        coord_attrs[name] = {}
    for name, unit in units.items():
        coord_attrs[name]["units"] = unit
    if length_unit is not None:
        coord_attrs["wavelength"]["units"] = length_unit
    data_attrs = {name: dict(QUANTITIES[name]) for name in task.quantities}
    if "beta" in data_attrs:
        data_attrs["beta"]["units"] = (f"rad/{length_unit}" if length_unit is not None
                                       else "rad per length unit of the wavelength")
    return LabelledSweep(
        data, coords, ("polarization", *task.names, "wavelength", "mode"),
        attrs={"title": "guided modes of a planar stack",
               "source": f"ondulo_tools {__version__}, sweep",
               "missing_modes": "NaN where a mode of that order is not guided"},
        coord_attrs=coord_attrs, data_attrs=data_attrs,
    )


def is_labelled_call(first: Any, positional: Sequence[Any], keywords: Mapping[str, Any]) -> bool:
    """Whether a call of ``sweep`` is the labelled form: a builder alone
    before the keywords and no ``wavelengths`` (the grid form's argument)."""
    return callable(first) and not positional and "wavelengths" not in keywords

