"""Effective indices of every guided mode over a grid of wavelengths and parameters."""
from __future__ import annotations

import warnings
from typing import (
    TYPE_CHECKING,
    Any,
    Callable,
    Iterable,
    List,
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
# build_stack and solve_points stay importable from here, where they began.
from .sweep_tasks import (
    DASK_TASK_SECONDS,
    PROBE_POINTS,
    THREAD_TASK_SECONDS,
    Block,
    Row,
    with_context,
    build_stack,
    chunk_for,
    first_item,
    chunk_size_value,
    plan,
    probe,
    pack,
    solve_block,
    solve_block_packed,
    solve_points,
    workers_value,
)
from .frequency import _real
from .material_base import WavelengthRangeWarning, emit_range_warning, with_range_warnings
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


def _wavelength_array(wavelengths: Iterable[SupportsFloat]) -> "NDArray[np.float64]":
    """The wavelengths as a one-dimensional float64 array, each read once and
    converted as ``guided_modes`` converts ``omega``; positive and finite."""
    import numpy as np

    name = "wavelengths"
    if isinstance(wavelengths, (str, bytes)):
        raise TypeError(f"argument '{name}': must be an iterable of real numbers, not {type(wavelengths).__name__}")
    if not isinstance(wavelengths, np.ndarray):
        try:
            # item by item: list() would reserve room for the length that
            # the object claims, which may be anything
            wavelengths = [item for item in wavelengths]
        except TypeError:
            raise TypeError(
                f"argument '{name}': must be an iterable of real numbers, not {type(wavelengths).__name__}"
            ) from None
    array = np.asarray(wavelengths)
    if array.ndim != 1:
        raise ValueError(f"argument '{name}': expected a one-dimensional sequence, not {array.ndim} dimensions")
    # A view of a few bytes may stand for more wavelengths than a sweep
    # takes: refused before it is copied.
    if array.size > _native.MAX_SWEEP_POINTS:
        raise ValueError(f"argument '{name}': {array.size} wavelengths, more than the "
                         f"{_native.MAX_SWEEP_POINTS} points that a sweep may have")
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
    process, with Dask; in a thread of the pool, or this thread, with
    ``workers``); a builder of the wavelength once per wavelength.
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

    ``workers``: the number of threads that compute the points at once
    (``None`` or 1: this thread alone). The guided modes are computed in
    C++ with the interpreter lock released, so on a machine with that many
    free cores a sweep of costly points (long stacks) runs nearly that many
    times faster; builders, being Python, run one at a time. Not together
    with ``dask``.

    ``chunk_size``: the points of one task, on threads or on Dask. By
    default the first points of the sweep measure the cost of one, and a
    task holds about 0.01 s of work on threads and 0.1 s on Dask (at least
    four tasks per thread of the pool or cluster). A task of at least a row
    (``len(wavelengths)`` points) holds whole rows and builds their stacks;
    a smaller one holds a slice of one row, whose stack is built once for
    all of them. The result does not depend on it, nor on ``workers`` or
    ``dask``: every way gives the serial result bit for bit.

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
            parameter if a builder failed or the sweep has parameters).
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
    >>> bool((sweep(slab, [1.3, 1.55], workers=2) == sweep(slab, [1.3, 1.55]))[:, 0].all())
    True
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
    parameter_values = None if parameters is None else [item for item in parameters]
    chunk = chunk_size_value(chunk_size)
    threads = workers_value(workers)
    if threads is not None and not (dask is None or dask is False):
        raise TypeError(
            "argument 'workers': threads of this process, not with 'dask' (a cluster has its own)"
        )
    rows = 1 if parameter_values is None else len(parameter_values)
    columns = len(wavelength_values)
    if rows * columns > _native.MAX_SWEEP_POINTS:
        raise ValueError(f"{rows * columns} points, more than the {_native.MAX_SWEEP_POINTS} that a "
                         "sweep may have: split it, or sweep fewer values")
    listed = [float(w) for w in wavelength_values]
    row_sources: list[Row] = (
        [(source, None)] if parameter_values is None else [(source, (value,)) for value in parameter_values]
    )
    job = _Job(row_sources, listed, polarization_value, mode_limit, [])

    with progress_bar(rows * columns, progress) as advance:
        if dask is not None and dask is not False:
            _on_dask(job, dask, chunk, advance)
        elif threads is not None and threads > 1:
            _on_threads(job, threads, chunk, advance)
        else:
            _here(job, chunk, advance)

    # Every point's count of modes, then all modes in the grid's order.
    counts = np.zeros((rows, columns), dtype=np.int64)
    for block, block_counts, _ in job.blocks:
        counts[block.first : block.stop, block.start : block.end] = block_counts.reshape(block.shape)
    ends = np.cumsum(counts.ravel())
    flat = np.empty(int(ends[-1]) if ends.size else 0, dtype=np.float64)
    starts = (ends - counts.ravel()).reshape(rows, columns)
    for block, block_counts, values in job.blocks:
        first = starts[block.first : block.stop, block.start : block.end].ravel()
        within = np.arange(values.size) - np.repeat(np.cumsum(block_counts) - block_counts, block_counts)
        flat[np.repeat(first, block_counts) + within] = values

    if layout == "ragged":
        pieces = np.split(flat, ends[:-1]) if ends.size else []
        planes = [pieces[row * columns : (row + 1) * columns] for row in range(rows)]
        return planes if parameter_values is not None else planes[0]
    if layout == "long":
        return _long_format(counts.ravel(), flat, wavelength_values)
    modes = int(counts.max()) if counts.size else 0
    _warn_if_mostly_padding(flat.size, rows * columns * modes)
    result = np.full((rows, columns, modes), np.nan, dtype=np.float64)
    # Row by row, the values fill each point's first places in order.
    result[np.arange(modes) < counts.reshape(rows, columns, 1)] = flat
    return result if parameter_values is not None else result[0]


class _Job(NamedTuple):
    """What every way of running a sweep shares: its rows, wavelengths, the
    polarization's int value, the mode limit, and the grid of results."""

    rows: list[Row]
    wavelengths: list[float]
    polarization: int
    max_modes: int
    blocks: list[tuple[Block, Any, Any]]
    """Each block solved, with its results packed (``sweep_tasks.pack``)."""

    def store(self, block: Block, solved: list[list[list[float]]]) -> None:
        self.blocks.append((block, *pack(solved)))

    def store_packed(self, block: Block, packed: tuple[Any, Any]) -> None:
        self.blocks.append((block, *packed))

    def task(self, block: Block, rows: Optional[Sequence[Row]] = None) -> tuple[Any, ...]:
        """The arguments of ``solve_block`` for a block."""
        chosen = self.rows[block.first : block.stop] if rows is None else rows
        return (list(chosen), self.wavelengths[block.start : block.end], self.polarization, self.max_modes)


#: Points per call when a sweep runs here, one block after the other: the
#: progress bar moves in steps this large.
SERIAL_BLOCK = 256


def _here(job: _Job, chunk: Optional[int], advance: Callable[[int], None]) -> None:
    """Every point in this thread, in order."""
    columns = len(job.wavelengths)
    step = chunk or SERIAL_BLOCK
    for index, row in enumerate(job.rows):
        if row[1] is not None:
            # The row's stack, built once for all of its blocks.
            row = (build_stack(row[0], row[1][0], "parameter"), row[1], True)
        for start in range(0, columns, step):
            block = Block(index, index + 1, start, min(start + step, columns))
            job.store(block, solve_block(*job.task(block, [row])))
            advance(block.points)


def _first_points(job: _Job, result: Any, advance: Callable[[int], None]) -> Row:
    """Stores the probe's points; the first row with its stack as built."""
    solved = len(result.points)
    job.store(Block(0, 1, 0, solved), [result.points])
    advance(solved)
    first = job.rows[0]
    return (result.stack, first[1], True) if first[1] is not None else first


def _default_chunk(seconds_per_point: float, task_seconds: float, remaining: int, tasks_at_once: int) -> int:
    """Points per task for tasks of about ``task_seconds``, and at least
    TASKS_PER_THREAD tasks for each that runs at once, so that the work
    balances between them and none waits long for the last."""
    balanced = -(-remaining // (TASKS_PER_THREAD * tasks_at_once))
    return max(1, min(chunk_for(seconds_per_point, task_seconds), balanced))


#: A sweep on threads or Dask has at least this many tasks per thread (when
#: it has as many points).
TASKS_PER_THREAD = 4


def _blocks_and_rows(
    job: _Job, chunk: int, first_row: Row, solved: int, build: Callable[[int, Row], Row]
) -> list[tuple[Block, list[Row]]]:
    """The blocks of the rest of the sweep and the rows each task carries.
    A block that is a slice of a row takes the row's stack built once, by
    ``build(index, row)``; a block of whole rows builds its own."""
    blocks = plan(len(job.rows), len(job.wavelengths), chunk, solved)
    shared: dict[int, Row] = {0: first_row}
    tasks = []
    for block in blocks:
        rows: list[Row] = []
        for index in range(block.first, block.stop):
            row = job.rows[index]
            if index in shared:
                row = shared[index]
            elif row[1] is not None and block.end - block.start < len(job.wavelengths):
                row = shared.setdefault(index, build(index, row))
            rows.append(row)
        tasks.append((block, rows))
    return tasks


def _on_threads(job: _Job, threads: int, chunk: Optional[int], advance: Callable[[int], None]) -> None:
    """The points on a pool of ``threads`` threads: the C++ computations
    release the interpreter lock, so that they run at once. When the
    waiting thread is stopped (Ctrl-C, a failure), the tasks not begun are
    cancelled, those under way end at their next point, and the pool is shut
    down before the error goes on."""
    import threading
    from concurrent.futures import FIRST_EXCEPTION, ThreadPoolExecutor, wait

    if not job.rows or not job.wavelengths:
        return
    first = probe(job.rows[0], job.wavelengths[:PROBE_POINTS], job.polarization, job.max_modes)
    first_row = _first_points(job, first, advance)
    solved = len(first.points)
    remaining = len(job.rows) * len(job.wavelengths) - solved
    size = chunk or _default_chunk(first.seconds_per_point, THREAD_TASK_SECONDS, remaining, threads)

    def built(index: int, row: Row) -> Row:
        return (build_stack(row[0], row[1][0], "parameter"), row[1], True)

    tasks = _blocks_and_rows(job, size, first_row, solved, built)
    stop = threading.Event()
    with ThreadPoolExecutor(threads, thread_name_prefix="ondulo-sweep") as pool:
        running = {pool.submit(with_range_warnings, solve_block, *job.task(block, rows), stop): block
                   for block, rows in tasks}
        try:
            pending = set(running)
            while pending:
                finished, pending = wait(pending, return_when=FIRST_EXCEPTION)
                for future in sorted(finished, key=lambda each: running[each]):
                    values, caught = future.result()
                    _issue(caught)
                    job.store(running[future], values)
                    advance(running[future].points)
        finally:
            # Nothing is left to wait for once every task has ended; when the
            # loop was left early, the pool's shutdown waits only for the
            # points under way.
            stop.set()
            for future in running:
                future.cancel()


def _on_dask(job: _Job, dask: Any, chunk: Optional[int], advance: Callable[[int], None]) -> None:
    """The points in tasks on a Dask cluster, each holding about
    DASK_TASK_SECONDS of work, or ``chunk`` points."""
    with _dask.client_for(dask) as client:
        if not job.rows or not job.wavelengths:
            return
        # The first row's stack is built, and the cost of a point measured,
        # in a worker, on the first wavelengths.
        first, caught = client.submit(
            with_range_warnings, probe, job.rows[0], job.wavelengths[:PROBE_POINTS], job.polarization,
            job.max_modes, pure=False
        ).result()
        _issue(caught)
        first_row = _first_points(job, first, advance)
        solved = len(first.points)
        remaining = len(job.rows) * len(job.wavelengths) - solved
        size = chunk or _default_chunk(
            first.seconds_per_point, DASK_TASK_SECONDS, remaining, _dask.thread_count(client)
        )

        builds: List[Any] = []

        def built(index: int, row: Row) -> Row:
            # Built once, in a worker, with the builder's range warnings; the
            # row's tasks take the stack from there.
            pair = _dask.submit_each(client, with_range_warnings,
                                     [(build_stack, row[0], row[1][0], "parameter")])[0]
            builds.append(pair)
            return (_dask.submit_each(client, first_item, [(pair,)])[0], row[1], True)

        tasks = _blocks_and_rows(job, size, first_row, solved, built)

        def done(index: int, result: tuple[Any, Any]) -> None:
            block = tasks[index][0]
            packed, caught = result
            _issue(caught)
            job.store_packed(block, packed)
            advance(block.points)

        _dask.run(client, with_range_warnings,
                  [(solve_block_packed, *job.task(block, rows)) for block, rows in tasks], done)
        for pair in builds:
            _issue(pair.result()[1])


def _issue(caught: Sequence[WavelengthRangeWarning]) -> None:
    """The range warnings of a task that ran in another thread or process,
    issued in the caller's (sweep's caller's frame)."""
    for warning in caught:
        emit_range_warning(warning, stacklevel=5)


def _long_format(
    counts: "NDArray[np.int64]", flat: "NDArray[np.float64]", wavelengths: "NDArray[np.float64]"
) -> LongSweep:
    import numpy as np

    columns = len(wavelengths)
    cell = np.repeat(np.arange(counts.size, dtype=np.int64), counts)
    starts = np.cumsum(counts) - counts
    return LongSweep(
        parameter_index=cell // columns if columns else cell,
        wavelength=wavelengths[cell % columns] if columns else np.zeros(0),
        mode=np.arange(cell.size, dtype=np.int64) - np.repeat(starts, counts),
        neff=flat,
    )


def _warn_if_mostly_padding(values: int, cells: int) -> None:
    size = cells * 8
    if size < PADDING_WARNING_BYTES:
        return
    if values * 2 >= cells:
        return
    warnings.warn(
        f"sweep: the padded result takes {size / 1e9:.2f} GB of which {100 * values / cells:.1f} % are "
        "values and the rest NaN; layout='ragged' or layout='long' holds the values alone",
        stacklevel=4,  # the caller of ondulo_tools.sweep
    )
