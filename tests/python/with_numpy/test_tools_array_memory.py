"""The peak memory stays bounded over a million calls of the entry points
that return NumPy arrays.

Under PyPy the collector sees neither NumPy's memory nor the C-level objects
of the arrays a call fills; before these calls counted them towards its
steps, PyPy's peak rose by about 210 bytes per call of illuminated_field and
370 of Mode.fields, and kept rising.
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


# A million calls under PyPy take one to three minutes each; a hundred
# thousand of reflectance ten seconds or more under CPython.
@pytest.mark.parametrize("entry_point", [
    pytest.param(name, marks=[pytest.mark.slow] if PYPY or name == "reflectance" else [])
    for name in ["illuminated_field", "reflectance", "Mode.fields", "ComplexMode.fields"]
])
def test_a_million_calls_keep_the_peak_bounded(entry_point):
    # The nursery of a machine with a large last-level cache (test_memory.py).
    environment = dict(os.environ, PYPY_GC_NURSERY="240MB")
    calls = 1_000_000 if PYPY else 100_000
    result = subprocess.run(
        [sys.executable, "-c", CALL_LOOP, entry_point, str(calls)],
        capture_output=True, text=True, timeout=1800, env=environment,
    )
    assert result.returncode == 0, result.stderr
    rise_mb = int(result.stdout) / 1024
    assert rise_mb <= (150 if PYPY else 8), f"peak rose by {rise_mb:.0f} MB"
