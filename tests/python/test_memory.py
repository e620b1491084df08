"""Memory stays bounded while results are made and dropped in a loop.

Under PyPy the collector sees neither the arrays that results own nor the
objects that the C API builds, and on a machine with a large last-level cache
its nursery alone is hundreds of megabytes: the module has to account for
what it hands out.
"""
import os
import subprocess
import sys

import pytest

from conftest import PYPY
from process_memory import under_address_sanitizer

pytestmark = pytest.mark.skipif(
    under_address_sanitizer(), reason="the sanitizer's quarantine holds freed memory"
)

# ROUNDS rounds of field() and index() on a 52-sample grid, each reading one
# list; prints the rise of the peak resident size (VmHWM) in kB.
LOOP = """
import math, sys
from ondulo import Layer, MultiLayer

def peak_kb():
    with open("/proc/self/status") as status:
        for line in status:
            if line.startswith("VmHWM:"):
                return int(line.split()[1])

stack = MultiLayer([Layer(1.444, 0.2), Layer(3.476, 0.22), Layer(1.0, 0.1)])
stack.plot_step = 0.01
omega = 2 * math.pi / 1.55
assert len(stack.field(omega).Hz) == len(stack.index().n) == 52

def round_trip():
    stack.field(omega).Hz
    stack.index().n

for _ in range(200):
    round_trip()
before = peak_kb()
for _ in range(int(sys.argv[1])):
    round_trip()
print(peak_kb() - before)
"""


def test_a_loop_of_field_and_index_keeps_the_peak_bounded():
    # Before the module accounted for its results, PyPy's peak rose by 944 MB
    # on a machine with a 480 MB last-level cache, whose nursery is half of
    # that. The child gets that nursery on every machine: with a smaller one
    # PyPy collects sooner by itself and the loop would prove little.
    environment = dict(os.environ, PYPY_GC_NURSERY="240MB")
    # CPython frees every result at once, and a fifth of the rounds shows it
    rounds = 50_000 if PYPY else 10_000
    result = subprocess.run(
        [sys.executable, "-c", LOOP, str(rounds)], capture_output=True, text=True, timeout=600,
        env=environment,
    )
    assert result.returncode == 0, result.stderr
    rise_mb = int(result.stdout) / 1024
    assert rise_mb <= (150 if PYPY else 8), f"peak rose by {rise_mb:.0f} MB"


# Counts the collector's major-collection steps (PyPy's gc hooks) during
# 500 rounds, with the collector enabled or disabled; prints the count.
STEPS = """
import gc, sys
from ondulo import Layer, MultiLayer

steps = []
gc.hooks.on_gc_collect_step = lambda stats: steps.append(stats.count)

stack = MultiLayer([Layer(1.0, 0.5), Layer(2.0, 0.5)])
stack.plot_step = 0.001  # 1000 samples: 16 kB per result, 8 kB per list
if sys.argv[1] == "disabled":
    gc.disable()
for _ in range(500):
    stack.index().n
gc.enable()
[[] for _ in range(100)]  # the hooks run at the next safe point
print(sum(steps))
"""


@pytest.mark.skipif(not PYPY, reason="only PyPy's collector needs the module's steps")
@pytest.mark.parametrize("collector", ["enabled", "disabled"])
def test_the_module_steps_the_collector_unless_it_is_disabled(collector):
    result = subprocess.run(
        [sys.executable, "-c", STEPS, collector], capture_output=True, text=True, timeout=600
    )
    assert result.returncode == 0, result.stderr
    steps = int(result.stdout)
    if collector == "enabled":
        assert steps > 0
    else:
        assert steps == 0


# CALLS calls of one entry point that builds no large result, after a warm-up;
# prints the rise of the peak resident size in kB. Before every call counted
# the objects it passes through the C API, PyPy's peak rose by about 1 GB per
# million calls of guided_modes and 0.16 GB of neff on the test machine, and
# fell back to the start after gc.collect(): only the pacing was missing.
CALL_LOOP = """
import math, sys
from ondulo import Layer, MultiLayer
import ondulo_tools

def peak_kb():
    with open("/proc/self/status") as status:
        for line in status:
            if line.startswith("VmHWM:"):
                return int(line.split()[1])

silicon = [(1.444, 1.0), (3.476, 0.22), (1.0, 1.0)]
cheap = [(1.0, 1.0), (1.5, 0.5), (1.0, 1.0)]   # a search of 50 first-level samples
cheap_stack = MultiLayer([Layer(n, d) for n, d in cheap])
wavelengths = [1.2 + i * 1e-6 for i in range(100_000)]
calls = {
    "guided_modes": lambda: ondulo_tools.guided_modes(silicon, 4.05),
    "search_modes": lambda: ondulo_tools.search_modes(cheap, 1.0),
    "plain_layers": lambda: ondulo_tools.plain_layers(silicon),
    "neff": lambda: cheap_stack.neff(1.0),
    # one call of guided_modes per wavelength
    "sweep": lambda: ondulo_tools.sweep(silicon, wavelengths, progress=False),
}
call = calls[sys.argv[1]]
rounds = int(sys.argv[2])
if sys.argv[1] == "sweep":
    rounds //= len(wavelengths)
for _ in range(200 if sys.argv[1] != "sweep" else 1):
    call()
before = peak_kb()
for _ in range(rounds):
    call()
print(peak_kb() - before)
"""


# A million calls under PyPy take 10 to 25 s each.
@pytest.mark.parametrize("entry_point", [
    pytest.param(name, marks=[pytest.mark.slow] if PYPY else [])
    for name in ["guided_modes", "search_modes", "plain_layers", "neff", "sweep"]
])
def test_a_million_calls_keep_the_peak_bounded(entry_point):
    environment = dict(os.environ, PYPY_GC_NURSERY="240MB")
    calls = 1_000_000 if PYPY else 100_000
    result = subprocess.run(
        [sys.executable, "-c", CALL_LOOP, entry_point, str(calls)],
        capture_output=True, text=True, timeout=1800, env=environment,
    )
    assert result.returncode == 0, result.stderr
    rise_mb = int(result.stdout) / 1024
    assert rise_mb <= (150 if PYPY else 8), f"peak rose by {rise_mb:.0f} MB"
