"""The peak memory stays bounded over many calls of the entry points that
return NumPy arrays.

Under PyPy the collector sees neither NumPy's memory nor the C-level objects
of the arrays a call fills; before these calls counted them towards its
steps, PyPy's peak rose by about 250 bytes per call of illuminated_field
(40 MB over 150,000 calls, 110 MB over 450,000) and 370 of Mode.fields, and
kept rising; with the count it rises by 5 to 13 MB and stays there.
"""
import os
import platform
import subprocess
import sys

import pytest

from process_memory import under_address_sanitizer

PYPY = platform.python_implementation() == "PyPy"

pytestmark = [
    pytest.mark.child_processes,
    pytest.mark.skipif(under_address_sanitizer(), reason="the sanitizer's quarantine holds freed memory"),
]

# CALLS calls of one entry point, after a warm-up; prints the rise of the
# peak resident size (VmHWM) in kB. Each call returns arrays of some 50
# samples or points.
CALL_LOOP = """
import sys
import numpy as np
import ondulo_tools

def peak_kb():
    with open("/proc/self/status") as status:
        for line in status:
            if line.startswith("VmHWM:"):
                return int(line.split()[1])

silicon = [(1.444, 1.0), (3.476, 0.22), (1.0, 1.0)]
leaky = [(1.444, 1.0), (3.476, 0.22), (1.444 + 1e-3j, 1.0)]
wavelengths = np.linspace(1.2, 1.8, 50)
x = np.linspace(-1.0, 1.0, 50)
guided = ondulo_tools.find_modes(silicon, wavelength=1.55)[0]
lossy = ondulo_tools.find_modes(leaky, wavelength=1.55)[0]
calls = {
    # 45 samples
    "illuminated_field": lambda: ondulo_tools.illuminated_field(silicon, wavelength=1.55, plot_step=0.05),
    "reflectance": lambda: ondulo_tools.reflectance(silicon, wavelength=wavelengths),
    "Mode.fields": lambda: guided.fields(x),
    "ComplexMode.fields": lambda: lossy.fields(x),
}
call = calls[sys.argv[1]]
for _ in range(200):
    call()
before = peak_kb()
for _ in range(int(sys.argv[2])):
    call()
print(peak_kb() - before)
"""


# Under PyPy a call costs 100 to 450 us (NumPy through the C API), so a
# million calls would take 2 to 7 minutes each: 300,000 calls show a rise
# of 250 bytes a call well past the bound, and reflectance, whose peak never
# rose, gets 100,000. Under CPython 100,000 calls of reflectance take ten
# seconds or more.
PYPY_CALLS = {"illuminated_field": 300_000, "reflectance": 100_000, "Mode.fields": 300_000,
              "ComplexMode.fields": 300_000}


@pytest.mark.parametrize("entry_point", [
    pytest.param(name, marks=[pytest.mark.slow] if PYPY or name == "reflectance" else [])
    for name in PYPY_CALLS
])
def test_many_calls_keep_the_peak_bounded(entry_point):
    # The nursery of a machine with a large last-level cache (test_memory.py).
    environment = dict(os.environ, PYPY_GC_NURSERY="240MB")
    calls = PYPY_CALLS[entry_point] if PYPY else 100_000
    result = subprocess.run(
        [sys.executable, "-c", CALL_LOOP, entry_point, str(calls)],
        capture_output=True, text=True, timeout=1800, env=environment,
    )
    assert result.returncode == 0, result.stderr
    rise_mb = int(result.stdout) / 1024
    assert rise_mb <= (40 if PYPY else 8), f"peak rose by {rise_mb:.0f} MB"
