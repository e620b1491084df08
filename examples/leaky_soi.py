"""Substrate leakage of silicon-on-insulator: the loss in dB/cm of the TE0
and TM0 modes of a 220 nm silicon film against the thickness of the buried
oxide, the classic design curve.

The film (3.476, 0.22 um) lies on a buried oxide (1.444) over a silicon
substrate (3.476), with air above. The modes' effective indices lie below
the substrate's index, so their fields, evanescent in the oxide, become
propagating waves again in the substrate: the modes are leaky, radiating
into the first medium (the substrate), and lose power as they go. The
leakage falls exponentially with the oxide's thickness, as
exp(-2 * gamma * t_box) with gamma = omega * sqrt(neff^2 - 1.444^2); TM0,
less confined, leaks far more. Each point is the one leaky root of
find_modes(..., kinds=("leaky",)) in a small region around the mode of the
film on an infinite oxide. The roots are polished in neff itself, matched
inside the oxide, so Im(neff) keeps its relative precision however small it
is: the curve stays a straight line down to 3 um of oxide (TE0 about
3e-21 dB/cm there, Im(neff) about 8e-27), far below anything a measurement
could see. The broad pale lines are the law exp(-2 * gamma * t_box) through
each curve's point nearest 1 um; at 0.2 um of oxide TM0 lies 20 % below
it, where the leak is no longer a small perturbation of the mode. Lengths
in micrometres.

    python examples/leaky_soi.py                 # leaky_soi.png here
    python examples/leaky_soi.py --boxes 0.5 1 2
    python examples/leaky_soi.py --no-plot
"""
from __future__ import annotations

import argparse
import importlib.util
import math
import os
import sys

from ondulo import Polarization
from ondulo_tools import find_modes, guided_modes

SILICON, OXIDE, FILM = 3.476, 1.444, 0.22
POLARIZATIONS = (("TE0", Polarization.TE), ("TM0", Polarization.TM))


def soi(box):
    """Substrate, buried oxide, the film, air (first medium first)."""
    return [(SILICON, 1.0), (OXIDE, box), (SILICON, FILM), (1.0, 1.0)]


def leaky_mode(box, omega, polarization):
    """The fundamental mode's leaky root, in a region around the mode of
    the film on an infinite oxide (a thin oxide pulls TM0 up by 0.06)."""
    bound = guided_modes([(OXIDE, 1.0), (SILICON, FILM), (1.0, 1.0)], omega, polarization)[0]
    region = (bound - 0.05, bound + 0.1, -1e-3, 0.1)
    modes = find_modes(soi(box), omega, polarization, kinds=("leaky",), region=region)
    assert modes.roots_found == modes.zeros_in_region and len(modes) == 1, modes
    return modes[0]


def main(argv=None):
    parser = argparse.ArgumentParser(description=__doc__, formatter_class=argparse.RawDescriptionHelpFormatter)
    parser.add_argument("--wavelength", type=float, default=1.55, help="wavelength in um (default 1.55)")
    parser.add_argument("--boxes", type=float, nargs="+",
                        default=[0.2 + 0.1 * i for i in range(29)], help="buried oxide thicknesses in um")
    parser.add_argument("--output", default="leaky_soi.png", help="the PNG to write")
    parser.add_argument("--no-plot", action="store_true", help="print the table only")
    parser.add_argument("--show", action="store_true", help="also show the plot in a window")
    args = parser.parse_args(argv)

    omega = 2 * math.pi / args.wavelength
    print(f"silicon substrate | oxide {OXIDE} | silicon {SILICON}, {FILM} um | air; "
          f"wavelength {args.wavelength:g} um")
    print(f"{'box um':>6}  {'TE0 n_eff':>12}  {'TE0 dB/cm':>10}  {'TM0 n_eff':>12}  {'TM0 dB/cm':>10}")
    losses = {name: [] for name, _ in POLARIZATIONS}
    indices = {name: [] for name, _ in POLARIZATIONS}
    for box in args.boxes:
        row = f"{box:6.3f}"
        for name, polarization in POLARIZATIONS:
            mode = leaky_mode(box, omega, polarization)
            assert mode.radiates_into == ("first",)
            loss = mode.loss_db(1e4)  # over 1 cm = 1e4 um
            losses[name].append(loss)
            indices[name].append(mode.neff.real)
            row += f"  {mode.neff.real:12.8f}  {loss:10.3e}"
        print(row)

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

    figure, axes = plt.subplots(figsize=(8, 5))
    for name, _ in POLARIZATIONS:
        line, = axes.semilogy(args.boxes, losses[name], "o-", label=name)
        # The tunnelling law through the point nearest 1 um of oxide.
        i = min(range(len(args.boxes)), key=lambda j: abs(args.boxes[j] - 1.0))
        gamma = omega * math.sqrt(indices[name][i] ** 2 - OXIDE ** 2)
        law = [losses[name][i] * math.exp(-2 * gamma * (box - args.boxes[i])) for box in args.boxes]
        axes.semilogy(args.boxes, law, "-", color=line.get_color(), linewidth=8, alpha=0.25, zorder=1,
                      label=f"{name}: exp(-2 gamma t_box)")
    axes.set_xlabel("buried oxide thickness (um)")
    axes.set_ylabel("substrate leakage (dB/cm)")
    axes.set_title(f"SOI, {FILM * 1000:g} nm silicon, {args.wavelength:g} um")
    axes.grid(True, which="both", alpha=0.3)
    axes.legend()
    figure.tight_layout()
    path = os.path.abspath(args.output)
    figure.savefig(path, dpi=120)
    print(f"plot: {path}")
    if args.show:
        plt.show()
    return 0


if __name__ == "__main__":
    sys.exit(main())
