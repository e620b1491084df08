"""Surface plasmons of silver: the plasmon of one silver-glass interface
against wavelength, and the long- and short-range plasmons of a thin silver
film in glass against its thickness, with their propagation lengths.

Silver is the Drude-Lorentz fit of ondulo_tools.materials (n = 0.40 + 10.2j
at 1.55 um), glass its SiO2. At one interface the plasmon is TM only, with
neff = sqrt(eps_m * eps_d / (eps_m + eps_d)) in closed form (printed beside
it). A thin film couples the plasmons of its two faces into an even one,
which spreads into the glass and travels far (long range), and an odd one
confined to the metal (short range). The propagation length is
L = 1/(2 Im beta), over which the power falls by 1/e (4.34 dB).
Lengths in micrometres.

    python examples/plasmon.py                 # plasmon.png here
    python examples/plasmon.py --no-plot
"""
from __future__ import annotations

import argparse
import cmath
import importlib.util
import os
import sys

import numpy as np

from ondulo import Polarization
from ondulo_tools import Stack, find_modes
from ondulo_tools.materials import Ag, SiO2

TM = Polarization.TM


def interface(wavelength):
    """Glass, then silver: both half-spaces."""
    return Stack([(SiO2, 1.0), (Ag, 1.0)]).at(wavelength)


def film(thickness):
    """A silver film in glass."""
    return Stack([(SiO2, 1.0), (Ag, thickness), (SiO2, 1.0)])


def closed_form(wavelength):
    eps_m, eps_d = Ag.n(wavelength) ** 2, SiO2.n(wavelength) ** 2
    return cmath.sqrt(eps_m * eps_d / (eps_m + eps_d))


def propagation_length(mode):
    """1/(2 Im beta), in um."""
    return 1 / (2 * mode.beta.imag)


def main(argv=None):
    parser = argparse.ArgumentParser(description=__doc__, formatter_class=argparse.RawDescriptionHelpFormatter)
    parser.add_argument("--wavelengths", type=float, nargs="+", default=list(np.linspace(0.5, 1.6, 12)),
                        help="wavelengths in um for the interface plasmon")
    parser.add_argument("--thicknesses", type=float, nargs="+",
                        default=[0.01, 0.015, 0.02, 0.03, 0.04, 0.05, 0.07, 0.1],
                        help="film thicknesses in um, at 1.55 um")
    parser.add_argument("--output", default="plasmon.png", help="the PNG to write")
    parser.add_argument("--no-plot", action="store_true", help="print the tables only")
    parser.add_argument("--show", action="store_true", help="also show the plot in a window")
    args = parser.parse_args(argv)

    print("silver | glass interface, TM")
    print(f"{'wl um':>6}  {'n_eff':>22}  {'closed form':>22}  {'L um':>10}")
    lengths = []
    for wavelength in args.wavelengths:
        modes = find_modes(interface(wavelength), wavelength=wavelength, polarization=TM)
        assert len(modes) == 1 and not find_modes(interface(wavelength), wavelength=wavelength)
        mode = modes[0]
        lengths.append(propagation_length(mode))
        exact = closed_form(wavelength)
        print(f"{wavelength:6.3f}  {mode.neff.real:10.7f}{mode.neff.imag:+11.4e}j  "
              f"{exact.real:10.7f}{exact.imag:+11.4e}j  {lengths[-1]:10.3f}")

    print("silver film in glass at 1.55 um, TM: long range (LR), short range (SR)")
    print(f"{'t um':>6}  {'LR n_eff':>22}  {'LR L um':>10}  {'SR n_eff':>22}  {'SR L um':>10}")
    film_lengths = []
    for thickness in args.thicknesses:
        modes = find_modes(film(thickness), wavelength=1.55, polarization=TM)
        assert len(modes) == 2 and modes.roots_found + modes.improper_not_located == modes.zeros_in_region
        short, long_range = sorted(modes, key=lambda m: m.neff.real, reverse=True)
        film_lengths.append((propagation_length(long_range), propagation_length(short)))
        print(f"{thickness:6.3f}  {long_range.neff.real:10.7f}{long_range.neff.imag:+11.4e}j  "
              f"{film_lengths[-1][0]:10.2f}  {short.neff.real:10.7f}{short.neff.imag:+11.4e}j  "
              f"{film_lengths[-1][1]:10.3f}")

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

    figure, (left, right) = plt.subplots(1, 2, figsize=(11, 4.5))
    left.semilogy(args.wavelengths, lengths, "o-", color="tab:blue")
    left.set_xlabel("wavelength (um)")
    left.set_ylabel("propagation length (um)")
    left.set_title("silver | glass surface plasmon")
    left.grid(True, which="both", alpha=0.3)
    right.semilogy(args.thicknesses, [lr for lr, _ in film_lengths], "o-", label="long range")
    right.semilogy(args.thicknesses, [sr for _, sr in film_lengths], "s-", label="short range")
    right.set_xlabel("silver thickness (um)")
    right.set_ylabel("propagation length (um)")
    right.set_title("silver film in glass, 1.55 um")
    right.grid(True, which="both", alpha=0.3)
    right.legend()
    figure.tight_layout()
    path = os.path.abspath(args.output)
    figure.savefig(path, dpi=120)
    print(f"plot: {path}")
    if args.show:
        plt.show()
    return 0


if __name__ == "__main__":
    sys.exit(main())
