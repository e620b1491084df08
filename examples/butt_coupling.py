"""Butt coupling from a fibre-like slab into a silicon film, against the film's
thickness: a table, and a plot of the coupling efficiency.

The fibre is a slab of silica-like glass, an 8.2 um core of n = 1.4504 in a
cladding of n = 1.444 (a planar stand-in for a single-mode fibre). It meets,
end to end, a silicon film (n = 3.476) in silica, centred on the fibre's
core. Lengths are in micrometres.

    python examples/butt_coupling.py                          # table, and butt_coupling.png here
    python examples/butt_coupling.py --thicknesses 0.1 0.22 0.5 --no-plot

For each film thickness the table gives the efficiency into the film's
fundamental TE and TM modes, ``Mode.coupling_efficiency``: the squared
overlap 1/2 * int (E_a x conj(H_b) + conj(E_b) x H_a) . z dx of the two
modes, both normalised to unit power, integrated exactly on the merged
interfaces of the two stacks (reflection at the joint neglected). The last
columns add up the efficiency into every guided mode of the film; the rest
of the power is radiated. Thin films have a wide, weakly confined mode that
matches the fibre best; the efficiency falls as the film confines its mode.
"""
from __future__ import annotations

import argparse
import importlib.util
import os
import sys

import numpy as np

from ondulo import Polarization
from ondulo_tools import Stack, find_modes

SILICA = 1.444
FIBRE_CORE = 1.4504
FIBRE_WIDTH = 8.2
SILICON = 3.476
OUTER = 1.0  # the outer media's thickness, which no result uses


def fibre() -> Stack:
    """The fibre-like slab: its core from x = 0 to FIBRE_WIDTH."""
    return Stack([(SILICA, OUTER), (FIBRE_CORE, FIBRE_WIDTH), (SILICA, OUTER)])


def film(thickness: float) -> Stack:
    """A silicon film of ``thickness`` um in silica, centred on the fibre's core."""
    below = (FIBRE_WIDTH - thickness) / 2
    return Stack([(SILICA, OUTER), (SILICA, below), (SILICON, thickness), (SILICA, OUTER)])


def couplings(thickness: float, wavelength: float):
    """For TE and TM: (n_eff of the film's fundamental mode, efficiency into
    it, efficiency into all its guided modes, number of guided modes)."""
    rows = {}
    for polarization in (Polarization.TE, Polarization.TM):
        (source, *_) = find_modes(fibre(), wavelength=wavelength, polarization=polarization)
        targets = find_modes(film(thickness), wavelength=wavelength, polarization=polarization)
        efficiencies = [source.coupling_efficiency(target) for target in targets]
        rows[int(polarization)] = (targets[0].neff, efficiencies[0], sum(efficiencies),
                                   len(targets))
    return rows


def plot(thicknesses, table, wavelength, path, show):
    import matplotlib.pyplot as plt

    figure, axes = plt.subplots(figsize=(8, 5), layout="constrained")
    for polarization, name, colour in ((0, "TE", "tab:blue"), (1, "TM", "tab:red")):
        into_first = [100 * table[t][polarization][1] for t in thicknesses]
        into_all = [100 * table[t][polarization][2] for t in thicknesses]
        axes.plot(thicknesses, into_first, color=colour, lw=2, label=f"into {name}0")
        axes.plot(thicknesses, into_all, color=colour, lw=1.2, ls="--",
                  label=f"into every guided {name} mode")
    axes.set_xlabel("silicon film thickness (µm)")
    axes.set_ylabel("coupling efficiency (%)")
    axes.set_yscale("log")
    axes.set_title(f"Butt coupling of an {FIBRE_WIDTH:g} µm fibre-like slab into a silicon film, "
                   f"wavelength {wavelength:g} µm", fontsize=11)
    axes.grid(alpha=0.3, which="both")
    axes.legend(fontsize=10)
    figure.savefig(path, dpi=120)
    if show:
        plt.show()
    plt.close(figure)


def main(argv=None):
    parser = argparse.ArgumentParser(description=__doc__,
                                     formatter_class=argparse.RawDescriptionHelpFormatter)
    parser.add_argument("--wavelength", type=float, default=1.55, help="wavelength in um (default 1.55)")
    parser.add_argument("--thicknesses", type=float, nargs="+",
                        default=list(np.round(np.linspace(0.02, 1.0, 50), 4)),
                        help="film thicknesses in um (default 0.02 to 1.0)")
    parser.add_argument("--output", default="butt_coupling.png", help="the PNG to write")
    parser.add_argument("--no-plot", action="store_true", help="print the table only")
    parser.add_argument("--show", action="store_true", help="also show the plot in a window")
    args = parser.parse_args(argv)

    print(f"fibre-like slab: core n = {FIBRE_CORE}, {FIBRE_WIDTH:g} um, cladding n = {SILICA}; "
          f"silicon film n = {SILICON} in silica; wavelength {args.wavelength:g} um")
    print()
    print(f"{'film (um)':>9}  {'n_eff TE0':>10} {'TE0':>8} {'all TE':>8}  "
          f"{'n_eff TM0':>10} {'TM0':>8} {'all TM':>8}")
    table = {}
    for thickness in args.thicknesses:
        rows = table[thickness] = couplings(thickness, args.wavelength)
        te, tm = rows[0], rows[1]
        print(f"{thickness:>9.4f}  {te[0]:>10.6f} {100 * te[1]:>6.2f} % {100 * te[2]:>6.2f} %  "
              f"{tm[0]:>10.6f} {100 * tm[1]:>6.2f} % {100 * tm[2]:>6.2f} %")
    print()
    if args.no_plot:
        print("plot: not drawn (--no-plot)")
        return 0
    if importlib.util.find_spec("matplotlib") is None:
        print("plot: not drawn, matplotlib is not installed (pip install 'ondulo[plot]')")
        return 0
    plot(args.thicknesses, table, args.wavelength, args.output, args.show)
    print(f"plot: {os.path.abspath(args.output)}")
    return 0


if __name__ == "__main__":
    sys.exit(main())
