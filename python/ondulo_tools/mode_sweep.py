"""Effective indices of every guided mode over a grid of wavelengths and parameters."""
from __future__ import annotations

import math
import warnings
from typing import (
    TYPE_CHECKING,
    Any,
    Callable,
    Iterable,
    Literal,
    NamedTuple,
    Optional,
    Sequence,
    SupportsFloat,
    SupportsIndex,
    Union,
    overload,
)

from ondulo import Polarization

from . import _dask, _native
from ._progress import progress_bar
from .frequency import _real
from .modes import DEFAULT_MAX_MODES, _max_modes
from .stack_types import PlainStack, StackLike

if TYPE_CHECKING:
    import numpy as np
    from numpy.typing import NDArray

#: A stack, or the function that builds one from a parameter (or from the
#: wavelength, when ``sweep`` has no ``parameters``).
StackSource = Union[StackLike, Callable[[Any], StackLike]]

#: A padded result at least this large, and less than half of it values,
#: gets a warning that suggests the ragged or long layout.
PADDING_WARNING_BYTES = 64 * 2**20


class LongSweep(NamedTuple):
    """A sweep in long format: one entry per guided mode found, as four
    one-dimensional arrays of equal length, ordered by parameter, wavelength
    and mode."""

    parameter_index: "NDArray[np.int64]"
    """The position of the parameter in ``parameters`` (0 without them)."""
    wavelength: "NDArray[np.float64]"
    """The wavelength."""
    mode: "NDArray[np.int64]"
    """The mode's number at that point: 0 for the largest effective index."""
    neff: "NDArray[np.float64]"
    """The effective index."""


def _with_context(error: Exception, context: str) -> Exception:
    """An exception of the same class whose message starts with ``context``,
    or ``error`` itself when its class cannot be made from a message."""
    try:
        renamed = type(error)(f"{context}: {error}")
    except Exception:  # noqa: BLE001 - any class that does not take a message
        return error
    return renamed if type(renamed) is type(error) else error


def build_stack(build: Callable[[Any], StackLike], value: Any, name: str) -> PlainStack:
    """``build(value)`` as plain ``(n, d)`` floats; a failure of the builder or
    of its result's conversion names the value ("for parameter 0.22: ...")."""
    try:
        return _native.plain_layers(build(value))
    except Exception as error:
        raise _with_context(error, f"building the layers for {name} {value!r}") from error


def solve_points(
    source: Union[PlainStack, Callable[[Any], StackLike]],
    wavelengths: Sequence[float],
    polarization: int,
    max_modes: int,
) -> list[list[float]]:
    """One task of a sweep: the guided modes at each wavelength of a row.

    Everything it takes is plain: a stack as ``(n, d)`` pairs, or a
    picklable builder of the wavelength, floats and the polarization's
    ``int`` value, so that it runs in any worker process. A builder runs
    here, once per wavelength.
    """
    member = Polarization.TM if polarization else Polarization.TE
    rows = []
    for wavelength in wavelengths:
        stack = build_stack(source, wavelength, "wavelength") if callable(source) else source
        try:
            rows.append(_native.guided_modes(stack, 2 * math.pi / wavelength, member, max_modes)[1])
        except ValueError as error:
            raise _with_context(error, f"at wavelength {wavelength!r}") from error
    return rows


def _wavelength_array(wavelengths: Iterable[SupportsFloat]) -> "NDArray[np.float64]":
    """The wavelengths as a one-dimensional float64 array, each read once and
    converted as ``guided_modes`` converts ``omega``; positive and finite."""
    import numpy as np

    name = "wavelengths"
    if isinstance(wavelengths, (str, bytes)):
        raise TypeError(f"argument '{name}': must be an iterable of real numbers, not {type(wavelengths).__name__}")
    if not isinstance(wavelengths, np.ndarray):
        try:
            wavelengths = list(wavelengths)
        except TypeError:
            raise TypeError(
                f"argument '{name}': must be an iterable of real numbers, not {type(wavelengths).__name__}"
            ) from None
    array = np.asarray(wavelengths)
    if array.ndim != 1:
        raise ValueError(f"argument '{name}': expected a one-dimensional sequence, not {array.ndim} dimensions")
    if array.dtype.kind in "biuf":
        values = array.astype(np.float64)
    else:
        values = np.array([_real(name, item) for item in array.tolist()], dtype=np.float64)
    bad = np.flatnonzero(~(np.isfinite(values) & (values > 0.0)))
    if bad.size:
        raise ValueError(
            f"argument '{name}': every wavelength must be positive and finite, not {float(values[bad[0]])!r} "
            f"(item {int(bad[0])})"
        )
    return values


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
    layout: Literal["long"],
) -> LongSweep: ...


def sweep(
    layers: StackSource,
    wavelengths: Iterable[SupportsFloat],
    polarization: Optional[Polarization] = None,
    *,
    parameters: Optional[Sequence[Any]] = None,
    dask: Any = None,
    progress: Optional[bool] = None,
    max_modes: SupportsIndex = DEFAULT_MAX_MODES,
    layout: str = "padded",
) -> Union[NDArray[np.float64], list[Any], LongSweep]:
    """The effective index of every guided mode at every wavelength (and parameter).

    At each wavelength ``w`` this is ``guided_modes(stack, 2 * math.pi / w,
    polarization)``, bit for bit; wavelengths are in the length unit of the
    thicknesses. ``layers`` is one of:

    - a stack (``ondulo.Layer`` objects or ``(n, d)`` pairs): the result has
      the shape ``(len(wavelengths), modes)``;
    - a function ``build(wavelength) -> layers``, for indices that depend on
      the wavelength (material dispersion): the same shape;
    - a function ``build(parameter) -> layers`` together with
      ``parameters``, a sequence of values for it (a thickness, a gap, any
      object): the shape ``(len(parameters), len(wavelengths), modes)``.

    ``modes`` is the largest number of guided modes at any point; each row
    holds the modes largest first and is padded with NaN. When the modes
    vary a lot (a thick layer over a wide band) that array is mostly NaN,
    and from ``PADDING_WARNING_BYTES`` (64 MiB) on, less than half of it
    values, ``sweep`` warns; ``layout`` chooses another form:

    - ``"padded"`` (the default): the NaN-padded array above;
    - ``"ragged"``: a list with one float64 array of the modes per
      wavelength (with ``parameters``, a list of such lists, one per
      parameter);
    - ``"long"``: a ``LongSweep(parameter_index, wavelength, mode, neff)``
      of four equal-length arrays, one entry per mode found.

    A builder of a parameter is called once per parameter (in a worker
    process, with Dask); a builder of the wavelength once per wavelength.
    ``wavelengths`` may be any iterable of real numbers, a generator
    included, read once; each must be positive and finite.
    ``max_modes`` bounds the modes at each point as in ``guided_modes``.

    ``dask``: ``None`` or ``False`` computes here, one point after the
    other; ``True`` starts a local Dask cluster for the sweep and closes it
    afterwards; a scheduler address (``"tcp://host:8786"``) or a
    ``distributed.Client`` uses that cluster (needs ``ondulo[dask]``). The
    tasks carry plain numbers, and a builder runs inside the workers, so it
    must be picklable (a function defined at the top of a module is; a
    lambda pickles with Dask's cloudpickle where its variables do).

    ``progress``: ``None`` shows tqdm's bar (when tqdm is installed) once a
    sweep has run for two seconds; ``True`` from the start (needs tqdm);
    ``False`` never.

    Raises:
        TypeError: a wrong argument, such as a stack of the wrong form,
            ``parameters`` without a builder, or a wavelength that is text
            or complex.
        ValueError: ``wavelengths`` not one-dimensional, a wavelength that
            is not positive and finite, or a stack that ``guided_modes``
            cannot treat (its message names the wavelength, and the
            parameter if a builder failed).
        ImportError: ``dask`` or ``progress=True`` without the package
            (Dask's scheduler needs CPython).

    >>> import numpy as np
    >>> slab = [(1.444, 1), (3.476, 0.22), (1.444, 1)]
    >>> sweep(slab, [1.3, 1.55, 2.0]).round(4)
    array([[2.9682, 1.4792],
           [2.8478,    nan],
           [2.648 ,    nan]])
    >>> sweep(lambda d: [(1.444, 1), (3.476, d), (1.444, 1)], [1.55],
    ...       parameters=[0.22, 0.5]).shape
    (2, 1, 3)
    """
    import numpy as np

    if layout not in ("padded", "ragged", "long"):
        raise ValueError(f"argument 'layout': expected 'padded', 'ragged' or 'long', not {layout!r}")
    source: Union[PlainStack, Callable[[Any], StackLike]]
    if callable(layers):
        source = layers
    elif parameters is not None:
        raise TypeError("argument 'parameters': needs a function that builds the layers, not a stack")
    else:
        source = _native.plain_layers(layers)
    wavelength_values = _wavelength_array(wavelengths)
    if polarization is not None and not isinstance(polarization, Polarization):
        raise TypeError(
            f"argument 'polarization': '{type(polarization).__qualname__}' object cannot be "
            "converted to 'Polarization'"
        )
    polarization_value = 1 if polarization == Polarization.TM else 0
    mode_limit = _max_modes(max_modes)
    parameter_values = None if parameters is None else list(parameters)
    rows = 1 if parameter_values is None else len(parameter_values)
    columns = len(wavelength_values)
    points: list[list[list[float]]] = [[[] for _ in range(columns)] for _ in range(rows)]
    listed = [float(w) for w in wavelength_values]

    with progress_bar(rows * columns, progress) as advance:
        if dask is None or dask is False:
            for row in range(rows):
                row_source = (
                    source
                    if parameter_values is None
                    else build_stack(source, parameter_values[row], "parameter")  # type: ignore[arg-type]
                )
                for column in range(columns):
                    points[row][column] = solve_points(
                        row_source, listed[column : column + 1], polarization_value, mode_limit
                    )[0]
                    advance(1)
        else:
            with _dask.client_for(dask) as client:
                # Each parameter's stack is built once, in a worker, and goes to
                # the tasks of its row from there.
                row_sources: list[Any] = (
                    [source]
                    if parameter_values is None
                    else _dask.submit_each(client, build_stack, [
                        (source, parameter, "parameter") for parameter in parameter_values
                    ])
                )
                # About four tasks per thread of the cluster, each within one row.
                per_row = math.ceil(4 * _dask.thread_count(client) / rows) if rows else 1
                chunk = max(1, math.ceil(columns / per_row))
                spans = [
                    (row, start, min(start + chunk, columns))
                    for row in range(rows)
                    for start in range(0, columns, chunk)
                ]

                def done(index: int, result: list[list[float]]) -> None:
                    row, start, stop = spans[index]
                    points[row][start:stop] = result
                    advance(stop - start)

                tasks = [
                    (row_sources[row], listed[start:stop], polarization_value, mode_limit)
                    for row, start, stop in spans
                ]
                _dask.run(client, solve_points, tasks, done)

    if layout == "ragged":
        planes = [[np.array(point, dtype=np.float64) for point in row_points] for row_points in points]
        return planes if parameter_values is not None else planes[0]
    if layout == "long":
        return _long_format(points, wavelength_values)
    modes = max((len(point) for row in points for point in row), default=0)
    _warn_if_mostly_padding(points, rows * columns * modes)
    result = np.full((rows, columns, modes), np.nan, dtype=np.float64)
    for row_index, row_points in enumerate(points):
        for column, point in enumerate(row_points):
            result[row_index, column, : len(point)] = point
    return result if parameter_values is not None else result[0]


def _long_format(points: list[list[list[float]]], wavelengths: "NDArray[np.float64]") -> LongSweep:
    import numpy as np

    counts = np.array([len(point) for row in points for point in row], dtype=np.int64)
    columns = len(wavelengths)
    cells = np.arange(counts.size, dtype=np.int64)
    cell = np.repeat(cells, counts)
    starts = np.cumsum(counts) - counts
    return LongSweep(
        parameter_index=cell // columns if columns else cell,
        wavelength=wavelengths[cell % columns] if columns else np.zeros(0),
        mode=np.arange(cell.size, dtype=np.int64) - np.repeat(starts, counts),
        neff=np.array([value for row in points for point in row for value in point], dtype=np.float64),
    )


def _warn_if_mostly_padding(points: list[list[list[float]]], cells: int) -> None:
    size = cells * 8
    if size < PADDING_WARNING_BYTES:
        return
    values = sum(len(point) for row in points for point in row)
    if values * 2 >= cells:
        return
    warnings.warn(
        f"sweep: the padded result takes {size / 1e9:.2f} GB of which {100 * values / cells:.1f} % are "
        "values and the rest NaN; layout='ragged' or layout='long' holds the values alone",
        stacklevel=3,
    )
