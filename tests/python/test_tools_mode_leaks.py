"""The native functions behind Mode leave memory where it was: every working
path and every way of failing, called many times (under CPython, measured as
in test_leaks.py: Python objects, the C heap and the resident size)."""
import array
import gc
import math
import platform
import struct

import pytest

from ondulo import Polarization
from ondulo_tools import _native
from process_memory import status_kb, under_address_sanitizer

PYPY = platform.python_implementation() == "PyPy"
CALLS_PER_ENTRY = 3000
# A leak of 8 bytes per call exceeds this over CALLS_PER_ENTRY calls.
ALLOWED_BYTES = 4 * CALLS_PER_ENTRY

# The first failures of a process grow the interpreter's and tracemalloc's own
# tables for a while; a warm-up as long as the measurement lets them settle.
WARM_UP = CALLS_PER_ENTRY

OMEGA = 2 * math.pi / 1.55
LAYERS = [(1.444, 1.0), (3.476, 0.22), (1.0, 1.0)]
TE, TM = Polarization.TE, Polarization.TM
BETA = _native.guided_modes(LAYERS, OMEGA, TM)[0][0]
X = struct.pack("50d", *(0.05 * i - 1 for i in range(50)))
OUT = bytearray(6 * 50 * 16)

# The plasmon of one silver-glass interface, in a small region around it.
PLASMON_LAYERS = [(0.145 + 11.438j, 1.0), (1.444, 1.0)]
PLASMON_REGION = (1.4, 1.5, -0.01, 0.01)
PLASMON = _native.complex_modes(PLASMON_LAYERS, OMEGA, TM, PLASMON_REGION)[0][0]

# The lit field of LAYERS at a step of 0.05 has 45 samples.
LIT_X = array.array("d", bytes(45 * 8))


class ClaimsTooManyLayers:
    def __len__(self):
        return 2**24 + 1

    def __getitem__(self, index):
        return (1.5, 1.0)


CALLS = [
    ("lit field samples", lambda: _native.lit_field_samples(LAYERS, TE, 0.05), None),
    ("lit field, fields not complex", lambda: _native.illuminated_field(
        LAYERS, TE, OMEGA, 0.5, 0.05, LIT_X, array.array("d", bytes(45 * 96))), TypeError),
    ("lit field samples, step refused", lambda: _native.lit_field_samples(LAYERS, TE, -1.0), ValueError),
    ("fields, too many layers", lambda: _native.mode_fields(ClaimsTooManyLayers(), OMEGA, TM, BETA, X, OUT),
     ValueError),
    ("complex modes", lambda: _native.complex_modes(PLASMON_LAYERS, OMEGA, TM, PLASMON_REGION), None),
    ("complex fields", lambda: _native.complex_mode_fields(
        PLASMON_LAYERS, OMEGA, TM, PLASMON[0], PLASMON[2], PLASMON[3], X, OUT), None),
    ("complex properties", lambda: _native.complex_mode_properties(
        PLASMON_LAYERS, OMEGA, TM, PLASMON[0], PLASMON[2], PLASMON[3]), None),
    ("complex modes, a mode on the region's edge", lambda: _native.complex_modes(
        LAYERS, OMEGA, TM, (1.5, 3.0, 0.0, 0.5)), ValueError),
    ("complex modes, region of three numbers", lambda: _native.complex_modes(
        PLASMON_LAYERS, OMEGA, TM, (1.4, 1.5, 0.0)), TypeError),
    ("complex properties, leaky", lambda: _native.complex_mode_properties(
        PLASMON_LAYERS, OMEGA, TM, PLASMON[0], -PLASMON[2], PLASMON[3]), ValueError),
    ("fields", lambda: _native.mode_fields(LAYERS, OMEGA, TM, BETA, X, OUT), None),
    ("properties", lambda: _native.mode_properties(LAYERS, OMEGA, TM, BETA, [0.0, -0.1, 0.0]), None),
    ("overlap", lambda: _native.mode_overlap(LAYERS, OMEGA, TM, BETA, LAYERS, TM, BETA), None),
    ("fields, positions no buffer", lambda: _native.mode_fields(LAYERS, OMEGA, TM, BETA, [0.0], OUT),
     TypeError),
    ("fields, output too short", lambda: _native.mode_fields(LAYERS, OMEGA, TM, BETA, X, OUT[:16]),
     ValueError),
    ("fields, output read-only", lambda: _native.mode_fields(LAYERS, OMEGA, TM, BETA, X, bytes(OUT)),
     BufferError),
    ("fields, beta below the light line", lambda: _native.mode_fields(LAYERS, OMEGA, TM, 1.0, X, OUT),
     ValueError),
    ("properties, one dn/dlambda short", lambda: _native.mode_properties(LAYERS, OMEGA, TM, BETA, [0.0]),
     ValueError),
    ("dispersion", lambda: _native.mode_dispersion(LAYERS, OMEGA, TM, BETA, [0.0, -0.01, 0.1, 0, 0, 0, 0, 0, 0]),
     None),
    ("dispersion, two values short", lambda: _native.mode_dispersion(LAYERS, OMEGA, TM, BETA, [0.0] * 7),
     ValueError),
    ("dispersion, beta below the light line", lambda: _native.mode_dispersion(LAYERS, OMEGA, TM, 1.0, [0.0] * 9),
     ValueError),
    ("complex dispersion", lambda: _native.complex_mode_dispersion(
        PLASMON_LAYERS, OMEGA, TM, PLASMON[1], [0j, 0.1j, 0j, 0j, 0j, 0j]), None),
    ("complex dispersion, a value not a number", lambda: _native.complex_mode_dispersion(
        PLASMON_LAYERS, OMEGA, TM, PLASMON[1], [0j, "x", 0j, 0j, 0j, 0j]), TypeError),
    ("overlap, other stack refused",
     lambda: _native.mode_overlap(LAYERS, OMEGA, TM, BETA, [(1.0, "x")], TM, BETA), TypeError),
]


@pytest.fixture(scope="module")
def tracing():
    """tracemalloc on, and the reader of the C heap in use (as in test_leaks.py)."""
    import ctypes
    import tracemalloc

    class MallInfo2(ctypes.Structure):
        _fields_ = [(name, ctypes.c_size_t) for name in (
            "arena", "ordblks", "smblks", "hblks", "hblkhd", "usmblks", "fsmblks", "uordblks",
            "fordblks", "keepcost")]

    mallinfo2 = getattr(ctypes.CDLL(None), "mallinfo2", None)  # glibc's; None elsewhere
    in_use = None
    if mallinfo2 is not None:
        mallinfo2.restype = MallInfo2

        def in_use():
            info = mallinfo2()
            return info.uordblks + info.hblkhd

    tracemalloc.start()
    yield in_use
    tracemalloc.stop()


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
