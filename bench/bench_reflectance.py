"""Time ondulo_tools.reflectance against NumPy transfer matrices on a 40-layer
stack, under the running interpreter.

Run with the interpreter of a venv made by tools/venv.sh, for example
    .venv/pypy3/bin/python bench/bench_reflectance.py
Prints microseconds per (wavelength x angle) point and the speed-ups, after
checking that the three agree; asserts nothing about time. CPU time
(time.process_time), best of five, the garbage collected before each figure.
"""
import gc
import math
import platform
import time

import numpy as np

from ondulo_tools import reflectance
from reflectance_baseline import per_point, vectorised

# 40 layers: air, 19 pairs of quarter-wave layers for 0.8 um (2.35 / 1.46), glass.
STACK = [(1.0, 0)] + [(2.35, 0.2 / 2.35), (1.46, 0.2 / 1.46)] * 19 + [(1.52, 0)]
WAVELENGTHS = np.linspace(0.6, 1.0, 200)
ANGLES = np.radians(np.linspace(0, 80, 50))


def best_seconds(function, repeat=5):
    times = []
    for _ in range(repeat):
        gc.collect()
        start = time.process_time()
        function()
        times.append(time.process_time() - start)
    return min(times)


def main():
    assert len(STACK) == 40
    wavelengths = WAVELENGTHS[None, :]
    u = np.sin(ANGLES)[:, None]
    points = wavelengths.size * u.size
    for polarization in ("s", "p"):
        ours = reflectance(STACK, wavelength=wavelengths, tangential_index=u, polarization=polarization)
        R_vec, T_vec = vectorised(STACK, wavelengths, u, polarization)
        sample = [(i, j) for i in range(0, u.size, 7) for j in range(0, WAVELENGTHS.size, 23)]
        checks = [per_point(STACK, WAVELENGTHS[j], u[i, 0], polarization) for i, j in sample]
        deviation = max(np.max(np.abs(ours.R - R_vec)),
                        max(abs(ours.R[i, j] - R) for (i, j), (R, _) in zip(sample, checks)))
        ours_s = best_seconds(lambda: reflectance(STACK, wavelength=wavelengths, tangential_index=u,
                                                  polarization=polarization))
        vec_s = best_seconds(lambda: vectorised(STACK, wavelengths, u, polarization))
        loop_points = 200
        loop_s = best_seconds(lambda: [per_point(STACK, WAVELENGTHS[k % WAVELENGTHS.size],
                                                 math.sin(ANGLES[k % ANGLES.size]), polarization)
                                       for k in range(loop_points)], repeat=3)
        ours_us = ours_s / points * 1e6
        vec_us = vec_s / points * 1e6
        loop_us = loop_s / loop_points * 1e6
        print(f"{platform.python_implementation():8s} {polarization}  40 layers, {points} points: "
              f"reflectance {ours_us:.3f} us/point; NumPy vectorised {vec_us:.3f} us/point "
              f"({vec_us / ours_us:.1f}x); NumPy per-point loop {loop_us:.1f} us/point "
              f"({loop_us / ours_us:.0f}x); largest |R difference| {deviation:.1e}")


if __name__ == "__main__":
    main()
