"""Guided modes of a three-layer slab, solved independently of ondulo.

The modes of a core of index n2 and thickness d between half-spaces of
indices n1 and n3 satisfy
    kx*d = m*pi + atan(r1*g1/kx) + atan(r3*g3/kx),   m = 0, 1, ...
with kx = sqrt((n2*w)^2 - b^2), gi = sqrt(b^2 - (ni*w)^2), ri = 1 for TE and
(n2/ni)^2 for TM. The left side minus the right side falls monotonically in b,
so every mode is one bisection.
"""
import math


def slab_neffs(n1, n2, n3, d, omega, tm=False):
    low = max(n1, n3) * omega
    high = n2 * omega
    r1 = (n2 / n1) ** 2 if tm else 1.0
    r3 = (n2 / n3) ** 2 if tm else 1.0

    def phase(beta, m):
        kx = math.sqrt(high * high - beta * beta)
        g1 = math.sqrt(beta * beta - (n1 * omega) ** 2)
        g3 = math.sqrt(beta * beta - (n3 * omega) ** 2)
        return kx * d - m * math.pi - math.atan(r1 * g1 / kx) - math.atan(r3 * g3 / kx)

    roots = []
    m = 0
    eps = 1e-13 * high
    while True:
        a, b = low + eps, high - eps
        if phase(a, m) <= 0:  # the mode is cut off
            break
        for _ in range(200):
            mid = 0.5 * (a + b)
            if phase(mid, m) > 0:
                a = mid
            else:
                b = mid
        roots.append(0.5 * (a + b) / omega)
        m += 1
    return roots
