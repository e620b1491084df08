"""Reflectance of a stack by transfer matrices in NumPy, as a Python user
would write it: the yardstick of bench_reflectance.py, not a reference for
results. Two forms:

- ``per_point``: the textbook loop, for each (wavelength, angle) point a
  product of 2x2 NumPy matrices, one per layer and interface;
- ``vectorised``: the same product for all points at once, one NumPy
  operation per matrix element and layer.

Both use characteristic matrices [[cos d, -i sin d / Y], [-i Y sin d, cos d]]
(Y = q for s, q / n^2 for p) and give r, t and R, T.
"""
import numpy as np


def _admittances(indices, u, polarization):
    q = np.sqrt(indices * indices - u * u + 0j)
    q = np.where(q.imag < 0, -q, q)
    return q, (q if polarization == "s" else q / (indices * indices))


def per_point(layers, wavelength, u, polarization="s"):
    """R and T at one point, from a loop of 2x2 matrix products."""
    indices = np.array([complex(n) for n, _ in layers])
    q, y = _admittances(indices, u, polarization)
    k0 = 2 * np.pi / wavelength
    m = np.eye(2, dtype=complex)
    for j in range(1, len(layers) - 1):
        delta = k0 * q[j] * layers[j][1]
        layer = np.array([[np.cos(delta), -1j * np.sin(delta) / y[j]],
                          [-1j * y[j] * np.sin(delta), np.cos(delta)]])
        m = m @ layer
    b, c = m @ np.array([1.0, y[-1]])
    r = (y[0] * b - c) / (y[0] * b + c)
    t = 2 * y[0] / (y[0] * b + c)
    return abs(r) ** 2, (y[-1].real / y[0].real) * abs(t) ** 2


def vectorised(layers, wavelength, u, polarization="s"):
    """R and T at every point of the broadcast arrays wavelength and u."""
    wavelength, u = np.broadcast_arrays(np.asarray(wavelength, float), np.asarray(u, float))
    k0 = 2 * np.pi / wavelength
    y = []
    q = []
    for n, _ in layers:
        qj, yj = _admittances(complex(n), u, polarization)
        q.append(qj)
        y.append(yj)
    m00 = np.ones(u.shape, complex)
    m01 = np.zeros(u.shape, complex)
    m10 = np.zeros(u.shape, complex)
    m11 = np.ones(u.shape, complex)
    for j in range(1, len(layers) - 1):
        delta = k0 * q[j] * layers[j][1]
        c, s = np.cos(delta), np.sin(delta)
        a01, a10 = -1j * s / y[j], -1j * y[j] * s
        m00, m01, m10, m11 = (m00 * c + m01 * a10, m00 * a01 + m01 * c,
                              m10 * c + m11 * a10, m10 * a01 + m11 * c)
    b = m00 + m01 * y[-1]
    c = m10 + m11 * y[-1]
    r = (y[0] * b - c) / (y[0] * b + c)
    t = 2 * y[0] / (y[0] * b + c)
    return np.abs(r) ** 2, (y[-1].real / y[0].real) * np.abs(t) ** 2
