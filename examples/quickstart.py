"""Guided modes of a silicon film between silica and air at 1.55 micrometres.

Lengths are in micrometres, so omega = 2*pi/wavelength is in 1/micrometre.
"""
import math

from ondulo import Layer, MultiLayer, Polarization

WAVELENGTH = 1.55  # micrometres
omega = 2 * math.pi / WAVELENGTH

layers = [
    Layer(1.444, 1.0),  # silica substrate; 1 um of it is sampled
    Layer(3.476, 0.22),  # silicon film, 220 nm
    Layer(1.0, 1.0),  # air cover; 1 um of it is sampled
]
stack = MultiLayer(layers)
print("stack:", ", ".join(str(layer) for layer in layers))
print(f"wavelength {WAVELENGTH} um, omega = 2*pi/wavelength = {omega:.6f} 1/um")

for polarization in (Polarization.TE, Polarization.TM):
    mode = 0
    while True:
        try:
            n_eff = stack.neff(omega, polarization, mode)
        except Exception as missing:  # no further guided mode
            print(f"  ({missing})")
            break
        print(f"{polarization!r} mode {mode}: effective index {n_eff:.9f}, "
              f"propagation constant {n_eff * omega:.6f} 1/um")
        mode += 1

profile = stack.index()
print(f"index profile: {len(profile.x)} samples from x = {profile.x[0]:.3f} um "
      f"to {profile.x[-1]:.3f} um, step {stack.plot_step} um")

for polarization in (Polarization.TE, Polarization.TM):
    fields = stack.field(omega, polarization)
    x = fields.x
    h = x[1] - x[0]
    # power flow along z per sample: Ex*conj(Hy) - Ey*conj(Hx)
    flow = [ex * hy.conjugate() - ey * hx.conjugate()
            for ex, ey, hx, hy in zip(fields.Ex, fields.Ey, fields.Hx, fields.Hy)]
    total = (sum(flow) - (flow[0] + flow[-1]) / 2) * h
    in_film = [p for position, p in zip(x, flow) if 0.0 <= position < 0.22]
    confinement = (sum(in_film) * h).real / total.real
    principal = fields.Ey if polarization == Polarization.TE else fields.Ez
    peak = max(abs(value) for value in principal)
    print(f"{polarization!r} mode 0 field: {len(x)} samples, power integral {total.real:.12f} "
          f"(imaginary part {total.imag:.1e}), {100 * confinement:.1f}% of the power in the film, "
          f"peak |{'Ey' if polarization == Polarization.TE else 'Ez'}| {peak:.4f}")
