"""A Bragg mirror and a defect resonance: reflectance and transmittance
against wavelength, and the standing wave inside.

A quarter-wave mirror of N pairs of TiO2-like (n = 2.35) and SiO2-like
(n = 1.46) layers designed for 0.8 um lies on glass (1.52), lit from air. It
reflects a stop band around the design wavelength; at its centre
R = ((1 - q) / (1 + q))^2, q = (nH/nL)^2N * ns/n0, and the band's relative
width in frequency is (4/pi) asin((nH - nL)/(nH + nL)). Two such mirrors around a
half-wave spacer make a cavity: a narrow transmission peak, the defect
resonance, opens in the middle of the stop band, and the field piles up in
the spacer. Lengths in micrometres.

    python examples/bragg_mirror.py                   # 20 pairs, bragg_mirror.png here
    python examples/bragg_mirror.py --pairs 10 --angle 20 --polarization p
    python examples/bragg_mirror.py --no-plot         # the numbers only
"""
from __future__ import annotations

import argparse
import importlib.util
import math
import os
import sys

import numpy as np

from ondulo_tools import degrees, illuminated_field, reflectance

AIR, HIGH, LOW, GLASS = 1.0, 2.35, 1.46, 1.52
DESIGN = 0.8
OUTER = 0.5  # micrometres of air and glass in the field profile


def mirror(pairs, design=DESIGN):
    """Air, (HL)^pairs, glass."""
    return [(AIR, OUTER)] + [(HIGH, design / (4 * HIGH)), (LOW, design / (4 * LOW))] * pairs + [(GLASS, OUTER)]


def cavity(pairs, design=DESIGN):
    """Air, (HL)^pairs, a half-wave low-index spacer, (LH)^pairs, glass."""
    half = pairs // 2
    quarter_h, quarter_l = (HIGH, design / (4 * HIGH)), (LOW, design / (4 * LOW))
    return ([(AIR, OUTER)] + [quarter_h, quarter_l] * half + [(LOW, design / (2 * LOW))]
            + [quarter_l, quarter_h] * half + [(GLASS, OUTER)])


def stop_band(wavelengths, R, level=0.5):
    """The edges of the band around the design wavelength where R stays above ``level``."""
    centre = int(np.argmin(np.abs(wavelengths - DESIGN)))
    high = R >= level
    low_edge, high_edge = centre, centre
    while low_edge > 0 and high[low_edge - 1]:
        low_edge -= 1
    while high_edge < len(R) - 1 and high[high_edge + 1]:
        high_edge += 1
    return wavelengths[low_edge], wavelengths[high_edge]


def resonance(wavelengths, T):
    """The defect resonance: the largest transmission within 5 % of the design wavelength."""
    window = np.abs(wavelengths - DESIGN) < 0.05 * DESIGN
    index = np.flatnonzero(window)[np.argmax(T[window])]
    return wavelengths[index], T[index]


def main(argv=None):
    parser = argparse.ArgumentParser(description=__doc__, formatter_class=argparse.RawDescriptionHelpFormatter)
    parser.add_argument("--pairs", type=int, default=20, help="layer pairs of the mirror (default 20)")
    parser.add_argument("--angle", type=float, default=0.0, help="angle of incidence in degrees (default 0)")
    parser.add_argument("--polarization", default="s", choices=["s", "p"], help="s (TE) or p (TM)")
    parser.add_argument("--points", type=int, default=4001, help="wavelengths from 0.6 to 1.0 um")
    parser.add_argument("--output", default="bragg_mirror.png", help="the PNG to write")
    parser.add_argument("--no-plot", action="store_true", help="print the numbers only")
    parser.add_argument("--show", action="store_true", help="also show the plot in a window")
    args = parser.parse_args(argv)
    if args.pairs < 2:
        parser.error("--pairs: at least 2")

    wavelengths = np.linspace(0.6, 1.0, args.points)
    angle = degrees(args.angle)
    plain = reflectance(mirror(args.pairs), wavelength=wavelengths, angle=angle, polarization=args.polarization)
    defect = reflectance(cavity(args.pairs), wavelength=wavelengths, angle=angle, polarization=args.polarization)
    at_design = reflectance(mirror(args.pairs), wavelength=DESIGN, angle=angle, polarization=args.polarization)
    q = (HIGH / LOW) ** (2 * args.pairs) * GLASS / AIR
    print(f"Bragg mirror: air | (H L)^{args.pairs} | glass, nH = {HIGH}, nL = {LOW}, design {DESIGN} um, "
          f"{args.angle:g} degrees, {args.polarization} polarization")
    print(f"R at the design wavelength: {float(at_design.R):.15f}")
    if args.angle == 0:
        print(f"closed form ((1 - q)/(1 + q))^2:  {((1 - q) / (1 + q)) ** 2:.15f}")
    low, high = stop_band(wavelengths, plain.R)
    # The band's relative width in frequency, (4/pi) asin((nH - nL)/(nH + nL)),
    # for a long mirror at normal incidence.
    width = 4 / math.pi * math.asin((HIGH - LOW) / (HIGH + LOW))
    print(f"stop band (R > 0.5): {low:.4f} to {high:.4f} um; closed form for a long mirror at normal "
          f"incidence: {DESIGN / (1 + width / 2):.4f} to {DESIGN / (1 - width / 2):.4f} um")
    peak_wavelength, peak_T = resonance(wavelengths, defect.T)
    print(f"cavity: (H L)^{args.pairs // 2} | half-wave L | (L H)^{args.pairs // 2}: "
          f"defect resonance at {peak_wavelength:.4f} um, T = {peak_T:.4f}")
    field = illuminated_field(cavity(args.pairs), wavelength=peak_wavelength, angle=angle,
                              polarization=args.polarization, plot_step=0.001)
    print(f"|E|^2 at the resonance: at most {field.intensity.max():.1f} times the incident wave's")

    if args.no_plot:
        print("plot: not drawn (--no-plot)")
        return 0
    if importlib.util.find_spec("matplotlib") is None:
        print("plot: not drawn, matplotlib is not installed (pip install 'ondulo[plot]')")
        return 0
    import matplotlib.pyplot as plt

    figure, (spectrum, inside) = plt.subplots(2, 1, figsize=(11, 8), layout="constrained")
    figure.suptitle(f"{args.pairs}-pair quarter-wave mirror ({HIGH}/{LOW}) on glass, designed for {DESIGN} µm, "
                    f"{args.angle:g}°, {args.polarization} polarization", fontsize=12)
    spectrum.plot(wavelengths, plain.R, color="tab:blue", lw=2, label="mirror: R")
    spectrum.plot(wavelengths, defect.T, color="tab:red", lw=1.5, label="cavity with a half-wave spacer: T")
    spectrum.axvspan(low, high, color="tab:blue", alpha=0.08, label="stop band (R > 0.5)")
    spectrum.axvline(peak_wavelength, color="tab:red", ls=":", lw=1)
    spectrum.set_xlabel("wavelength (µm)")
    spectrum.set_ylabel("reflectance, transmittance")
    spectrum.set_ylim(-0.02, 1.02)
    spectrum.grid(alpha=0.3)
    spectrum.legend(loc="lower left", fontsize=9)
    edges = np.cumsum([0.0] + [d for _, d in cavity(args.pairs)[1:-1]])
    for k, (n, _) in enumerate(cavity(args.pairs)[1:-1]):
        if n == HIGH:
            inside.axvspan(edges[k], edges[k + 1], color="0.88", zorder=0)
    inside.plot(field.x, field.intensity, color="tab:red", lw=1.2)
    inside.set_xlabel("x (µm), across the stack from the air side; grey: high-index layers")
    inside.set_ylabel("|E|² / incident")
    inside.set_title(f"standing wave at the defect resonance, {peak_wavelength:.4f} µm", fontsize=11)
    inside.grid(alpha=0.3)
    figure.savefig(args.output, dpi=100)
    if args.show:
        plt.show()
    plt.close(figure)
    print(f"plot: {os.path.abspath(args.output)}")
    return 0


if __name__ == "__main__":
    sys.exit(main())
