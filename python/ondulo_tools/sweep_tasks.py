"""The tasks of a sweep: blocks of points, what each carries, and their size.

A sweep's points form a grid of rows (one per parameter, or a single row)
by columns (the wavelengths). A task solves a block of it: whole rows, or a
slice of one row. Everything a task takes is plain (a stack as ``(n, d)``
floats, a picklable builder and its parameter, floats and the
polarization's ``int`` value), so that it runs in a thread of this process
or in any worker process of a cluster alike.
"""
from __future__ import annotations

import math
import os
import threading
import time
from itertools import chain
from typing import Any, Callable, List, NamedTuple, Optional, Sequence, Tuple, Union

from ondulo import Polarization

from . import _native
from .stack_types import PlainStack, StackLike

#: A task of a Dask sweep holds about this much work, in seconds: long next
#: to the cluster's own cost per task (a few milliseconds), short enough that
#: the tasks balance between workers and a lost one costs little.
DASK_TASK_SECONDS = 0.1

#: A task of a sweep on threads holds about this much work, in seconds.
THREAD_TASK_SECONDS = 0.01

#: The first points of a sweep, solved in one go to estimate the cost of a
#: point, stop once they took this long (or at the end of the first row, or
#: after PROBE_POINTS points).
PROBE_SECONDS = 0.005
PROBE_POINTS = 1000

#: One row of a block: what gives its stack, and how.
#: ``(stack, None)``: a stack of plain layers, or a builder of the wavelength;
#: ``(builder, (parameter,))``: the builder, to call with the parameter;
#: ``(stack, (parameter,), True)`` a stack already built from the parameter,
#: which messages still name.
Row = Tuple[Any, ...]


def with_context(error: Exception, context: str) -> Exception:
    """An exception of the same class whose message starts with ``context``,
    or ``error`` itself when its class cannot be made from a message."""
    try:
        renamed = type(error)(f"{context}: {error}")
    except Exception:  # noqa: BLE001 - any class that does not take a message
        return error
    return renamed if type(renamed) is type(error) else error


def first_item(pair: Tuple[Any, Any]) -> Any:
    """The first of a pair: a task's result without what came with it."""
    return pair[0]


def build_stack(build: Callable[[Any], StackLike], value: Any, name: str) -> PlainStack:
    """``build(value)`` as plain ``(n, d)`` floats; a failure of the builder or
    of its result's conversion names the value ("for parameter 0.22: ...")."""
    try:
        return _native.plain_layers(build(value))
    except Exception as error:
        raise with_context(error, f"building the layers for {name} {value!r}") from error


def solve_points(
    source: Union[PlainStack, Callable[[Any], StackLike]],
    wavelengths: Sequence[float],
    polarization: int,
    max_modes: int,
    parameter: Optional[Tuple[Any]] = None,
    stop: Optional[threading.Event] = None,
) -> List[List[float]]:
    """The guided modes at each wavelength of a row.

    ``source`` is a stack as ``(n, d)`` pairs, or a builder of the
    wavelength, which runs here once per wavelength. ``parameter``, the
    row's parameter in a 1-tuple, only names it in messages. Once ``stop``
    is set, no further point is begun (the points so far).
    """
    member = Polarization.TM if polarization else Polarization.TE
    guided_modes = _native.guided_modes
    two_pi = 2 * math.pi
    rows: List[List[float]] = []
    append = rows.append
    built = callable(source)
    for wavelength in wavelengths:
        if stop is not None and stop.is_set():
            break
        stack = build_stack(source, wavelength, "wavelength") if built else source  # type: ignore[arg-type]
        try:
            append(guided_modes(stack, two_pi / wavelength, member, max_modes)[1])  # type: ignore[arg-type]
        except ValueError as error:
            where = f"at wavelength {wavelength!r}"
            if parameter is not None:
                where = f"at parameter {parameter[0]!r}, wavelength {wavelength!r}"
            raise with_context(error, where) from error
    return rows


def row_stack(row: Row) -> Tuple[Any, Optional[Tuple[Any]]]:
    """The stack (or builder of the wavelength) of a row, and its parameter."""
    source, parameter = row[0], row[1]
    if parameter is not None and len(row) < 3:
        source = build_stack(source, parameter[0], "parameter")
    return source, parameter


def solve_block(
    rows: Sequence[Row],
    wavelengths: Sequence[float],
    polarization: int,
    max_modes: int,
    stop: Optional[threading.Event] = None,
) -> List[List[List[float]]]:
    """One task: the guided modes at the given wavelengths of every row.
    Once ``stop`` is set, no further point is begun (a partial block, which
    its caller, stopping, drops)."""
    solved = []
    for row in rows:
        if stop is not None and stop.is_set():
            break
        source, parameter = row_stack(row)
        solved.append(solve_points(source, wavelengths, polarization, max_modes, parameter, stop))
    return solved


def pack(rows: Sequence[Sequence[Sequence[float]]]) -> Tuple[Any, Any]:
    """The modes of a block as two NumPy arrays: the number of modes at each
    point, row by row (int64), and the modes one point after the other
    (float64). They pickle as two buffers, where lists cost a Python object
    per mode to send and to rebuild."""
    import numpy as np

    points = list(chain.from_iterable(rows))
    counts = np.fromiter(map(len, points), dtype=np.int64, count=len(points))
    values = np.fromiter(chain.from_iterable(points), dtype=np.float64, count=int(counts.sum()))
    return counts, values


def solve_block_packed(
    rows: Sequence[Row], wavelengths: Sequence[float], polarization: int, max_modes: int
) -> Tuple[Any, Any]:
    """One task of a cluster: ``solve_block``, its result packed."""
    return pack(solve_block(rows, wavelengths, polarization, max_modes))


class Probe(NamedTuple):
    """The first points of a sweep, solved to estimate the cost of one."""

    stack: Any
    """The first row's stack as built (or its source, if nothing was built)."""
    points: List[List[float]]
    """The modes at the first ``len(points)`` wavelengths of the first row."""
    seconds_per_point: float


def probe(row: Row, wavelengths: Sequence[float], polarization: int, max_modes: int) -> Probe:
    """Solves the first wavelengths of a row, its stack built once, until
    PROBE_SECONDS have passed; the points solved and their cost each."""
    start = time.perf_counter()
    source, parameter = row_stack(row)
    points: List[List[float]] = []
    limit = min(len(wavelengths), PROBE_POINTS)
    while len(points) < limit:
        done = len(points)
        step = max(1, min(limit - done, done))  # 1, 1, 2, 4, ...: few clock readings
        points += solve_points(source, wavelengths[done : done + step], polarization, max_modes, parameter)
        if time.perf_counter() - start >= PROBE_SECONDS:
            break
    seconds = time.perf_counter() - start
    return Probe(source, points, seconds / max(1, len(points)))


def chunk_for(seconds_per_point: float, task_seconds: float) -> int:
    """Points per task for tasks of about ``task_seconds`` of work."""
    if not seconds_per_point > 0.0:
        return PROBE_POINTS
    return max(1, int(task_seconds / seconds_per_point))


class Block(NamedTuple):
    """Rows ``first`` up to ``stop``, at the wavelengths ``start:end``."""

    first: int
    stop: int
    start: int
    end: int

    @property
    def points(self) -> int:
        return (self.stop - self.first) * (self.end - self.start)

    @property
    def shape(self) -> Tuple[int, int]:
        return (self.stop - self.first, self.end - self.start)


def plan(rows: int, columns: int, chunk: int, first_row_from: int = 0) -> List[Block]:
    """The blocks of about ``chunk`` points each that cover the grid, in
    order, except the first ``first_row_from`` points of the first row
    (solved already). A block holds whole rows when ``chunk`` is a row or
    more, and a slice of one row otherwise."""
    blocks = []
    row = 0
    if first_row_from and rows:
        for start in range(first_row_from, columns, chunk):
            blocks.append(Block(0, 1, start, min(start + chunk, columns)))
        row = 1
    if columns == 0:
        return blocks
    if chunk >= columns:
        per_task = chunk // columns
        for first in range(row, rows, per_task):
            blocks.append(Block(first, min(first + per_task, rows), 0, columns))
    else:
        for each in range(row, rows):
            for start in range(0, columns, chunk):
                blocks.append(Block(each, each + 1, start, min(start + chunk, columns)))
    return blocks


def chunk_size_value(value: Any) -> Optional[int]:
    """``chunk_size`` as a positive count of points, or None; errors name it."""
    if value is None:
        return None
    if isinstance(value, bool) or not hasattr(value, "__index__"):
        raise TypeError(f"argument 'chunk_size': must be an integer, not {type(value).__name__}")
    count = int(value.__index__())
    if count < 1:
        raise ValueError(f"argument 'chunk_size' must be at least 1, not {count}")
    return count


#: The most threads a sweep starts, per core this process may run on: more
#: only share the same cores (each thread holds its own buffers).
THREADS_PER_CORE = 4


def usable_cores() -> int:
    """The cores this process may run on."""
    try:
        return len(os.sched_getaffinity(0))
    except (AttributeError, OSError):  # not on Linux
        return os.cpu_count() or 1


def workers_value(value: Any) -> Optional[int]:
    """``workers`` as a positive count of threads, at most THREADS_PER_CORE
    per usable core, or None; errors name it."""
    if value is None:
        return None
    if isinstance(value, bool) or not hasattr(value, "__index__"):
        raise TypeError(f"argument 'workers': must be an integer, not {type(value).__name__}")
    count = int(value.__index__())
    if count < 1:
        raise ValueError(f"argument 'workers' must be at least 1, not {count}")
    return min(count, THREADS_PER_CORE * usable_cores())
