"""The mode search and the field profile written with NumPy, as a Python user
would write them: the transfer matrix of the whole stack evaluated for all the
samples of a level at once, the field evaluated for all the samples of a layer
at once. It is the yardstick of bench_python.py, not a reference for results:
its arithmetic is NumPy's, so it agrees with ondulo to rounding only.
"""
import math

import numpy as np

Z0 = 376.73031346177066
trapezoid = getattr(np, "trapezoid", None) or np.trapz


def normal_wave_numbers(n, omega, beta):
    return np.sqrt((n * omega) ** 2 - beta * beta + 0j)


def interface(tm, n_left, n_right, k_left, k_right):
    """The diagonal and the off-diagonal element of an interface matrix."""
    if tm:
        a = n_right * n_right * k_left
        b = n_left * n_left * k_right
        return (a + b) * 0.5 / a, (a - b) * 0.5 / a
    return (k_left + k_right) * 0.5 / k_right, (k_right - k_left) * 0.5 / k_right


def t_matrix_m11(layers, tm, omega, beta):
    """Element m11 of the stack's transfer matrix at every beta of the array."""
    k = [normal_wave_numbers(n, omega, beta) for n, _ in layers]
    diagonal, off = interface(tm, layers[0][0], layers[1][0], k[0], k[1])
    m00, m01, m10, m11 = diagonal, off, off, diagonal
    for j in range(1, len(layers) - 1):
        forward = np.exp(1j * k[j] * layers[j][1])
        backward = np.exp(-1j * k[j] * layers[j][1])
        m00, m01, m10, m11 = m00 * forward, m01 * backward, m10 * forward, m11 * backward
        diagonal, off = interface(tm, layers[j][0], layers[j + 1][0], k[j], k[j + 1])
        m00, m01 = m00 * diagonal + m01 * off, m00 * off + m01 * diagonal
        m10, m11 = m10 * diagonal + m11 * off, m10 * off + m11 * diagonal
    return m11


def peaks(values, threshold):
    """Indices of the local maxima (a flat step counts) at or above the threshold."""
    middle = values[1:-1]
    found = (middle >= values[:-2]) & (middle > values[2:]) & (middle >= threshold)
    return np.nonzero(found)[0] + 1


def level_threshold(level):
    for below, threshold in ((3, -2.0), (6, 0.0), (9, 3.0), (12, 6.0)):
        if level < below:
            return threshold
    return 9.0


def neffs(layers, omega, tm=False, level_limit=10):
    """Effective indices of the guided modes, largest first."""
    indices = [n for n, _ in layers]
    windows = [(min(indices) * omega + 1e-9, max(indices) * omega - 1e-9)]
    found = []
    with np.errstate(all="ignore"):
        for level in range(2, level_limit):
            if not windows:
                break
            step = 1.0 / 10.0**level
            samples = [lo + step * np.arange(max(0, math.ceil((hi - lo) / step))) for lo, hi in windows]
            betas = np.concatenate(samples)
            values = np.log10(np.abs(1.0 / t_matrix_m11(layers, tm, omega, betas)))
            threshold = level_threshold(level)
            found = []
            start = 0
            for window in samples:
                scan = values[start:start + len(window)]
                start += len(window)
                found.extend(window[peaks(scan, threshold)])
            windows = [(beta - step, beta + step) for beta in found]
    return sorted((beta / omega for beta in found), reverse=True)


def field(layers, omega, plot_step, tm=False, mode=0):
    """x and the six components Ex, Ey, Ez, Hx, Hy, Hz of a mode, at unit power."""
    beta = omega * neffs(layers, omega, tm)[mode]
    with np.errstate(all="ignore"):
        # Amplitudes layer by layer from (0, 1) in the first medium.
        k = [complex(normal_wave_numbers(n, omega, np.array(beta))) for n, _ in layers]
        amplitudes = [(0j, 1 + 0j)]
        diagonal, off = interface(tm, layers[0][0], layers[1][0], k[0], k[1])
        a, b = off, diagonal
        amplitudes.append((a, b))
        for j in range(1, len(layers) - 1):
            a, b = a * np.exp(1j * k[j] * layers[j][1]), b * np.exp(-1j * k[j] * layers[j][1])
            diagonal, off = interface(tm, layers[j][0], layers[j + 1][0], k[j], k[j + 1])
            a, b = diagonal * a + off * b, off * a + diagonal * b
            amplitudes.append((a, b))
        amplitudes[-1] = (amplitudes[-1][0], 0j)

        # The grid and the layer of every sample.
        thicknesses = [d for _, d in layers]
        total = sum(thicknesses)
        x = -thicknesses[0] + plot_step * np.arange(math.ceil(total / plot_step))
        edges = np.cumsum(thicknesses) - thicknesses[0]
        layer_of = np.searchsorted(edges[:-1], x, side="right")
        references = np.concatenate(([0.0], edges[:-1]))

        principal = np.empty(len(x), complex)
        difference = np.empty(len(x), complex)  # a*e^{+ikx} - b*e^{-ikx}
        for j in range(len(layers)):
            chosen = layer_of == j
            xi = x[chosen] - references[j]
            a, b = amplitudes[j]
            forward = a * np.exp(1j * k[j] * xi)
            backward = b * np.exp(-1j * k[j] * xi)
            principal[chosen] = forward + backward
            difference[chosen] = forward - backward
        kz = np.array(k)[layer_of]

        zero = np.zeros(len(x), complex)
        if tm:
            n_squared = np.array([n * n for n, _ in layers])[layer_of]
            ex = -beta * difference / kz
            hy = -omega * n_squared * difference / kz / Z0
            components = [ex, zero, principal, zero, hy, zero]
        else:
            hx = -beta / omega * principal / Z0
            hz = kz * difference / omega / Z0
            components = [zero, principal, zero, hx, zero, hz]
        ex, ey, _, hx, hy, _ = components
        power = trapezoid(ex * np.conj(hy) - ey * np.conj(hx), dx=x[1] - x[0])
        norm = np.sqrt(power)
        return [x] + [c / norm for c in components]
