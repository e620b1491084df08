"""Oracles in mpmath for the dispersion tests: each material model's formula
written again from its published form (not from the library's code), and a
guided mode's propagation constant solved at 40 digits from a transfer
matrix in the complex normal wave number, with its derivatives from central
differences and Richardson's extrapolation."""
import mpmath

from ondulo_tools.materials import (Cauchy, Constant, DatabaseFormula, DrudeLorentz, Sellmeier,
                                    HC_EV_UM)


def index_function(material):
    """n(w) of the material with mpmath numbers, w in um."""
    mp = mpmath.mp
    if isinstance(material, Constant):
        return lambda w: mpmath.mpmathify(material.index if material.lossy else material.index.real)
    if isinstance(material, Sellmeier):
        def sellmeier(w):
            eps = material.A - material.D * w ** 2
            for b, c in zip(material.B, material.C):
                eps += b * w ** 2 / (w ** 2 - c)
            return mp.sqrt(eps)
        return sellmeier
    if isinstance(material, Cauchy):
        return lambda w: sum(a / w ** (2 * k) for k, a in enumerate(material.coefficients))
    if isinstance(material, DrudeLorentz):
        def drude(w):
            energy = mpmath.mpf(HC_EV_UM) / w
            plasma2 = mpmath.mpf(material.plasma_energy) ** 2
            eps = material.eps_inf - material.drude_strength * plasma2 / (
                energy ** 2 + 1j * material.drude_damping * energy)
            for f, e0, g in material.oscillators:
                eps += f * plasma2 / (e0 ** 2 - energy ** 2 - 1j * g * energy)
            return mp.sqrt(eps)
        return drude
    if isinstance(material, DatabaseFormula):
        return _database_formula(material.formula, material.coefficients)
    raise TypeError(type(material))


def _database_formula(formula, coefficients):
    mp = mpmath.mp
    c = [mpmath.mpf(0)] + [mpmath.mpf(value) for value in coefficients] + [mpmath.mpf(0)] * 20

    def terms(w, first, last, square_pole):
        return sum(c[i] * w ** 2 / (w ** 2 - (c[i + 1] ** 2 if square_pole else c[i + 1]))
                   for i in range(first, last, 2) if c[i] != 0)

    if formula == 1:
        return lambda w: mp.sqrt(1 + c[1] + terms(w, 2, 17, True))
    if formula == 2:
        return lambda w: mp.sqrt(1 + c[1] + terms(w, 2, 17, False))
    if formula == 3:
        return lambda w: mp.sqrt(c[1] + sum(c[i] * w ** c[i + 1] for i in range(2, 17, 2) if c[i] != 0))
    if formula == 4:
        def f4(w):
            eps = c[1]
            for i in (2, 6):
                if c[i] != 0:
                    eps += c[i] * w ** c[i + 1] / (w ** 2 - c[i + 2] ** c[i + 3])
            eps += sum(c[i] * w ** c[i + 1] for i in range(10, 17, 2) if c[i] != 0)
            return mp.sqrt(eps)
        return f4
    if formula == 5:
        return lambda w: c[1] + sum(c[i] * w ** c[i + 1] for i in range(2, 11, 2) if c[i] != 0)
    if formula == 6:
        return lambda w: 1 + c[1] + sum(c[i] / (c[i + 1] - w ** -2) for i in range(2, 11, 2) if c[i] != 0)
    if formula == 7:
        return lambda w: (c[1] + c[2] / (w ** 2 - mpmath.mpf("0.028")) + c[3] / (w ** 2 - mpmath.mpf("0.028")) ** 2
                          + c[4] * w ** 2 + c[5] * w ** 4 + c[6] * w ** 6)
    if formula == 8:
        def f8(w):
            r = c[1] + c[2] * w ** 2 / (w ** 2 - c[3]) + c[4] * w ** 2
            return mp.sqrt((1 + 2 * r) / (1 - r))
        return f8
    if formula == 9:
        return lambda w: mp.sqrt(c[1] + c[2] / (w ** 2 - c[3]) + c[4] * (w - c[5]) / ((w - c[5]) ** 2 + c[6]))
    raise ValueError(formula)


def characteristic(indices, thicknesses, k0, beta, tm):
    """The decaying solution carried from the first medium to the last, and
    its mismatch with the decaying one there (zero on a guided mode)."""
    mp = mpmath.mp
    eps = [n * n for n in indices]
    weight = [e if tm else 1 for e in eps]
    gamma0 = mp.sqrt(beta ** 2 - eps[0] * k0 ** 2)
    u, v = mpmath.mpf(1), gamma0 / weight[0]
    for j in range(1, len(indices) - 1):
        kappa = mp.sqrt(mpmath.mpc(eps[j] * k0 ** 2 - beta ** 2))
        d = thicknesses[j]
        cos, sin = mp.cos(kappa * d), (mp.sin(kappa * d) / kappa if kappa != 0 else d)
        u, v = cos * u + sin * weight[j] * v, -kappa ** 2 * sin / weight[j] * u + cos * v
    gamma = mp.sqrt(beta ** 2 - eps[-1] * k0 ** 2)
    return v + gamma / weight[-1] * u


def beta_of(layers, tm, guess_neff):
    """beta(k0) at 40 digits: ``layers`` holds (n(w) in mpmath, d) pairs. A
    complex ``guess_neff`` looks for a complex root (a lossy stack)."""
    lossy = isinstance(guess_neff, complex)

    def beta(k0):
        w = 2 * mpmath.pi / k0
        indices = [n(w) for n, _ in layers]
        thicknesses = [mpmath.mpf(d) for _, d in layers]
        if lossy:
            return mpmath.findroot(lambda b: characteristic(indices, thicknesses, k0, b, tm),
                                   mpmath.mpc(guess_neff) * k0, tol=mpmath.mpf(10) ** -36)
        return mpmath.findroot(lambda b: mpmath.re(characteristic(indices, thicknesses, k0, b, tm)),
                               mpmath.mpf(guess_neff) * k0, tol=mpmath.mpf(10) ** -36)
    return beta


def richardson_derivatives(f, x, h):
    """d^k f/dx^k for k = 1, 2, 3: central differences at h, h/2 and h/4,
    their h^2 and h^4 errors removed by Richardson's extrapolation."""
    def central(step):
        f1, fm1, f2, fm2, f0 = f(x + step), f(x - step), f(x + 2 * step), f(x - 2 * step), f(x)
        return [(f1 - fm1) / (2 * step), (f1 - 2 * f0 + fm1) / step ** 2,
                (f2 - 2 * f1 + 2 * fm1 - fm2) / (2 * step ** 3)]
    levels = [central(h / 2 ** i) for i in range(3)]
    result = []
    for k in range(3):
        a = [level[k] for level in levels]
        b = [(4 * a[i + 1] - a[i]) / 3 for i in range(2)]
        result.append((16 * b[1] - b[0]) / 15)
    return result
