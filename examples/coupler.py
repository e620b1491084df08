"""A directional coupler of two silicon films: the even and odd supermodes,
and their beat length against the gap.

Two identical silicon films (n = 3.476, 0.22 um by default) lie in silica
(n = 1.444), a gap g apart. Their coupling splits the mode of one film into
an even and an odd supermode; light launched into one film passes fully into
the other and back over the beat length L = wavelength / (n_even - n_odd),
fully across over half of it. Lengths are in micrometres, omega =
2*pi/wavelength in 1/um.

    python examples/coupler.py                        # gaps 0.1 to 1.5 um, coupler.png here
    python examples/coupler.py --gaps 0.2 0.4 0.8 --field-gap 0.4
    python examples/coupler.py --no-plot              # the tables only

``ondulo_tools.sweep`` gives both supermodes at every gap (``guided_modes``
at each point). The tables also say which of them ``MultiLayer.neff`` finds
(``ondulo_tools.audit``): its search loses weakly coupled supermodes, whose
indices differ by less than its resolution, at wide gaps.
"""
from __future__ import annotations

import argparse
import functools
import importlib.util
import math
import os
import sys

import numpy as np

from ondulo import Layer, MultiLayer, Polarization
from ondulo_tools import as_arrays, audit, sweep

SILICA = 1.444
SILICON = 3.476
OUTER = 1.0  # micrometres of silica on each side in the sampled profiles
POLARIZATIONS = (("TE", Polarization.TE), ("TM", Polarization.TM))


def coupler_stack(thickness, gap):
    """Silica, silicon film, silica gap, silicon film, silica."""
    return [(SILICA, OUTER), (SILICON, thickness), (SILICA, gap), (SILICON, thickness), (SILICA, OUTER)]


def supermodes(thickness, gaps, wavelength):
    """n_even and n_odd at each gap, per polarization: arrays of shape (gaps, 2)."""
    build = functools.partial(coupler_stack, thickness)
    results = {}
    for name, polarization in POLARIZATIONS:
        # One wavelength: shape (gaps, 1, modes), modes largest first. The even
        # supermode has no field zero and the largest index, the odd one one zero.
        neff = sweep(build, [wavelength], polarization, parameters=list(gaps))[:, 0, :]
        if neff.shape[1] < 2:
            raise SystemExit(f"{name}: fewer than two guided modes; the films are too thin to guide")
        results[name] = neff[:, :2]
    return results


def search_findings(thickness, gap, omega, polarization):
    """The ``mode`` argument of ``MultiLayer.neff`` that gives the even and
    the odd supermode (None where its search misses one)."""
    report = audit(coupler_stack(thickness, gap), omega, polarization)
    return tuple(mode.search_number for mode in report.guided[:2])


def describe(found):
    even, odd = found
    if even == 0 and odd == 1:
        return "both: mode=0 even, mode=1 odd"
    if even is None and odd is None:
        return "neither"
    if even is None:
        return f"odd only, as mode={odd}"
    if odd is None:
        return f"even only, as mode={even}"
    return f"even as mode={even}, odd as mode={odd}"


def print_tables(gaps, wavelength, results, findings):
    for name, _ in POLARIZATIONS:
        neff = results[name]
        print(name)
        print(f"  {'gap (um)':>8}  {'n_even':<14}  {'n_odd':<14}  {'n_even - n_odd':>14}  "
              f"{'beat length (um)':>16}  MultiLayer.neff finds")
        for gap, (even, odd), found in zip(gaps, neff, findings[name]):
            split = even - odd
            print(f"  {gap:>8.3f}  {even:<14.11f}  {odd:<14.11f}  {split:>14.6e}  "
                  f"{wavelength / split:>16.6g}  {describe(found)}")


def plot(thickness, gaps, wavelength, results, findings, field_gap, path, show):
    import matplotlib.pyplot as plt

    omega = 2 * math.pi / wavelength
    figure, (field_axes, beat_axes) = plt.subplots(1, 2, figsize=(13, 5.5), layout="constrained")
    figure.suptitle(f"Two {1000 * thickness:.0f} nm silicon films in silica, wavelength {wavelength:g} µm",
                    fontsize=13)

    # Left: the TE supermodes at one gap, from MultiLayer.field.
    layers = coupler_stack(thickness, field_gap)
    stack = MultiLayer([Layer(n, d) for n, d in layers])
    for start in (0.0, thickness + field_gap):
        field_axes.axvspan(start, start + thickness, color="0.88", zorder=0)
    found = search_findings(thickness, field_gap, omega, Polarization.TE)
    for name, number, colour in (("even", found[0], "tab:blue"), ("odd", found[1], "tab:orange")):
        if number is None:
            field_axes.plot([], [], " ", label=f"{name}: missed by MultiLayer.neff, no field")
            continue
        field = as_arrays(stack.field(omega, Polarization.TE, number))
        ey = field.Ey.real
        field_axes.plot(field.x, ey / ey[np.argmax(np.abs(ey))], lw=2, color=colour,
                        label=f"{name} supermode, n_eff = {stack.neff(omega, Polarization.TE, number):.5f}")
    field_axes.axhline(0, color="0.5", lw=0.8)
    field_axes.set_xlim(-OUTER, 2 * thickness + field_gap + OUTER)
    field_axes.set_xlabel("x (µm), across the layers; grey: silicon films")
    field_axes.set_ylabel("Re Ey / its peak")
    field_axes.set_title(f"TE supermodes at a gap of {field_gap:g} µm", fontsize=11)
    field_axes.legend(loc="lower left", fontsize=9)
    field_axes.grid(alpha=0.3)

    # Right: beat length against gap, marking the gaps where the search misses a supermode.
    for (name, _), colour in zip(POLARIZATIONS, ("tab:blue", "tab:red")):
        neff = results[name]
        beat = wavelength / (neff[:, 0] - neff[:, 1])
        beat_axes.semilogy(gaps, beat, "o-", color=colour, lw=2, ms=5, label=f"{name}")
        missed = np.array([None in found for found in findings[name]])
        if missed.any():
            beat_axes.semilogy(np.asarray(gaps)[missed], beat[missed], "o", ms=11, mfc="none",
                               color="black", label=f"{name}: MultiLayer.neff misses a supermode")
    beat_axes.set_xlabel("gap between the films (µm)")
    beat_axes.set_ylabel("beat length λ / (n_even − n_odd)  (µm)")
    beat_axes.set_title("beat length (full transfer over half of it)", fontsize=11)
    beat_axes.grid(alpha=0.3, which="both")
    beat_axes.legend(loc="upper left", fontsize=9)
    figure.savefig(path, dpi=110)
    if show:
        plt.show()
    plt.close(figure)


def main(argv=None):
    parser = argparse.ArgumentParser(description=__doc__, formatter_class=argparse.RawDescriptionHelpFormatter)
    parser.add_argument("--wavelength", type=float, default=1.55, help="wavelength in um (default 1.55)")
    parser.add_argument("--thickness", type=float, default=0.22, help="thickness of each film in um (default 0.22)")
    parser.add_argument("--gaps", type=float, nargs="+", default=[round(0.1 * k, 1) for k in range(1, 16)],
                        metavar="GAP", help="gaps in um, rising (default 0.1 to 1.5 in steps of 0.1)")
    parser.add_argument("--field-gap", type=float, default=0.3, help="gap in um of the plotted fields (default 0.3)")
    parser.add_argument("--output", default="coupler.png", help="the PNG to write (default coupler.png)")
    parser.add_argument("--no-plot", action="store_true", help="print the tables only, without matplotlib")
    parser.add_argument("--show", action="store_true", help="also show the plot in a window")
    args = parser.parse_args(argv)
    gaps = args.gaps
    if any(g <= 0 for g in gaps) or any(b <= a for a, b in zip(gaps, gaps[1:])):
        parser.error("--gaps: positive and rising")

    omega = 2 * math.pi / args.wavelength
    print(f"Two silicon films (n = {SILICON}) of {args.thickness:g} um in silica (n = {SILICA}); "
          f"wavelength {args.wavelength:g} um, omega = 2*pi/wavelength = {omega:.6f} 1/um")
    print("beat length = wavelength / (n_even - n_odd); the power passes fully across over half of it")
    results = supermodes(args.thickness, gaps, args.wavelength)
    findings = {name: [search_findings(args.thickness, gap, omega, polarization) for gap in gaps]
                for name, polarization in POLARIZATIONS}
    print_tables(gaps, args.wavelength, results, findings)

    if args.no_plot:
        print("plot: not drawn (--no-plot)")
        return 0
    if importlib.util.find_spec("matplotlib") is None:
        print("plot: not drawn, matplotlib is not installed (pip install 'ondulo[plot]')")
        return 0
    plot(args.thickness, gaps, args.wavelength, results, findings, args.field_gap, args.output, args.show)
    print(f"plot: {os.path.abspath(args.output)}")
    return 0


if __name__ == "__main__":
    sys.exit(main())
