"""Effective indices of every guided mode over a grid of wavelengths and parameters."""
from __future__ import annotations

import math
from typing import TYPE_CHECKING, Any, Callable, Iterable, Optional, Sequence, SupportsFloat, Union

from ondulo import Polarization

from . import _dask, _native
from ._progress import progress_bar
from .stack_types import PlainStack, StackLike

if TYPE_CHECKING:
    import numpy as np
    from numpy.typing import NDArray

#: A stack, or the function that builds one from a parameter (or from the
#: wavelength, when ``sweep`` has no ``parameters``).
StackSource = Union[StackLike, Callable[[Any], StackLike]]


def solve_points(
    source: Union[PlainStack, Callable[[Any], StackLike]],
    parameter: Any,
    wavelengths: Sequence[float],
    polarization: int,
    build_per_wavelength: bool,
) -> list[list[float]]:
    """One task of a sweep: the guided modes at each wavelength of a row.

    Everything it takes is plain: a stack as ``(n, d)`` pairs or a picklable
    builder, a parameter, floats and the polarization's ``int`` value, so
    that it runs in any worker process; the stack is built there.
    """
    member = Polarization.TM if polarization else Polarization.TE
    rows = []
    stack: StackLike = () if callable(source) else source
    if callable(source) and not build_per_wavelength:
        stack = source(parameter)
    for wavelength in wavelengths:
        if callable(source) and build_per_wavelength:
            stack = source(wavelength)
        rows.append(_native.guided_modes(stack, 2 * math.pi / wavelength, member)[1])
    return rows


def sweep(
    layers: StackSource,
    wavelengths: Iterable[SupportsFloat],
    polarization: Optional[Polarization] = None,
    *,
    parameters: Optional[Sequence[Any]] = None,
    dask: Any = None,
    progress: Optional[bool] = None,
) -> NDArray[np.float64]:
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
    holds the modes largest first and is padded with NaN.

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
        TypeError: a wrong argument, such as a stack of the wrong form or
            ``parameters`` without a builder.
        ValueError: ``wavelengths`` not one-dimensional, or a stack that
            ``guided_modes`` cannot treat (raised from the point where it
            happens).
        ImportError: ``dask`` or ``progress=True`` without the package.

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

    wavelength_values = np.asarray(wavelengths, dtype=np.float64)
    if wavelength_values.ndim != 1:
        raise ValueError(
            f"argument 'wavelengths': expected a one-dimensional sequence, not {wavelength_values.ndim} dimensions"
        )
    if polarization is not None and not isinstance(polarization, Polarization):
        raise TypeError(
            f"argument 'polarization': '{type(polarization).__qualname__}' object cannot be "
            "converted to 'Polarization'"
        )
    polarization_value = 1 if polarization == Polarization.TM else 0
    source: Union[PlainStack, Callable[[Any], StackLike]]
    if callable(layers):
        source = layers
    elif parameters is not None:
        raise TypeError("argument 'parameters': needs a function that builds the layers, not a stack")
    else:
        source = _native.plain_layers(layers)
    rows = 1 if parameters is None else len(parameters)
    columns = len(wavelength_values)
    points: list[list[list[float]]] = [[[] for _ in range(columns)] for _ in range(rows)]
    listed = [float(w) for w in wavelength_values]

    def task(row: int, start: int, stop: int) -> tuple[Any, ...]:
        parameter = None if parameters is None else parameters[row]
        build_per_wavelength = callable(source) and parameters is None
        return (source, parameter, listed[start:stop], polarization_value, build_per_wavelength)

    with progress_bar(rows * columns, progress) as advance:
        if dask is None or dask is False:
            for row in range(rows):
                for column in range(columns):
                    points[row][column] = solve_points(*task(row, column, column + 1))[0]
                    advance(1)
        else:
            with _dask.client_for(dask) as client:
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

                _dask.run(client, solve_points, [task(*span) for span in spans], done)

    modes = max((len(point) for row in points for point in row), default=0)
    result = np.full((rows, columns, modes), np.nan, dtype=np.float64)
    for row_index, row_points in enumerate(points):
        for column, point in enumerate(row_points):
            result[row_index, column, : len(point)] = point
    return result if parameters is not None else result[0]
