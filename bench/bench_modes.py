"""Time the mode objects under the running interpreter: find_modes against
guided_modes, and Mode.fields per sample against MultiLayer.field.

Run with the interpreter of a venv made by tools/venv.sh, for example
    .venv/pypy3/bin/python bench/bench_modes.py
MultiLayer.field runs the effective-index search before it samples, so its
cost per sample is (field() - neff()) / samples, on a grid fine enough that
the sampling dominates; "field + arrays" adds reading its six lists into
NumPy arrays (as_arrays), which is what Mode.fields hands back. Prints
figures; asserts nothing.
"""
import math
import platform
import time
import timeit

import numpy as np

from ondulo import Layer, MultiLayer, Polarization
from ondulo_tools import as_arrays, find_modes, guided_modes

OMEGA = 2 * math.pi / 1.55


def layered(count):
    """The stack of the C++ benchmarks: outer 1.45, inner 3.4/1.6, 0.05 + 0.01*(i % 7) thick."""
    return [
        (1.45 if i in (0, count - 1) else (3.4 if i % 2 else 1.6), 0.05 + 0.01 * (i % 7))
        for i in range(count)
    ]


STACKS = {
    "SOI 0.22": [(1.444, 1.0), (3.476, 0.22), (1.0, 1.0)],
    "40 layers": layered(40),
}


def best(function, number):
    """Best of five runs of ``number`` calls, in CPU seconds per call."""
    return min(timeit.repeat(function, number=number, repeat=5, timer=time.process_time)) / number


def main():
    print(f"{platform.python_implementation()} {platform.python_version()}, omega = 2*pi/1.55")
    print()
    print(f"{'stack':<10} {'pol.':<4} {'modes':>5}  {'guided_modes':>12}  {'find_modes':>10}  "
          f"{'per mode':>9}")
    for name, layers in STACKS.items():
        for polarization, label in ((Polarization.TE, "TE"), (Polarization.TM, "TM")):
            count = len(guided_modes(layers, OMEGA, polarization))
            plain = best(lambda: guided_modes(layers, OMEGA, polarization), 200)
            objects = best(lambda: find_modes(layers, OMEGA, polarization), 200)
            print(f"{name:<10} {label:<4} {count:>5}  {plain * 1e3:>9.3f} ms  {objects * 1e3:>7.3f} ms  "
                  f"{(objects - plain) / count * 1e6:>6.2f} µs")
    print()
    print(f"{'stack':<10} {'pol.':<4} {'samples':>7}  {'Mode.fields':>11}  {'MultiLayer.field':>16}  "
          f"{'field + arrays':>14}   (per sample)")
    for name, layers in STACKS.items():
        for polarization, label in ((Polarization.TE, "TE"), (Polarization.TM, "TM")):
            stack = MultiLayer([Layer(n, d) for n, d in layers])
            stack.plot_step = 1e-4
            samples = len(stack.index().x)
            x = np.array(stack.index().x)
            mode = find_modes(layers, OMEGA, polarization)[0]
            fields = best(lambda: mode.fields(x), 20)
            search = best(lambda: stack.neff(OMEGA, polarization), 3)
            field = best(lambda: stack.field(OMEGA, polarization), 3)
            arrays = best(lambda: as_arrays(stack.field(OMEGA, polarization)), 3)
            print(f"{name:<10} {label:<4} {samples:>7}  {fields / samples * 1e9:>8.1f} ns  "
                  f"{(field - search) / samples * 1e9:>13.1f} ns  "
                  f"{(arrays - search) / samples * 1e9:>11.1f} ns")


if __name__ == "__main__":
    main()
