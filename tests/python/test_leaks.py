"""No entry point leaks: every working path and every way of failing, called
many thousands of times, leaves memory where it was.

Under CPython each entry point is measured on its own, after a warm-up, by
tracemalloc (Python objects), by the C heap in use (the arrays of the C++
side) and by the resident size. Under PyPy, whose collector frees later and
in bulk, a child process repeats all of them round after round and its
resident size must stop growing once the heap has levelled off.
"""
import ctypes
import gc
import os
import subprocess
import sys

import pytest

from conftest import PYPY
from entry_points import CALLS, run
from process_memory import status_kb, under_address_sanitizer

CALLS_PER_ENTRY = 3000
WARM_UP = 300
# A leak of 8 bytes per call exceeds this over CALLS_PER_ENTRY calls, in
# each of the three measures.
ALLOWED_BYTES = 4 * CALLS_PER_ENTRY


class MallInfo2(ctypes.Structure):
    _fields_ = [
        (name, ctypes.c_size_t)
        for name in ("arena", "ordblks", "smblks", "hblks", "hblkhd", "usmblks", "fsmblks",
                     "uordblks", "fordblks", "keepcost")
    ]


def c_heap_reader():
    """Bytes in use on the C heap (glibc's mallinfo2), or None where another C
    library has no such count."""
    if PYPY:
        return None
    mallinfo2 = getattr(ctypes.CDLL(None), "mallinfo2", None)
    if mallinfo2 is None:
        return None
    mallinfo2.restype = MallInfo2

    def in_use():
        info = mallinfo2()
        return info.uordblks + info.hblkhd

    return in_use


@pytest.fixture(scope="module")
def tracing():
    import tracemalloc  # CPython's

    tracemalloc.start()
    yield c_heap_reader()
    tracemalloc.stop()


@pytest.mark.skipif(PYPY, reason="PyPy frees in bulk: see the next test")
@pytest.mark.skipif(
    under_address_sanitizer(),
    reason="LeakSanitizer checks for leaks there, and takes tracemalloc's own caches for leaks",
)
@pytest.mark.parametrize("name, call, outcome", CALLS, ids=[name for name, _, _ in CALLS])
def test_an_entry_point_called_many_times_keeps_memory_flat(tracing, name, call, outcome):
    import tracemalloc

    c_heap = tracing
    for _ in range(WARM_UP):
        run(call, outcome)
    gc.collect()
    traced = tracemalloc.get_traced_memory()[0]
    heap = c_heap() if c_heap else 0
    rss = status_kb("VmRSS")
    for _ in range(CALLS_PER_ENTRY):
        run(call, outcome)
    gc.collect()
    assert tracemalloc.get_traced_memory()[0] - traced <= ALLOWED_BYTES
    if c_heap:
        assert c_heap() - heap <= ALLOWED_BYTES
    assert (status_kb("VmRSS") - rss) * 1024 <= ALLOWED_BYTES


# Runs every entry point ROUNDS times CALLS times and prints the resident size
# in kB after each round.
ROUNDS = """
import gc, sys
sys.path.insert(0, sys.argv[1])
from entry_points import CALLS, run
from process_memory import status_kb

for _ in range(int(sys.argv[2])):
    for name, call, outcome in CALLS:
        for _ in range(int(sys.argv[3])):
            run(call, outcome)
    gc.collect()
    gc.collect()
    print(status_kb("VmRSS"))
"""


@pytest.mark.skipif(not PYPY, reason="CPython is measured entry by entry")
@pytest.mark.slow
def test_no_entry_point_leaks_once_pypy_levelled_off():
    rounds, calls = 12, 800
    # A small nursery makes the heap level off within a few rounds rather
    # than after hundreds of megabytes (half the last-level cache).
    environment = dict(os.environ, PYPY_GC_NURSERY="1MB")
    result = subprocess.run(
        [sys.executable, "-c", ROUNDS, os.path.dirname(__file__), str(rounds), str(calls)],
        capture_output=True, text=True, timeout=600, env=environment,
    )
    assert result.returncode == 0, result.stderr
    levels = [int(line) for line in result.stdout.split()]
    assert len(levels) == rounds
    # from the middle round on, the calls of the second half at 8 bytes each
    leak_kb = 8 * len(CALLS) * calls * (rounds - 1 - rounds // 2) / 1024
    assert levels[-1] - levels[rounds // 2] < leak_kb, levels
