"""Time the companion's mode functions against ondulo's search, under the
running interpreter.

Run with the interpreter of a venv made by tools/venv.sh, for example
    .venv/pypy3/bin/python bench/bench_tools.py
For each stack: every guided mode (guided_modes), every index of one search
(search_modes), and the same indices asked of MultiLayer.neff mode by mode
(K modes cost K + 1 searches). Prints figures; asserts nothing.
"""
import math
import platform
import timeit

from ondulo import Layer, MultiLayer, Polarization
from ondulo_tools import guided_modes, search_modes

OMEGA = 2 * math.pi / 1.55


def layered(count):
    """The stack of the C++ benchmarks: outer 1.45, inner 3.4/1.6, 0.05 + 0.01*(i % 7) thick."""
    return [
        (1.45 if i in (0, count - 1) else (3.4 if i % 2 else 1.6), 0.05 + 0.01 * (i % 7))
        for i in range(count)
    ]


def neff_loop(stack, polarization):
    found = []
    while True:
        try:
            found.append(stack.neff(OMEGA, polarization, len(found)))
        except Exception:  # noqa: BLE001 - the end of the list
            return found


def best_ms(function, number):
    return min(timeit.repeat(function, number=number, repeat=5)) / number * 1e3


STACKS = [
    ("SOI 220 nm", [(1.444, 1.0), (3.476, 0.22), (1.0, 1.0)]),
    ("40 layers", layered(40)),
    ("70 layers", layered(70)),
]

print(f"{platform.python_implementation()} {platform.python_version()}")
print(f"{'stack':12s} {'pol':3s} {'guided':>6s} {'found':>5s} {'guided_modes':>13s} "
      f"{'search_modes':>13s} {'neff loop':>10s} {'guided/search':>14s} {'loop/search':>12s}")
for name, layers in STACKS:
    stack = MultiLayer([Layer(n, d) for n, d in layers])
    for polarization, label in ((Polarization.TE, "TE"), (Polarization.TM, "TM")):
        modes = guided_modes(layers, OMEGA, polarization)
        found = search_modes(layers, OMEGA, polarization)
        guided_ms = best_ms(lambda: guided_modes(layers, OMEGA, polarization), 20)
        search_ms = best_ms(lambda: search_modes(layers, OMEGA, polarization), 3)
        loop_ms = best_ms(lambda: neff_loop(stack, polarization), 1)
        print(f"{name:12s} {label:3s} {len(modes):6d} {len(found):5d} {guided_ms:10.3f} ms "
              f"{search_ms:10.3f} ms {loop_ms:7.1f} ms {guided_ms / search_ms:14.3f} "
              f"{loop_ms / search_ms:12.1f}")
