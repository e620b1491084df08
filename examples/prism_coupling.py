"""Prism coupling (m-lines): the reflectance dips of a film lit through a
prism, against the film's guided modes.

A film (n = 2.0, 1.2 um, absorbing slightly: n'' = 1e-4) on glass (1.46) is
pressed against a high-index prism (2.2) across a thin air gap. Light in the
prism beyond the critical angle of the film's surroundings reaches the film
only through the gap's evanescent field; where its tangential index
n_prism * sin(angle) equals a mode's effective index, it couples into the
mode, which carries the power away into the absorbing film, and the
reflectance dips. The recipe that puts both on one axis:

    n_eff = guided_modes(film, omega, polarization)        # air | film | glass
    angles = coupling_angles(n_eff, n_prism)               # asin(n_eff / n_prism)
    R = reflectance([(n_prism, 0), (1.0, gap)] + film[1:], wavelength=..., angle=...).R

The gap loads the modes a little (the dips move by about 1e-5 in index with a
0.2 um gap, more with a thinner one). Lengths in micrometres.

    python examples/prism_coupling.py                  # prism_coupling.png here
    python examples/prism_coupling.py --gap 0.1 --thickness 2.0
    python examples/prism_coupling.py --no-plot
"""
from __future__ import annotations

import argparse
import importlib.util
import math
import os
import sys

import numpy as np

from ondulo import Polarization
from ondulo_tools import coupling_angles, guided_modes, reflectance

PRISM, FILM, LOSS, GLASS = 2.2, 2.0, 1e-4, 1.46
POLARIZATIONS = (("TE", Polarization.TE, "s"), ("TM", Polarization.TM, "p"))


def film_stack(thickness):
    """Air, the film (its real index: the guided modes are those of a lossless film), glass."""
    return [(1.0, 1.0), (FILM, thickness), (GLASS, 1.0)]


def prism_stack(thickness, gap):
    """Prism, air gap, the slightly absorbing film, glass."""
    return [(PRISM, 0.0), (1.0, gap), (complex(FILM, LOSS), thickness), (GLASS, 0.0)]


def dips(angles, R, expected, half_width):
    """The angle of least reflectance within ``half_width`` of each expected angle."""
    found = []
    for angle in expected:
        near = np.abs(angles - angle) < half_width
        index = np.flatnonzero(near)[np.argmin(R[near])]
        found.append((angles[index], R[index]))
    return found


def main(argv=None):
    parser = argparse.ArgumentParser(description=__doc__, formatter_class=argparse.RawDescriptionHelpFormatter)
    parser.add_argument("--wavelength", type=float, default=0.633, help="wavelength in um (default 0.633)")
    parser.add_argument("--thickness", type=float, default=1.2, help="film thickness in um (default 1.2)")
    parser.add_argument("--gap", type=float, default=0.2, help="air gap in um (default 0.2)")
    parser.add_argument("--points", type=int, default=200001, help="angles between the critical angles")
    parser.add_argument("--output", default="prism_coupling.png", help="the PNG to write")
    parser.add_argument("--no-plot", action="store_true", help="print the table only")
    parser.add_argument("--show", action="store_true", help="also show the plot in a window")
    args = parser.parse_args(argv)

    omega = 2 * math.pi / args.wavelength
    # From the glass light line (below it the light leaks into the glass) to the film's index.
    angles = np.linspace(math.asin(GLASS / PRISM), math.asin(FILM / PRISM), args.points)
    print(f"prism {PRISM} | air {args.gap:g} um | film {FILM}+{LOSS}j, {args.thickness:g} um | glass {GLASS}; "
          f"wavelength {args.wavelength:g} um")
    print(f"{'pol':3}  {'mode':>4}  {'n_eff':>12}  {'coupling angle':>14}  {'dip angle':>9}  {'R at dip':>8}")
    curves = {}
    for name, polarization, sp in POLARIZATIONS:
        neff = guided_modes(film_stack(args.thickness), omega, polarization)
        expected = coupling_angles(neff, PRISM)
        R = reflectance(prism_stack(args.thickness, args.gap), wavelength=args.wavelength, angle=angles,
                        polarization=sp).R
        found = dips(angles, R, expected, half_width=math.radians(0.2))
        for mode, (n, angle, (dip, depth)) in enumerate(zip(neff, expected, found)):
            print(f"{name:3}  {mode:4d}  {n:12.8f}  {math.degrees(angle):11.4f} deg  "
                  f"{math.degrees(dip):9.4f}  {depth:8.4f}")
        curves[name] = (R, expected)

    if args.no_plot:
        print("plot: not drawn (--no-plot)")
        return 0
    if importlib.util.find_spec("matplotlib") is None:
        print("plot: not drawn, matplotlib is not installed (pip install 'ondulo[plot]')")
        return 0
    import matplotlib.pyplot as plt

    figure, axes = plt.subplots(2, 1, figsize=(11, 7.5), layout="constrained", sharex=True)
    figure.suptitle(f"Prism coupling: {FILM} film, {args.thickness:g} µm on glass, air gap {args.gap:g} µm, "
                    f"prism {PRISM}, {args.wavelength:g} µm", fontsize=12)
    for axis, ((name, _, sp), colour) in zip(axes, zip(POLARIZATIONS, ("tab:blue", "tab:red"))):
        R, expected = curves[name]
        axis.plot(np.degrees(angles), R, color=colour, lw=1.5, label=f"reflectance, {name} ({sp})")
        for mode, angle in enumerate(expected):
            axis.axvline(math.degrees(angle), color="0.3", ls="--", lw=0.8,
                         label="guided modes of the film (guided_modes)" if mode == 0 else None)
            axis.annotate(f"{name}{mode}", (math.degrees(angle), 1.02), ha="center", fontsize=8)
        axis.set_ylim(-0.02, 1.08)
        axis.set_ylabel("reflectance")
        axis.grid(alpha=0.3)
        axis.legend(loc="lower left", fontsize=9)
    axes[1].set_xlabel("angle of incidence in the prism (degrees)")
    figure.savefig(args.output, dpi=100)
    if args.show:
        plt.show()
    plt.close(figure)
    print(f"plot: {os.path.abspath(args.output)}")
    return 0


if __name__ == "__main__":
    sys.exit(main())
