"""Time the Python entry points of ondulo under the running interpreter.

Run with the interpreter of a venv made by tools/venv.sh, for example
    .venv/pypy3/bin/python bench/bench_python.py
Prints figures; asserts nothing.
"""
import math
import platform
import timeit

from ondulo import Layer, MultiLayer, Polarization

omega = 2 * math.pi / 1.55
stack = MultiLayer([Layer(1.444, 1.0), Layer(3.476, 0.22), Layer(1.0, 1.0)])
layer = Layer(1.5, 0.2)


def best(statement, number):
    return min(timeit.repeat(statement, number=number, repeat=5, globals=globals())) / number


print(f"{platform.python_implementation()} {platform.python_version()}")
rows = [
    ("Layer(1.5, 0.2)", 20000),
    ("str(layer)", 20000),
    ("stack.plot_step", 20000),
    ("stack.neff(omega)", 20),
    ("stack.neff(omega, Polarization.TM, 0)", 20),
    ("stack.index()", 200),
    ("stack.index().x", 200),
    ("stack.field(omega)", 20),
    ("stack.field(omega).Ey", 20),
]
for statement, number in rows:
    seconds = best(statement, number)
    unit, scale = ("us", 1e6) if seconds < 1e-3 else ("ms", 1e3)
    print(f"  {statement:42s} {seconds * scale:10.2f} {unit}")
