"""Time the effective-index search on the inputs that cost it most.

Run with the interpreter of a venv made by tools/venv.sh, for example
    .venv/python3/bin/python bench/bench_search.py [SAMPLES]
Each case runs in a child process, which reports its time, the mode count
the search ends with and its peak resident size. Prints figures; asserts
nothing.

- widest first level: a 60-layer stack whose first level scans SAMPLES
  samples (default 4e7), (n_max - n_min) * omega / 0.01. The first level is
  linear in that count; the search accepts up to 2^32 - 1 samples.
- rounding splits peaks: a stack with a strongly damping inner layer, whose
  characteristic function peaks so sharply that rounding breaks each peak
  into several at every refinement level; the candidates then multiply
  about sixfold per level, by the count the search reports.
"""
import subprocess
import sys

CASE = """
import random, sys, time
from ondulo import Layer, MultiLayer, Polarization

def peak_mb():
    with open("/proc/self/status") as status:
        for line in status:
            if line.startswith("VmHWM:"):
                return int(line.split()[1]) / 1024

layers, omega, polarization = {case}
stack = MultiLayer([Layer(n, d) for n, d in layers])
start = time.perf_counter()
try:
    answer = "n_eff %.9f; " % stack.neff(omega, polarization, 2**32 - 1)
except Exception as missing:  # the count is in the message
    answer = str(missing)
print("%.1f s, %s, peak %.0f MB" % (time.perf_counter() - start, answer, peak_mb()))
"""


def widest_first_level(samples):
    generator = __import__("random").Random(60)
    layers = [(generator.uniform(1.0, 5.0), generator.uniform(0.01, 2.0)) for _ in range(58)]
    layers = [(1.0, 1.0)] + layers + [(5.0, 1.0)]
    omega = samples * 0.01 / (5.0 - 1.0)
    return f"{layers!r}, {omega!r}, Polarization.TE"


SPLIT_PEAKS = ("[(2.0, 52.133918533749416), (1.45, 0.0), (2.0, -0.8671236565875851), "
               "(3.5, 3.28028865382583), (1.45, 0.0027991075606830177)], 8.38277137439332, "
               "Polarization.TM")


def run(name, case):
    result = subprocess.run([sys.executable, "-c", CASE.format(case=case)], capture_output=True,
                            text=True)
    print(f"  {name:28s} {(result.stdout or result.stderr).strip()}")


samples = float(sys.argv[1]) if len(sys.argv) > 1 else 4e7
print(f"{sys.implementation.name} {sys.version.split()[0]}")
run(f"widest first level ({samples:.0e})", widest_first_level(samples))
run("rounding splits peaks", SPLIT_PEAKS)
