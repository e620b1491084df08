"""Group-velocity dispersion of a silicon and a silicon-nitride slab: the
dispersion parameter D against wavelength, with the zero-dispersion
wavelengths marked.

The silicon slab is 700 nm of Si on oxide under air, its TM0 mode; the
nitride slab 800 nm of Si3N4 on oxide under air, its TE0 mode (anomalous
between its two zero-dispersion wavelengths). D comes from
Mode.dispersion(): exact derivatives of the dispersion relation, with the
materials' dispersion (the catalogue's Si, Si3N4 and SiO2). D > 0 is
anomalous dispersion. A zero of D between two samples is refined by
bisection on the sign of beta2.

    python examples/gvd.py                 # gvd.png here
    python examples/gvd.py --no-plot
"""
from __future__ import annotations

import argparse
import importlib.util
import os
import sys

import numpy as np

from ondulo import Polarization
from ondulo_tools import Stack, find_modes

SLABS = {
    "Si 700 nm TM0": (Stack([("SiO2", 3.0), ("Si", 0.7), (1.0, 3.0)]), Polarization.TM),
    "Si3N4 800 nm TE0": (Stack([("SiO2", 3.0), ("Si3N4", 0.8), (1.0, 3.0)]), Polarization.TE),
}


def dispersion(stack, polarization, wavelength):
    """The fundamental mode's Dispersion at one wavelength."""
    return find_modes(stack, wavelength=wavelength, polarization=polarization)[0].dispersion()


def zero_dispersion(stack, polarization, low, high, steps=45):
    """The wavelength in [low, high] where beta2 changes sign, by bisection."""
    sign = np.sign(dispersion(stack, polarization, low).beta2)
    for _ in range(steps):
        middle = 0.5 * (low + high)
        if np.sign(dispersion(stack, polarization, middle).beta2) == sign:
            low = middle
        else:
            high = middle
    return 0.5 * (low + high)


def main(argv=None):
    parser = argparse.ArgumentParser(description=__doc__, formatter_class=argparse.RawDescriptionHelpFormatter)
    parser.add_argument("--wavelengths", type=float, nargs=3, default=[1.2, 2.5, 53],
                        metavar=("FIRST", "LAST", "COUNT"), help="the wavelength grid in um")
    parser.add_argument("--output", default="gvd.png", help="the PNG to write")
    parser.add_argument("--no-plot", action="store_true", help="print the tables only")
    parser.add_argument("--show", action="store_true", help="also show the plot in a window")
    args = parser.parse_args(argv)
    wavelengths = np.linspace(args.wavelengths[0], args.wavelengths[1], int(args.wavelengths[2]))

    curves = {}
    zeros = {}
    for name, (stack, polarization) in SLABS.items():
        values = [dispersion(stack, polarization, w) for w in wavelengths]
        curves[name] = np.array([value.D for value in values])
        beta2 = np.array([value.beta2 for value in values])
        changes = np.flatnonzero(np.sign(beta2[:-1]) != np.sign(beta2[1:]))
        zeros[name] = [zero_dispersion(stack, polarization, wavelengths[i], wavelengths[i + 1])
                       for i in changes]
        print(name)
        print(f"{'wl um':>7}  {'n_g':>8}  {'beta2 ps2/km':>13}  {'D ps/(nm km)':>13}")
        for w, value in zip(wavelengths, values):
            print(f"{w:7.4f}  {value.group_index:8.5f}  {value.beta2:13.3f}  {value.D:13.3f}")
        for zero in zeros[name]:
            print(f"zero dispersion: {name} at {zero:.6f} um")

    if args.no_plot:
        print("plot: not drawn (--no-plot)")
        return 0
    if importlib.util.find_spec("matplotlib") is None:
        print("plot: not drawn (matplotlib is not installed; pip install matplotlib)")
        return 0
    import matplotlib

    if not args.show and "MPLBACKEND" not in os.environ:
        matplotlib.use("Agg")
    import matplotlib.pyplot as plt

    # one panel per slab: their D differ by two orders of magnitude
    figure, panels = plt.subplots(1, 2, figsize=(11, 4.5))
    for axes, (name, values), colour in zip(panels, curves.items(), ("tab:blue", "tab:orange")):
        axes.plot(wavelengths, values, "-", color=colour, label=name)
        for zero in zeros[name]:
            axes.plot([zero], [0.0], "o", color="tab:red", markersize=7)
            axes.annotate(f"{zero:.3f} um", (zero, 0.0), textcoords="offset points", xytext=(6, 8),
                          color="tab:red")
        axes.axhline(0.0, color="black", linewidth=0.8)
        axes.set_xlabel("wavelength (um)")
        axes.set_ylabel("D (ps/(nm km))")
        axes.set_title(f"{name} (D > 0: anomalous)")
        axes.grid(True, alpha=0.3)
    figure.tight_layout()
    path = os.path.abspath(args.output)
    figure.savefig(path, dpi=120)
    print(f"plot: {path}")
    if args.show:
        plt.show()
    return 0


if __name__ == "__main__":
    sys.exit(main())
