"""The reciprocity integrals of guided modes with complex neff: the
non-conjugated overlap of two modes and the interface terms of the thickness
derivatives.

For a lossy stack the conjugated power of two distinct modes does not vanish,
but the non-conjugated product int (E_a x H_b) . z dx does (Lorentz
reciprocity between a mode and the backward-travelling copy of another). A
guided mode of ondulo_tools is normalised so that this product with itself is
+1 for TE and -1 for TM, the values a lossless mode has in ondulo's phases
(Ey and Hx real; Ex and Hy imaginary). Dividing by that sign makes the
overlap of a lossless mode equal to the conjugated one of ``Mode.overlap``.

The fields are evaluated in closed form by the native code; the integral over
the inner layers is Gauss-Legendre quadrature on the merged interfaces of the
two stacks, on pieces short enough that the product turns by at most about
two radians, and the outer tails are exponentials integrated in closed form.
"""
from __future__ import annotations

import cmath
import math
from typing import Any, Tuple

import numpy as np
from numpy.typing import NDArray

#: The impedance of free space, ohm: the fields' magnetic components are
#: divided by it, so a product of two electric components carries it once.
Z0 = 376.73031346177066

#: Gauss-Legendre nodes and weights on [-1, 1]; 20 nodes integrate a product
#: of exponentials turning by two radians per piece to rounding.
_NODES, _WEIGHTS = np.polynomial.legendre.leggauss(20)


def interfaces(layers: Any) -> np.ndarray:
    """The positions of the interfaces, the first at x = 0."""
    inner = [float(d) for _, d in layers[1:-1]]
    return np.concatenate(([0.0], np.cumsum(inner))) if inner else np.zeros(1)


def product_sign(polarization: Any) -> float:
    """The non-conjugated product of a normalised guided mode with itself."""
    return -1.0 if int(polarization) == 1 else 1.0


def _largest_wave_number(layers: Any, neff: complex, omega: float) -> float:
    return max(abs(cmath.sqrt(complex(n) ** 2 - neff ** 2)) for n, _ in layers) * omega


def _outer_decay(layers: Any, neff: complex, outer_roots: Tuple[complex, complex]) -> Tuple[complex, complex]:
    """(g_first, g_last) of a mode, from its outer roots or, for a real
    ``Mode`` (outer roots not kept), from its neff on the proper branch."""
    g_first, g_last = outer_roots
    if g_first == 0 and g_last == 0:
        g_first = cmath.sqrt(neff ** 2 - complex(layers[0][0]) ** 2)
        g_last = cmath.sqrt(neff ** 2 - complex(layers[-1][0]) ** 2)
    return g_first, g_last


def cross_product(a: Any, b: Any) -> complex:
    """int (E_a x H_b) . z dx over the whole line for two guided modes
    ``a`` and ``b`` at the same omega (each with ``fields(x)``, ``stack``,
    ``neff``), x = 0 at the first interface of each stack.

    ``a`` and ``b`` are (mode, (g_first, g_last)) pairs."""
    (mode_a, (ga_first, ga_last)), (mode_b, (gb_first, gb_last)) = a, b
    omega = mode_a.omega
    layers_a, layers_b = mode_a.stack.layers, mode_b.stack.layers
    points = np.union1d(interfaces(layers_a), interfaces(layers_b))
    wave = (_largest_wave_number(layers_a, complex(mode_a.neff), omega)
            + _largest_wave_number(layers_b, complex(mode_b.neff), omega))
    # Quadrature from one unit of 1/omega before the first interface to one
    # past the last, so that the tails start inside the outer media.
    margin = 1.0 / omega
    start, end = points[0] - margin, points[-1] + margin
    edges = np.concatenate(([start], points, [end]))
    nodes, weights = [], []
    for left, right in zip(edges[:-1], edges[1:]):
        length = right - left
        if length <= 0.0:
            continue
        pieces = max(1, int(math.ceil(length * wave / 2.0)))
        bounds = np.linspace(left, right, pieces + 1)
        half = 0.5 * np.diff(bounds)
        middle = 0.5 * (bounds[:-1] + bounds[1:])
        nodes.append((middle[:, None] + half[:, None] * _NODES[None, :]).ravel())
        weights.append((half[:, None] * _WEIGHTS[None, :]).ravel())
    x = np.concatenate(nodes + [np.array([start, end])])
    fa, fb = mode_a.fields(x), mode_b.fields(x)
    integrand = fa.Ex * fb.Hy - fa.Ey * fb.Hx
    inner = complex(np.dot(integrand[:-2], np.concatenate(weights)))
    # Past the ends each field is exp(g*omega*x) (first medium) or
    # exp(-g*omega*x) (last medium): the tails in closed form.
    left_tail = integrand[-2] / ((ga_first + gb_first) * omega)
    right_tail = integrand[-1] / ((ga_last + gb_last) * omega)
    return inner + complex(left_tail) + complex(right_tail)


def thickness_terms(mode: Any) -> NDArray[np.complex128]:
    """d(neff)/d(d_j) for every layer of a guided mode (complex128, 0 for the
    outer media): thickening layer j moves every interface from its right
    edge on, and an interface between layers k and k+1 moved by dx changes
    neff by [(eps_k - eps_k+1) * (Ey^2 - Ez^2) - (1/eps_k - 1/eps_k+1) *
    Dx^2] * dx / (2 * Z0 * N), with the field on the interface (Ey, Ez and
    Dx = eps*Ex continuous there) and N the mode's non-conjugated product.
    Ez enters with a minus sign: in the reciprocity form the longitudinal
    component of the backward mode is reversed."""
    layers = mode.stack.layers
    x = interfaces(layers)
    if len(layers) < 3:
        return np.zeros(len(layers), dtype=np.complex128)
    field = mode.fields(x)
    eps = np.array([complex(n) ** 2 for n, _ in layers])
    before, after = eps[:-1], eps[1:]
    # A sample on an interface belongs to the layer after it.
    normal = after * field.Ex
    terms = ((before - after) * (field.Ey ** 2 - field.Ez ** 2)
             - (1.0 / before - 1.0 / after) * normal ** 2) / (2.0 * Z0 * product_sign(mode.polarization))
    result = np.zeros(len(layers), dtype=np.complex128)
    # Layer j (1 .. len-2) moves the interfaces j .. len-2 (interface i lies
    # between layers i and i+1).
    tail_sums = np.cumsum(terms[::-1])[::-1]
    result[1:-1] = tail_sums[1:]
    return result
