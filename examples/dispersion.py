"""Dispersion of a silicon film on silica: the effective index of every guided
TE and TM mode against wavelength.

The film (0.6 um of silicon by default) lies on a silica substrate under air.
The indices of silicon and silica follow the wavelength (Sellmeier-type fits,
below), so each wavelength has its own stack: ``ondulo_tools.sweep`` takes a
function that builds it. Lengths are in micrometres; at each wavelength the
sweep solves at the free-space wave number omega = 2*pi/wavelength, in 1/um.

    python examples/dispersion.py                     # 1.2 to 2.0 um, dispersion.png here
    python examples/dispersion.py --thickness 0.3 --points 41 --output thin.png
    python examples/dispersion.py --no-plot           # the summary only

tqdm, when installed (``pip install 'ondulo[progress]'``), shows a progress
bar over each sweep; matplotlib (``'ondulo[plot]'``) draws the plot.
"""
from __future__ import annotations

import argparse
import functools
import importlib.util
import math
import os
import sys

import numpy as np

from ondulo import Polarization
from ondulo_tools import sweep

AIR = 1.0
#: The wavelengths (um) that both material fits cover.
FIT_RANGE = (1.2, 6.7)


def silica_index(wavelength):
    """Fused silica: Malitson's three-term Sellmeier fit (0.21 to 6.7 um)."""
    w2 = wavelength * wavelength
    return math.sqrt(1 + 0.6961663 * w2 / (w2 - 0.0684043**2) + 0.4079426 * w2 / (w2 - 0.1162414**2)
                     + 0.8974794 * w2 / (w2 - 9.896161**2))


def silicon_index(wavelength):
    """Crystalline silicon at 293 K: a Sellmeier-type fit for 1.2 to 14 um."""
    w2 = wavelength * wavelength
    return math.sqrt(11.6858 + 0.939816 / w2 + 0.00810461 * 1.1071**2 / (w2 - 1.1071**2))


def film_stack(thickness, wavelength):
    """The stack at one wavelength: silica substrate, silicon film, air cover
    (outer thicknesses are not used by the mode solver)."""
    return [(silica_index(wavelength), 1.0), (silicon_index(wavelength), thickness), (AIR, 1.0)]


def dispersion(thickness, wavelengths, progress):
    """The effective indices of every guided mode, per polarization: an array
    of shape (wavelengths, modes), modes largest first, padded with NaN."""
    build = functools.partial(film_stack, thickness)
    return {name: sweep(build, wavelengths, polarization, progress=progress)
            for name, polarization in (("TE", Polarization.TE), ("TM", Polarization.TM))}


def print_summary(wavelengths, results):
    first, last = wavelengths[0], wavelengths[-1]
    for name, neff in results.items():
        print(f"{name}: {np.count_nonzero(~np.isnan(neff[0]))} guided modes at {first:g} um, "
              f"{np.count_nonzero(~np.isnan(neff[-1]))} at {last:g} um")
        print(f"  {'mode':>4}  {f'n_eff at {first:g} um':>16}  {f'n_eff at {last:g} um':>16}  guided up to")
        for mode in range(neff.shape[1]):
            guided = np.flatnonzero(~np.isnan(neff[:, mode]))
            at_last = "-" if np.isnan(neff[-1, mode]) else f"{neff[-1, mode]:.6f}"
            reach = f"{last:g} um (the whole range)" if guided[-1] == len(wavelengths) - 1 \
                else f"{wavelengths[guided[-1]]:g} um (cut off beyond)"
            print(f"  {mode:>4}  {neff[0, mode]:>16.6f}  {at_last:>16}  {reach}")


def plot(thickness, wavelengths, results, path, show):
    import matplotlib.pyplot as plt

    figure, axes = plt.subplots(figsize=(8, 6), layout="constrained")
    colours = plt.rcParams["axes.prop_cycle"].by_key()["color"]
    for name, style in (("TE", "-"), ("TM", "--")):
        neff = results[name]
        for mode in range(neff.shape[1]):
            axes.plot(wavelengths, neff[:, mode], ls=style, lw=2, color=colours[mode % len(colours)],
                      label=f"{name}{mode}")
    axes.plot(wavelengths, [silica_index(w) for w in wavelengths], ls=":", color="black", lw=1.5,
              label="silica index\n(cut-off)")
    axes.set_xlabel("wavelength (µm)")
    axes.set_ylabel("effective index n_eff")
    axes.set_xlim(wavelengths[0], wavelengths[-1])
    axes.set_title(f"Guided modes of a {1000 * thickness:.0f} nm silicon film on silica, under air\n"
                   "TE solid, TM dashed; material dispersion of silicon and silica included",
                   fontsize=11)
    axes.grid(alpha=0.3)
    axes.legend(loc="upper left", bbox_to_anchor=(1.01, 1), borderaxespad=0, fontsize=10)
    figure.savefig(path, dpi=120)
    if show:
        plt.show()
    plt.close(figure)


def main(argv=None):
    parser = argparse.ArgumentParser(description=__doc__, formatter_class=argparse.RawDescriptionHelpFormatter)
    parser.add_argument("--thickness", type=float, default=0.6, help="silicon film thickness in um (default 0.6)")
    parser.add_argument("--start", type=float, default=1.2, help="shortest wavelength in um (default 1.2)")
    parser.add_argument("--stop", type=float, default=2.0, help="longest wavelength in um (default 2.0)")
    parser.add_argument("--points", type=int, default=161, help="number of wavelengths (default 161)")
    parser.add_argument("--output", default="dispersion.png", help="the PNG to write (default dispersion.png)")
    parser.add_argument("--no-plot", action="store_true", help="print the summary only, without matplotlib")
    parser.add_argument("--show", action="store_true", help="also show the plot in a window")
    args = parser.parse_args(argv)
    if not FIT_RANGE[0] <= args.start < args.stop <= FIT_RANGE[1]:
        parser.error(f"the wavelengths must rise within {FIT_RANGE[0]} to {FIT_RANGE[1]} um, "
                     "where the material fits hold")
    if args.points < 2:
        parser.error("--points: at least 2")

    wavelengths = np.linspace(args.start, args.stop, args.points)
    has_tqdm = importlib.util.find_spec("tqdm") is not None
    print(f"Silicon film of {args.thickness:g} um on silica, under air; {args.points} wavelengths "
          f"from {args.start:g} to {args.stop:g} um (omega = 2*pi/wavelength, lengths in um)")
    print(f"silicon n = {silicon_index(args.start):.4f} to {silicon_index(args.stop):.4f}, "
          f"silica n = {silica_index(args.start):.4f} to {silica_index(args.stop):.4f}")
    if not has_tqdm:
        print("(no progress bar: tqdm is not installed, pip install 'ondulo[progress]')")
    results = dispersion(args.thickness, wavelengths, progress=True if has_tqdm else False)
    print_summary(wavelengths, results)

    if args.no_plot:
        print("plot: not drawn (--no-plot)")
        return 0
    if importlib.util.find_spec("matplotlib") is None:
        print("plot: not drawn, matplotlib is not installed (pip install 'ondulo[plot]')")
        return 0
    plot(args.thickness, wavelengths, results, args.output, args.show)
    print(f"plot: {os.path.abspath(args.output)}")
    return 0


if __name__ == "__main__":
    sys.exit(main())
