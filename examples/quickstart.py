"""The guided modes of a silicon-on-insulator slab: a table, and a plot of the
index profile with the fields of the fundamental TE and TM modes.

The slab is a silicon film (n = 3.476) on a silica substrate (n = 1.444)
under air. Lengths are in micrometres, so the free-space wave number that
ondulo calls omega is 2*pi/wavelength, in 1/um.

    python examples/quickstart.py                       # table, and quickstart.png here
    python examples/quickstart.py --thickness 0.6 --output modes.png
    python examples/quickstart.py --no-plot             # the table only

The table lists every guided mode (``ondulo_tools.guided_modes``) and the
number under which ``MultiLayer.neff(omega, polarization, mode)`` gives it
(``ondulo_tools.audit``): the search behind ``neff`` can miss modes, and the
modes after a missed one then come under a smaller number. Every mode, a
missed one too, is an ``ondulo_tools.Mode`` (``find_modes``): the share of
its power in the film is ``Mode.power_fraction(1)``, from the field over the
whole line, and its field comes from ``Mode.fields`` at any positions. The
components of a lossless guided mode are each real or imaginary: for TE, Ey
and Hx are real and Hz imaginary; for TM, Ez is real and Ex and Hy are
imaginary. The plot shows the part that carries each component.
"""
from __future__ import annotations

import argparse
import importlib.util
import math
import os
import sys

import numpy as np

from ondulo import Layer, MultiLayer, Polarization
from ondulo_tools import as_arrays, audit, find_modes

SILICA = 1.444
SILICON = 3.476
AIR = 1.0
OUTER = 1.0  # micrometres of substrate and cover in the sampled profiles


def slab(thickness):
    """Silica substrate, silicon film of ``thickness`` um, air cover."""
    return [Layer(SILICA, OUTER), Layer(SILICON, thickness), Layer(AIR, OUTER)]


def mode_table(layers, omega, thickness):
    """Every guided mode of both polarizations, and what ``neff`` makes of it.

    Returns the audit of each polarization and one dict per mode: its
    polarization, number, neff and beta, the ``mode`` argument that gives it
    in ``MultiLayer.neff`` (None when the search misses it), the ``Mode``
    itself and the fraction of its power that flows in the film.
    """
    audits, rows = {}, []
    for polarization in (Polarization.TE, Polarization.TM):
        report = audits[int(polarization)] = audit(layers, omega, polarization)
        modes = find_modes(layers, omega, polarization)
        for audited, mode in zip(report.guided, modes):
            rows.append({"polarization": polarization, "number": audited.number, "neff": mode.neff,
                         "beta": mode.beta, "search_number": audited.search_number,
                         "mode": mode, "in_film": mode.power_fraction(1)})
    return audits, rows


def print_table(audits, rows):
    print(f"{'pol':<4} {'mode':>4}  {'n_eff':<13} {'beta (1/um)':>11}  {'power in film':>13}  MultiLayer.neff")
    for row in rows:
        name = "TE" if row["polarization"] == Polarization.TE else "TM"
        found = "missed" if row["search_number"] is None else f"mode={row['search_number']}"
        share = f"{100 * row['in_film']:.1f} %"
        print(f"{name:<4} {row['number']:>4}  {row['neff']:<13.10f} {row['beta']:>11.6f}  "
              f"{share:>13}  {found}")
    for polarization, name in ((Polarization.TE, "TE"), (Polarization.TM, "TM")):
        report = audits[int(polarization)]
        if not report.guided:
            print(f"{name}: no guided mode")
        elif not report.ok:
            print(f"{name}: MultiLayer.neff misses {len(report.missed)} of {len(report.guided)} modes"
                  + ("" if report.numbering_agrees else ", and its mode=m is not always the m-th mode"))


def normalised(values, scale):
    """``values`` divided by the sample of ``scale`` with the largest modulus,
    so that the peak of ``scale`` is +1."""
    return values / scale[np.argmax(np.abs(scale))]


def missed(row):
    return "" if row["search_number"] is not None else ", missed by MultiLayer.neff"


def plot(layers, thickness, wavelength, rows, path, show):
    import matplotlib.pyplot as plt

    profile = as_arrays(MultiLayer(layers).index())
    x = np.linspace(profile.x[0], profile.x[-1], 1201)
    fields = {int(row["polarization"]): (row, row["mode"].fields(x))
              for row in rows if row["number"] == 0}

    figure, (index_axes, field_axes) = plt.subplots(
        2, 1, sharex=True, figsize=(8, 6.5), gridspec_kw={"height_ratios": [1, 2]}, layout="constrained"
    )
    film = f"{1000 * thickness:.0f} nm" if thickness < 1 else f"{thickness:g} µm"
    figure.suptitle(f"Silicon-on-insulator slab: {film} silicon film, "
                    f"wavelength {wavelength:g} µm", fontsize=13)
    for axes in (index_axes, field_axes):
        axes.axvspan(0, thickness, color="0.9", zorder=0)
        axes.grid(alpha=0.3)
    index_axes.plot(profile.x, profile.n, color="black", drawstyle="steps-post")
    index_axes.set_ylabel("refractive index n")
    index_axes.set_ylim(0.6, SILICON + 0.6)
    label = {"ha": "center", "va": "center", "fontsize": 10}
    index_axes.text(-OUTER / 2, 2.4, f"silica substrate\nn = {SILICA}", **label)
    index_axes.text(thickness / 2, SILICON + 0.3, f"silicon, n = {SILICON}", **label)
    index_axes.text(thickness + OUTER / 2, 2.4, f"air cover\nn = {AIR:g}", **label)

    if 0 in fields:
        row, te = fields[0]
        field_axes.plot(te.x, normalised(te.Ey.real, te.Ey.real), color="tab:blue", lw=2,
                        label=f"TE0  Re Ey   (n_eff = {row['neff']:.4f}{missed(row)})")
    if 1 in fields:
        row, tm = fields[1]
        # Both TM components are scaled by the peak of Ex, to keep their ratio.
        field_axes.plot(tm.x, normalised(tm.Ex.imag, tm.Ex.imag), color="tab:red", lw=2,
                        label=f"TM0  Im Ex   (n_eff = {row['neff']:.4f}{missed(row)})")
        field_axes.plot(tm.x, normalised(tm.Ez.real, tm.Ex.imag), color="tab:red", lw=1.5, ls="--",
                        label="TM0  Re Ez   (same scale as Ex)")
    field_axes.set_title("fundamental modes, each scaled to a peak of 1", fontsize=11)
    field_axes.axhline(0, color="0.5", lw=0.8)
    field_axes.set_xlabel("x (µm), across the layers")
    field_axes.set_ylabel("normalised field")
    field_axes.set_xlim(profile.x[0], profile.x[-1])
    field_axes.legend(loc="upper left", fontsize=10)
    figure.savefig(path, dpi=120)
    if show:
        plt.show()
    plt.close(figure)


def main(argv=None):
    parser = argparse.ArgumentParser(description=__doc__, formatter_class=argparse.RawDescriptionHelpFormatter)
    parser.add_argument("--wavelength", type=float, default=1.55, help="wavelength in um (default 1.55)")
    parser.add_argument("--thickness", type=float, default=0.22, help="silicon film thickness in um (default 0.22)")
    parser.add_argument("--output", default="quickstart.png", help="the PNG to write (default quickstart.png)")
    parser.add_argument("--no-plot", action="store_true", help="print the table only, without matplotlib")
    parser.add_argument("--show", action="store_true", help="also show the plot in a window")
    args = parser.parse_args(argv)

    omega = 2 * math.pi / args.wavelength
    layers = slab(args.thickness)
    print(f"Silicon-on-insulator slab: silica substrate (n = {SILICA}) | silicon film (n = {SILICON}), "
          f"{args.thickness:g} um | air cover (n = {AIR:g})")
    print(f"wavelength {args.wavelength:g} um; lengths in um, omega = 2*pi/wavelength = {omega:.6f} 1/um")
    print()
    audits, rows = mode_table(layers, omega, args.thickness)
    print_table(audits, rows)
    print()

    if args.no_plot:
        print("plot: not drawn (--no-plot)")
        return 0
    if importlib.util.find_spec("matplotlib") is None:
        print("plot: not drawn, matplotlib is not installed (pip install 'ondulo[plot]')")
        return 0
    plot(layers, args.thickness, args.wavelength, rows, args.output, args.show)
    print(f"plot: {os.path.abspath(args.output)}")
    return 0


if __name__ == "__main__":
    sys.exit(main())
