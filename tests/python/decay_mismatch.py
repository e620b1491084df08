"""Guided modes of a stack, found independently of ondulo by brute force.

For a propagation constant b above both outer light lines, carry the pair
(u, p*u') across the inner layers in closed form, with u = Ey and p = 1 for
TE, u = Hy and p = 1/n^2 for TM, starting from a field that decays into the
first medium (or from a given pair). The field decays into the last medium
when p*u' + p_N*g_N*u = 0 there, g_N = sqrt(b^2 - (n_N*w)^2): the roots of
that mismatch are the modes. Scanning it on a fine grid and bisecting each
sign change finds them as long as no two lie within one grid step.
"""
import math


def mismatch(layers, omega, tm, beta, start=None):
    def weight(n):
        return 1.0 / (n * n) if tm else 1.0

    first, *inner, last = layers
    if start is None:
        n = first[0]
        u, pu = 1.0, weight(n) * math.sqrt(beta * beta - (n * omega) ** 2)
    else:
        u, pu = start
    for n, d in inner:
        p = weight(n)
        k2 = (n * omega) ** 2 - beta * beta
        if k2 > 0:
            k = math.sqrt(k2)
            c, s = math.cos(k * d), math.sin(k * d)
            u, pu = u * c + pu * s / (p * k), -p * k * u * s + pu * c
        elif k2 < 0:
            g = math.sqrt(-k2)
            c, s = math.cosh(g * d), math.sinh(g * d)
            u, pu = u * c + pu * s / (p * g), p * g * u * s + pu * c
        else:
            u = u + pu * d / p
    n = last[0]
    return pu + weight(n) * math.sqrt(beta * beta - (n * omega) ** 2) * u


def modes(layers, omega, tm, samples=4000, start=None):
    """Effective indices of the roots of the mismatch, largest first."""
    low = max(layers[0][0], layers[-1][0]) * omega
    high = max(n for n, _ in layers) * omega
    step = (high - low) / samples
    grid = [high - step * (i + 0.5) for i in range(samples)]
    values = [mismatch(layers, omega, tm, b, start) for b in grid]
    roots = []
    for (b0, f0), (b1, f1) in zip(zip(grid, values), zip(grid[1:], values[1:])):
        if (f0 > 0) == (f1 > 0):
            continue
        hi, lo = b0, b1
        for _ in range(100):
            mid = 0.5 * (hi + lo)
            if mid in (hi, lo):
                break
            if (mismatch(layers, omega, tm, mid, start) > 0) == (f0 > 0):
                hi = mid
            else:
                lo = mid
        roots.append(0.5 * (hi + lo) / omega)
    return roots
