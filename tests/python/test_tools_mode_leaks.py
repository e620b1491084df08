"""The native functions behind Mode leave memory where it was: every working
path and every way of failing, called many times (under CPython, measured as
in test_leaks.py: Python objects, the C heap and the resident size)."""
import gc
import math
import struct

import pytest

from conftest import PYPY
from ondulo import Polarization
from ondulo_tools import _native
from process_memory import status_kb, under_address_sanitizer
from test_leaks import ALLOWED_BYTES, CALLS_PER_ENTRY, tracing  # noqa: F401 - the fixture

# The first failures of a process grow the interpreter's and tracemalloc's own
# tables for a while; a warm-up as long as the measurement lets them settle.
WARM_UP = CALLS_PER_ENTRY

OMEGA = 2 * math.pi / 1.55
LAYERS = [(1.444, 1.0), (3.476, 0.22), (1.0, 1.0)]
TE, TM = Polarization.TE, Polarization.TM
BETA = _native.guided_modes(LAYERS, OMEGA, TM)[0][0]
X = struct.pack("50d", *(0.05 * i - 1 for i in range(50)))

CALLS = [
    ("fields", lambda: _native.mode_fields(LAYERS, OMEGA, TM, BETA, X), None),
    ("properties", lambda: _native.mode_properties(LAYERS, OMEGA, TM, BETA, [0.0, -0.1, 0.0]), None),
    ("overlap", lambda: _native.mode_overlap(LAYERS, OMEGA, TM, BETA, LAYERS, TM, BETA), None),
    ("fields, positions not bytes", lambda: _native.mode_fields(LAYERS, OMEGA, TM, BETA, [0.0]),
     TypeError),
    ("fields, beta below the light line", lambda: _native.mode_fields(LAYERS, OMEGA, TM, 1.0, X),
     ValueError),
    ("properties, one dn/dlambda short", lambda: _native.mode_properties(LAYERS, OMEGA, TM, BETA, [0.0]),
     ValueError),
    ("overlap, other stack refused",
     lambda: _native.mode_overlap(LAYERS, OMEGA, TM, BETA, [(1.0, "x")], TM, BETA), TypeError),
]


def run(call, outcome):
    if outcome is None:
        call()
        return
    with pytest.raises(outcome):
        call()


@pytest.mark.skipif(PYPY, reason="PyPy frees in bulk; its levelled-off heap is measured in test_leaks.py")
@pytest.mark.skipif(under_address_sanitizer(), reason="LeakSanitizer checks for leaks there")
@pytest.mark.parametrize("name, call, outcome", CALLS, ids=[name for name, _, _ in CALLS])
def test_a_mode_function_called_many_times_keeps_memory_flat(tracing, name, call, outcome):
    import tracemalloc

    c_heap = tracing
    for _ in range(WARM_UP):
        run(call, outcome)

    def growth():
        """Bytes gained over CALLS_PER_ENTRY calls: Python objects, C heap, resident size."""
        gc.collect()
        traced = tracemalloc.get_traced_memory()[0]
        heap = c_heap() if c_heap else 0
        rss = status_kb("VmRSS")
        for _ in range(CALLS_PER_ENTRY):
            run(call, outcome)
        gc.collect()
        return (tracemalloc.get_traced_memory()[0] - traced, (c_heap() if c_heap else 0) - heap,
                (status_kb("VmRSS") - rss) * 1024)

    # A leak grows memory in every round; the allocator's and the process's
    # own occasional steps (a new arena, a page) come once. So one of three
    # rounds within the bound passes.
    rounds = []
    for _ in range(3):
        rounds.append(growth())
        if max(rounds[-1]) <= ALLOWED_BYTES:
            return
    pytest.fail(f"memory grew in every round (Python objects, C heap, resident size): {rounds}")
