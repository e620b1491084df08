"""A design sweep on a Dask cluster: every guided mode of thousands of graded-
index waveguides over a band of wavelengths, collected into one NumPy array.

The waveguide is made by ion exchange in glass (n = 1.51) under air: the
index rises at the surface by a step dn and falls back into the glass as
erfc(x / depth), here in 40 thin layers down to three times the depth. The
sweep covers a grid of steps and depths (80 x 100 = 8000 stacks by default) at
every wavelength of a band (21 wavelengths, 168000 points). Lengths are in
micrometres; at each wavelength the modes are solved at omega =
2*pi/wavelength, in 1/um.

    python examples/sweep_dask.py                          # a local cluster of 2 worker processes
    python examples/sweep_dask.py --workers 4
    python examples/sweep_dask.py --scheduler tcp://10.0.0.5:8786   # any running cluster
    python examples/sweep_dask.py --steps 4 --depths 5 --wavelengths 3   # small and quick
    python examples/sweep_dask.py --serial                 # no cluster, to compare
    python examples/sweep_dask.py --threads 2              # threads of this process, no cluster

A remote cluster: start a scheduler on one machine (``dask scheduler``, which
listens on port 8786) and workers on the others (``dask worker
tcp://SCHEDULER-HOST:8786 --nthreads 1 --nworkers CORES``), each with ondulo
installed in the same version, then pass ``--scheduler
tcp://SCHEDULER-HOST:8786``; ``sweep(..., dask="tcp://SCHEDULER-HOST:8786")``
or a ``distributed.Client`` does the same from your own code. The builder
``ion_exchanged`` travels to the workers by value, so they do not need this
script. Dask's scheduler port carries no authentication: keep it on a
private network or tunnel it (``ssh -L 8786:localhost:8786 SCHEDULER-HOST``).

The result, an array of shape (steps, depths, wavelengths, modes) with the
effective indices of each point largest first and NaN beyond its last mode,
goes to sweep.npy; a map of the number of guided modes at the middle
wavelength goes to sweep.png. Needs ``pip install 'ondulo[dask]'`` (and
``'ondulo[plot]'`` for the map, ``'ondulo[progress]'`` for a progress bar).
Dask's scheduler does not start under PyPy 3.9; ``--serial`` and
``--threads`` run there.

Each point of these 42-layer stacks takes about a quarter of a millisecond
of CPU (0.27 ms measured). The sweep sends the cluster tasks of about 0.1 s of work each (about a
thousand points, from the measured cost of the first ones), so the cluster's
cost per task is small beside its work; what remains is the cluster's start,
a second or two, and gathering the result. The default size is some 45 s of
CPU work serially, so that on W free cores the cluster's share, 45 s / W,
plus its start is well below the serial time; at a few thousand points (a
second of work) ``--serial`` wins. Where the cores are not free (other jobs
on the machine) the workers only get what is left of them: on a shared
2-core machine with a load average near 10, the default size took 102 s
serially, 111 s on a local cluster of 2 processes and 75 s on 2
threads (``--threads 2``).
"""
from __future__ import annotations

import argparse
import importlib.util
import math
import os
import sys
import time

import numpy as np

from ondulo import Polarization
from ondulo_tools import sweep

GLASS = 1.51
AIR = 1.0
SUBLAYERS = 40  # the graded profile in this many layers of equal thickness
REACH = 3.0  # down to this many depths below the surface, where erfc(3) = 2e-5


def ion_exchanged(design):
    """The stack of one design, ``(index step at the surface, depth in um)``:
    air, the graded layers from the surface down, the glass.

    It runs in the workers: a function at the top of a module, which Dask
    sends to them by value when the module is the script itself.
    """
    step, depth = design
    thickness = REACH * depth / SUBLAYERS
    graded = [(GLASS + step * math.erfc((k + 0.5) * thickness / depth), thickness) for k in range(SUBLAYERS)]
    return [(AIR, 1.0), *graded, (GLASS, 1.0)]


def run_sweep(steps, depths, wavelengths, polarization, dask, threads=None):
    """Every guided mode of every design at every wavelength: an array of
    shape (steps, depths, wavelengths, modes)."""
    designs = [(float(step), float(depth)) for step in steps for depth in depths]
    result = sweep(ion_exchanged, wavelengths, polarization, parameters=designs, dask=dask, workers=threads)
    return result.reshape(len(steps), len(depths), len(wavelengths), result.shape[-1])


def plot_mode_map(steps, depths, wavelength, counts, polarization_name, path, show):
    import matplotlib.pyplot as plt
    from matplotlib.colors import BoundaryNorm

    top = int(counts.max())
    colours = plt.get_cmap("viridis")
    norm = BoundaryNorm(np.arange(-0.5, top + 1.5), colours.N)
    figure, axes = plt.subplots(figsize=(8, 6), layout="constrained")
    mesh = axes.pcolormesh(depths, steps, counts, cmap=colours, norm=norm, shading="nearest")
    bar = figure.colorbar(mesh, ax=axes, ticks=range(top + 1))
    bar.set_label(f"number of guided {polarization_name} modes")
    if top >= 1 and min(counts.shape) > 1:
        lines = axes.contour(depths, steps, counts, levels=[0.5, 1.5], colors="white", linewidths=1.5)
        axes.clabel(lines, fmt={0.5: "cut-off", 1.5: "2nd mode"}, fontsize=9)
    axes.set_xlabel("depth of the exchanged layer (µm)")
    axes.set_ylabel("index step at the surface, dn")
    axes.set_title(f"Ion-exchanged glass waveguide (n = {GLASS} + dn·erfc(x / depth)) under air:\n"
                   f"guided {polarization_name} modes at {wavelength:.4g} µm; single-mode between the white lines",
                   fontsize=11)
    figure.savefig(path, dpi=120)
    if show:
        plt.show()
    plt.close(figure)


def main(argv=None):
    parser = argparse.ArgumentParser(description=__doc__, formatter_class=argparse.RawDescriptionHelpFormatter)
    where = parser.add_mutually_exclusive_group()
    where.add_argument("--workers", type=int, default=2,
                       help="worker processes of the local cluster (default 2)")
    where.add_argument("--scheduler", metavar="ADDRESS",
                       help="the scheduler of a running cluster, such as tcp://host:8786")
    where.add_argument("--serial", action="store_true",
                       help="the same sweep in this process, without a cluster, to compare")
    where.add_argument("--threads", type=int, metavar="N",
                       help="the same sweep on N threads of this process, without a cluster")
    parser.add_argument("--steps", type=int, default=80,
                        help="index steps dn from 0.005 to 0.1 (default 80)")
    parser.add_argument("--depths", type=int, default=100, help="depths from 0.5 to 10 um (default 100)")
    parser.add_argument("--wavelengths", type=int, default=21,
                        help="wavelengths from 1.45 to 1.65 um (default 21)")
    parser.add_argument("--polarization", choices=["TE", "TM"], default="TE", help="default TE")
    parser.add_argument("--output", default="sweep.npy", help="the array to write (default sweep.npy)")
    parser.add_argument("--plot", default="sweep.png", help="the PNG of the mode map (default sweep.png)")
    parser.add_argument("--no-plot", action="store_true", help="write the array and the summary only")
    parser.add_argument("--show", action="store_true", help="also show the plot in a window")
    args = parser.parse_args(argv)
    for name in ("workers", "steps", "depths", "wavelengths"):
        if getattr(args, name) < 1:
            parser.error(f"--{name}: at least 1")
    if args.threads is not None and args.threads < 1:
        parser.error("--threads: at least 1")

    if not args.serial and args.threads is None:
        try:
            import distributed
        except ImportError:
            sys.exit("sweep_dask.py needs Dask's distributed scheduler: pip install 'ondulo[dask]' "
                     "(it does not start under PyPy 3.9); --serial runs the sweep without it")

    steps = np.linspace(0.005, 0.1, args.steps)
    depths = np.linspace(0.5, 10.0, args.depths)
    wavelengths = np.linspace(1.45, 1.65, args.wavelengths)
    polarization = Polarization.TE if args.polarization == "TE" else Polarization.TM
    stacks = args.steps * args.depths
    print(f"{stacks} stacks ({args.steps} index steps from {steps[0]:g} to {steps[-1]:g}, "
          f"{args.depths} depths from {depths[0]:g} to {depths[-1]:g} um) x {args.wavelengths} "
          f"wavelengths from {wavelengths[0]:g} to {wavelengths[-1]:g} um, {args.polarization}: "
          f"{stacks * args.wavelengths} points")

    started = time.perf_counter()
    if args.serial:
        print("no cluster: in this process")
        result = run_sweep(steps, depths, wavelengths, polarization, None)
    elif args.threads is not None:
        print(f"no cluster: {args.threads} threads of this process")
        result = run_sweep(steps, depths, wavelengths, polarization, None, args.threads)
    elif args.scheduler:
        print(f"cluster: the scheduler at {args.scheduler}")
        result = run_sweep(steps, depths, wavelengths, polarization, args.scheduler)
    else:
        # Every service of the cluster, the dashboard included, on this machine only.
        with distributed.LocalCluster(n_workers=args.workers, threads_per_worker=1, host="127.0.0.1",
                                      dashboard_address="127.0.0.1:0") as cluster, distributed.Client(cluster) as client:
            print(f"cluster: local, {args.workers} worker processes, dashboard {client.dashboard_link}")
            result = run_sweep(steps, depths, wavelengths, polarization, client)
    elapsed = time.perf_counter() - started

    np.save(args.output, result)
    counts = np.count_nonzero(~np.isnan(result), axis=-1)
    print(f"result: array of shape {result.shape} (steps, depths, wavelengths, modes) in {elapsed:.1f} s, "
          f"saved to {os.path.abspath(args.output)}")
    print(f"guided {args.polarization} modes per point: {counts.min()} to {counts.max()}; stacks that guide "
          f"no mode over the whole band: {np.count_nonzero(np.all(counts == 0, axis=-1))}, exactly one: "
          f"{np.count_nonzero(np.all(counts == 1, axis=-1))}, of {stacks}")

    if args.no_plot:
        print("plot: not drawn (--no-plot)")
        return 0
    if importlib.util.find_spec("matplotlib") is None:
        print("plot: not drawn, matplotlib is not installed (pip install 'ondulo[plot]')")
        return 0
    middle = len(wavelengths) // 2
    plot_mode_map(steps, depths, wavelengths[middle], counts[:, :, middle], args.polarization,
                  args.plot, args.show)
    print(f"plot: {os.path.abspath(args.plot)}")
    return 0


if __name__ == "__main__":
    sys.exit(main())
