"""Figures of ondulo under the interpreter that runs this script, as one table.

    tools/bench.sh [python3|pypy3]        (builds bench_core and runs this)
    python bench/bench_python.py --core build/bench/bench_core [--quick]

Sections: the search per (sample x layer) against the floor that bench_core
measures in the same run; the search per sample against the floors of every
layer and of distinct layers (one square root per distinct index, one
sine-cosine or exponential per distinct inner layer); field() per grid
sample against the field floor; reading result attributes against building the same lists in Python; peak
memory of a long and a short search; the NumPy yardstick of numpy_baseline.py
on the same stacks; one search at 10^8 first-level samples. Times are CPU
times (the machine is shared), medians of several runs. Prints figures;
asserts nothing.
"""
import argparse
import gc
import json
import math
import os
import platform
import random
import statistics
import subprocess
import sys
import time

import numpy_baseline
from ondulo import Layer, MultiLayer

OMEGA = 2 * math.pi / 1.55


def bragg(pairs):
    inner = [(3.476, 0.1115) if i % 2 == 0 else (1.444, 0.268) for i in range(2 * pairs)]
    return [(1.444, 1.0)] + inner + [(1.444, 1.0)]


def dbr_cavity(pairs):
    """A high-index cavity of half a wavelength between two mirrors of `pairs` pairs."""
    mirror = [(3.476, 0.1115), (1.444, 0.268)] * pairs
    return [(1.444, 1.0)] + mirror + [(3.476, 0.223)] + mirror[::-1] + [(1.444, 1.0)]


def unrepeated(count, seed=17):
    """`count` layers of which no two inner ones share an index or a thickness."""
    generator = random.Random(seed)
    inner = [(round(generator.uniform(1.5, 3.4), 6), round(generator.uniform(0.05, 0.3), 6))
             for _ in range(count - 2)]
    return [(1.444, 1.0)] + inner + [(1.444, 1.0)]


STACKS = [
    ("slab", [(1.45, 1.5), (1.60, 2.0), (1.45, 1.5)]),
    ("soi", [(1.444, 2.0), (3.476, 0.22), (1.0, 1.0)]),
    ("coupled slabs", [(1.45, 1.5), (3.2, 0.3), (1.45, 0.4), (3.2, 0.3), (1.45, 1.5)]),
    ("four films", [(1.0, 1.0), (2.0, 0.3), (1.6, 0.2), (2.2, 0.4), (1.5, 0.25), (1.45, 1.5)]),
    ("bragg 10", bragg(4)),
    ("bragg 40", bragg(19)),
    ("bragg 200", bragg(99)),
    ("dbr 2x30 cavity", dbr_cavity(30)),
    ("unrepeated 40", unrepeated(40)),
]


def median_time(function, number, repeat):
    """Median over `repeat` runs of the CPU time of one call, each run `number` calls."""
    times = []
    for _ in range(repeat):
        start = time.process_time_ns()
        for _ in range(number):
            function()
        times.append((time.process_time_ns() - start) / number)
    return statistics.median(times)


def calls_for(function, budget_ns=2e7):
    """How many calls fill about `budget_ns` of CPU time."""
    start = time.process_time_ns()
    function()
    once = max(time.process_time_ns() - start, 1)
    return max(1, int(budget_ns / once))


def timed(function, repeat):
    # The garbage of the figure before is collected first, so that a
    # collection it left for later (PyPy collects late) is not timed here.
    gc.collect()
    function()  # warm up (the JIT under PyPy)
    return median_time(function, calls_for(function), repeat)


def core_figures(core, repeat):
    """bench_core's medians, keyed by benchmark name."""
    command = [core, f"--omega={OMEGA!r}", "--benchmark_format=json",
               f"--benchmark_repetitions={repeat}", "--benchmark_report_aggregates_only=true",
               "--benchmark_min_time=0.05"]
    for name, layers in STACKS:
        command.append("--stack=" + name.replace(" ", "_") + ":" +
                       "/".join(f"{n!r},{d!r}" for n, d in layers))
    output = json.loads(subprocess.run(command, check=True, capture_output=True, text=True).stdout)
    figures = {}
    for entry in output["benchmarks"]:
        if entry.get("aggregate_name") == "median":
            # The inverted rate comes in seconds per unit.
            entry["ns_per_unit"] = entry["ns_per_unit"] * 1e9
            figures[entry["run_name"]] = entry
    return figures


def stack_of(layers):
    return MultiLayer([Layer(n, d) for n, d in layers])


def row(cells, widths):
    return "  ".join(str(c).rjust(w) if i else str(c).ljust(w) for i, (c, w) in enumerate(zip(cells, widths)))


def table(title, header, rows):
    widths = [max(len(str(r[i])) for r in [header] + rows) for i in range(len(header))]
    print(f"\n{title}")
    print(row(header, widths))
    for r in rows:
        print(row(r, widths))


def search_section(figures, repeat):
    rows = []
    for name, layers in STACKS:
        key = name.replace(" ", "_")
        search = figures[f"search/{key}"]
        floor = figures[f"floor/{key}"]["ns_per_unit"]
        stack = stack_of(layers)
        call = timed(lambda: stack.neff(OMEGA), repeat)
        per_unit = call / search["units"]
        core = search["ns_per_unit"]
        rows.append([name, len(layers), int(search["samples"]), f"{call / 1e3:.1f}",
                     f"{per_unit:.2f}", f"{core:.2f}", f"{floor:.2f}", f"{core / floor:.2f}",
                     f"{per_unit / floor:.2f}"])
    table("search: ns per (sample x layer) of the core's search and of one neff(omega) call",
          ["stack", "layers", "samples", "neff us", "call ns", "core ns", "floor ns",
           "core/floor", "call/floor"],
          rows)
    one_layer = MultiLayer([Layer(1.5, 1.0)])

    def nothing_to_scan():
        try:
            one_layer.neff(OMEGA)
        except Exception:
            pass

    print(f"neff on a one-layer stack (nothing to scan, raises): "
          f"{timed(nothing_to_scan, repeat) / 1e3:.3f} us")


def distinct_section(figures):
    """Per sample: the search against the floor of every layer and of distinct layers."""
    rows = []
    for name, layers in STACKS:
        key = name.replace(" ", "_")
        search = figures[f"search/{key}"]
        floor = figures[f"floor/{key}"]
        distinct = figures[f"distinct_floor/{key}"]
        count = len(layers)
        core = search["ns_per_unit"] * count
        field = figures.get(f"field/{key}")
        rows.append([name, count, int(distinct["distinct_indices"]), int(distinct["distinct_inner"]),
                     f"{core:.1f}", f"{floor['ns_per_unit'] * count:.1f}",
                     f"{distinct['ns_per_unit'] * count:.1f}",
                     f"{search['ns_per_unit'] / distinct['ns_per_unit']:.2f}",
                     f"{field['ns_per_unit']:.1f}" if field else "-"])
    table("distinct layers: the core's search per sample against the floor of every layer and of "
          "distinct layers, ns; field per grid sample",
          ["stack", "layers", "indices", "(n, d)", "search ns", "floor ns", "distinct floor ns",
           "search/distinct", "field ns/sample"],
          rows)


def field_section(figures, repeat):
    rows = []
    for name, layers in STACKS:
        key = name.replace(" ", "_")
        if f"field/{key}" not in figures:
            continue
        samples = figures[f"field/{key}"]["units"]
        floor = figures[f"field_floor/{key}"]["ns_per_unit"]
        stack = stack_of(layers)
        call = timed(lambda: stack.field(OMEGA), repeat)
        per_sample = call / samples
        rows.append([name, int(samples), f"{call / 1e3:.1f}", f"{per_sample:.2f}",
                     f"{figures[f'field/{key}']['ns_per_unit']:.2f}", f"{floor:.2f}",
                     f"{per_sample / floor:.2f}"])
    table("field: one field(omega) call (its search included), ns per grid sample",
          ["stack", "samples", "field us", "ns/sample", "core ns/sample", "floor ns", "ratio"],
          rows)


def list_section(repeat):
    stack = stack_of(STACKS[1][1])
    field = stack.field(OMEGA)
    index = stack.index()
    rows = []
    for owner, attribute in [("IndexData", "x"), ("IndexData", "n"), ("FieldData", "x"),
                             ("FieldData", "Ey"), ("FieldData", "Hx")]:
        result = index if owner == "IndexData" else field
        values = getattr(result, attribute)
        count = len(values)
        read = timed(lambda: getattr(result, attribute), repeat) / count
        if isinstance(values[0], complex):
            re = [v.real for v in values]
            im = [v.imag for v in values]
            build = timed(lambda: list(map(complex, re, im)), repeat) / count
            how = "list(map(complex, re, im))"
        else:
            build = timed(lambda: [v + 0.0 for v in values], repeat) / count
            how = "[v + 0.0 for v in values]"
        rows.append([f"{owner}.{attribute}", count, f"{read:.1f}", f"{build:.1f}", how,
                     f"{read / build:.2f}"])
    table("lists: reading a result attribute against building the same list in Python, ns per element",
          ["attribute", "elements", "read ns", "Python ns", "Python form", "ratio"], rows)


# The peak resident size comes from VmHWM, which starts afresh with the
# child's program: ru_maxrss would carry the parent's peak over a fork.
MEMORY_CHILD = """
import sys
from ondulo import Layer, MultiLayer

def peak_kb():
    with open("/proc/self/status") as status:
        return next(int(line.split()[1]) for line in status if line.startswith("VmHWM:"))

omega, d = float(sys.argv[1]), float(sys.argv[2])
stack = MultiLayer([Layer(1.0, 1.0), Layer(1.5, d), Layer(1.0, 1.0)])
before = peak_kb()
stack.neff(omega)
print(before, peak_kb())
"""


def memory_section():
    # (1.5 - 1.0) * omega / 0.01 first-level samples; omega * d fixed, so the
    # two stacks have the same mode.
    rows = []
    for samples in (10**5, 10**7):
        omega = samples * 0.01 / 0.5
        result = subprocess.run([sys.executable, "-c", MEMORY_CHILD, repr(omega), repr(2.0 / omega)],
                                check=True, capture_output=True, text=True)
        before, after = (int(v) for v in result.stdout.split())
        rows.append([f"{samples:.0e}", f"{before / 1024:.1f}", f"{after / 1024:.1f}"])
    table("memory: peak resident size of a process around one search, MB",
          ["first-level samples", "before", "after"], rows)


def baseline_section(repeat):
    rows = []
    for name, layers in STACKS:
        stack = stack_of(layers)
        search = timed(lambda: stack.neff(OMEGA), repeat)
        search_numpy = timed(lambda: numpy_baseline.neffs(layers, OMEGA), repeat)
        field = timed(lambda: stack.field(OMEGA), repeat)
        field_numpy = timed(lambda: numpy_baseline.field(layers, OMEGA, 0.001), repeat)
        rows.append([name, f"{search / 1e3:.1f}", f"{search_numpy / 1e3:.1f}",
                     f"{search_numpy / search:.1f}", f"{field / 1e3:.1f}",
                     f"{field_numpy / 1e3:.1f}", f"{field_numpy / field:.1f}"])
    table("baseline: NumPy (numpy_baseline.py) against ondulo, us per call",
          ["stack", "neff", "NumPy neff", "speed-up", "field", "NumPy field", "speed-up"], rows)


def long_search_section():
    omega = 10**8 * 0.01 / 0.5
    stack = MultiLayer([Layer(1.0, 1.0), Layer(1.5, 2.0 / omega), Layer(1.0, 1.0)])
    start_cpu, start_wall = time.process_time(), time.perf_counter()
    stack.neff(omega)
    print(f"\none search at 10^8 first-level samples (a three-layer slab): "
          f"{time.process_time() - start_cpu:.2f} s CPU, {time.perf_counter() - start_wall:.2f} s wall")


def main():
    parser = argparse.ArgumentParser(description=__doc__.splitlines()[0])
    parser.add_argument("--core", required=True, help="the bench_core executable")
    parser.add_argument("--repeat", type=int, default=5, help="runs per figure (median)")
    parser.add_argument("--quick", action="store_true", help="leave out the memory and 10^8 sections")
    arguments = parser.parse_args()
    import numpy
    print(f"{platform.python_implementation()} {platform.python_version()}, NumPy {numpy.__version__}, "
          f"{platform.machine()}, {os.cpu_count()} cores; CPU-time medians of {arguments.repeat} runs")
    figures = core_figures(arguments.core, arguments.repeat)
    search_section(figures, arguments.repeat)
    distinct_section(figures)
    field_section(figures, arguments.repeat)
    list_section(arguments.repeat)
    baseline_section(arguments.repeat)
    if not arguments.quick:
        memory_section()
        long_search_section()


if __name__ == "__main__":
    main()
