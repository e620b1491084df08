"""Time sweep's three ways of running: here, on threads, on a local Dask cluster.

Run with the interpreter of a venv made by tools/venv.sh, for example
    .venv/python3/bin/python bench/bench_sweep.py
    .venv/python3/bin/python bench/bench_sweep.py --dask-points 100000   # shorter
    .venv/pypy3/bin/python bench/bench_sweep.py                          # no Dask under PyPy

1. Serial overhead: a 50 x 50 sweep (thickness x wavelength of a silicon
   slab) against the sum of the 2500 guided_modes calls it makes.
2. Threads: a sweep of a 40-layer stack, serially and with workers=2.
3. Dask: 10^6 points of a silicon slab (1000 thicknesses x 1000
   wavelengths), serially and on a local cluster of 2 single-threaded worker
   processes bound to 127.0.0.1: once with the cluster's start included, as
   dask=True would, and once on a cluster already running.

Wall-clock times (the speed-ups are about wall time), each the best of
--repeats runs; for threads also the process's CPU time over its wall time,
the cores it used at once on average; the machine's load average is printed beside them, since
other work on a shared machine takes cores from the threads and workers.
Every parallel result is checked against the serial one bit for bit.
Prints figures; asserts nothing on times.
"""
from __future__ import annotations

import argparse
import math
import os
import platform
import sys
import time

import numpy as np

from ondulo_tools import guided_modes, sweep


def silicon_slab(thickness):
    return [(1.444, 1.0), (3.476, thickness), (1.444, 1.0)]


def forty_layers(period):
    """A Bragg stack of 38 inner layers between silica, the period scaled."""
    inner = [(3.476 if i % 2 else 1.444, period * (0.3 if i % 2 else 0.7)) for i in range(38)]
    return [(1.444, 1.0), *inner, (1.444, 1.0)]


def best(run, repeats):
    """The shortest wall time of ``repeats`` runs, and the result."""
    return best_with_cpu(run, repeats)[0::2]


def best_with_cpu(run, repeats):
    """The shortest wall time, the process's CPU time in that run, and the result."""
    times = []
    result = None
    for _ in range(repeats):
        start, cpu = time.perf_counter(), time.process_time()
        result = run()
        times.append((time.perf_counter() - start, time.process_time() - cpu))
    wall, cpu = min(times)
    return wall, cpu, result


def load():
    return "load average %.1f" % os.getloadavg()[0]


def serial_overhead(repeats):
    thicknesses = np.linspace(0.1, 0.6, 50)
    wavelengths = np.linspace(1.2, 1.7, 50)
    stacks = [silicon_slab(float(t)) for t in thicknesses]
    omegas = [2 * math.pi / w for w in wavelengths.tolist()]

    def calls():
        for stack in stacks:
            for omega in omegas:
                guided_modes(stack, omega)

    bare, _ = best(calls, repeats)
    swept, _ = best(lambda: sweep(silicon_slab, wavelengths, parameters=thicknesses, progress=False), repeats)
    print(f"serial 50 x 50: sweep {swept * 1e3:.1f} ms, its 2500 guided_modes calls {bare * 1e3:.1f} ms, "
          f"ratio {swept / bare:.2f} (at most 1.5 wanted)  [{load()}]")


def threads(repeats, points):
    periods = np.linspace(0.3, 0.5, max(1, points // 100))
    wavelengths = np.linspace(1.3, 1.7, 100)
    serial_time, serial_cpu, serial = best_with_cpu(
        lambda: sweep(forty_layers, wavelengths, parameters=periods, progress=False), repeats
    )
    threaded_time, threaded_cpu, threaded = best_with_cpu(
        lambda: sweep(forty_layers, wavelengths, parameters=periods, workers=2, progress=False), repeats
    )
    same = threaded.tobytes() == serial.tobytes()
    # CPU time over wall time: how many cores the threads used at once on
    # average, whatever else the machine ran.
    print(f"threads, 40 layers, {serial.shape[0] * serial.shape[1]} points: serial {serial_time:.2f} s "
          f"(cores in use {serial_cpu / serial_time:.2f}), workers=2 {threaded_time:.2f} s, speed-up {serial_time / threaded_time:.2f} (1.7 wanted), "
          f"cores in use {threaded_cpu / threaded_time:.2f}, bit-identical {same}  [{load()}]")


def on_dask(repeats, points):
    import distributed

    side = max(1, round(math.sqrt(points)))
    thicknesses = np.linspace(0.1, 0.6, side)
    wavelengths = np.linspace(1.2, 1.7, side)

    def serial_run():
        return sweep(silicon_slab, wavelengths, parameters=thicknesses, progress=False)

    def cluster():
        return distributed.LocalCluster(n_workers=2, threads_per_worker=1, host="127.0.0.1",
                                        dashboard_address=None)

    def started_run():
        with cluster() as local, distributed.Client(local) as client:
            return sweep(silicon_slab, wavelengths, parameters=thicknesses, dask=client, progress=False)

    serial_time, serial = best(serial_run, repeats)
    print(f"dask, silicon slab, {side} x {side} = {side * side} points: serial {serial_time:.2f} s  [{load()}]")
    started_time, started = best(started_run, repeats)
    print(f"  local cluster of 2 processes, its start included: {started_time:.2f} s, speed-up "
          f"{serial_time / started_time:.2f} (1.6 wanted), bit-identical {started.tobytes() == serial.tobytes()}"
          f"  [{load()}]")
    with cluster() as local, distributed.Client(local) as client:
        client.submit(len, [1]).result()  # the workers are up
        running_time, running = best(
            lambda: sweep(silicon_slab, wavelengths, parameters=thicknesses, dask=client, progress=False), repeats
        )
    print(f"  on the cluster already running: {running_time:.2f} s, speed-up {serial_time / running_time:.2f}, "
          f"bit-identical {running.tobytes() == serial.tobytes()}  [{load()}]")


def main(argv=None):
    parser = argparse.ArgumentParser(description=__doc__, formatter_class=argparse.RawDescriptionHelpFormatter)
    parser.add_argument("--repeats", type=int, default=3, help="runs of each figure, the best kept (default 3)")
    parser.add_argument("--thread-points", type=int, default=4000, help="points of the 40-layer sweep (default 4000)")
    parser.add_argument("--dask-points", type=int, default=10**6, help="points of the Dask sweep (default 10^6)")
    parser.add_argument("--only", choices=["serial", "threads", "dask"], help="one section only")
    args = parser.parse_args(argv)
    print(f"{platform.python_implementation()} {platform.python_version()}, {os.cpu_count()} cores")
    if args.only in (None, "serial"):
        serial_overhead(args.repeats)
    if args.only in (None, "threads"):
        threads(args.repeats, args.thread_points)
    if args.only in (None, "dask"):
        if platform.python_implementation() != "CPython":
            print("dask: not under PyPy (Dask's scheduler needs CPython)")
        else:
            on_dask(args.repeats, args.dask_points)
    return 0


if __name__ == "__main__":
    sys.exit(main())
