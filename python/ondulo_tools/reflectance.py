"""Reflectance and transmittance of a planar stack lit by a plane wave, and
the field inside it.

The light comes from the first medium, which must be lossless, and leaves
through the last one; indices may be complex, n = n' + i*n'' with n'' > 0 for
an absorbing medium (fields vary as e^{i(k.r - w t)}). The stack is solved in
C++ by a scattering-type recursion, from the last interface to the first, so
thousands of layers or a layer thousands of wavelengths thick neither
overflow nor lose precision, and a whole array of points is one call.

Conventions, the same as the mode fields of ``ondulo``:

- x runs across the layers, x = 0 is the first interface; the wave varies
  along the layers as e^{i*omega*u*z}, with u = n0*sin(angle) the
  tangential index (``tangential_index``), so a guided, leaky or plasmon mode
  of effective index n_eff is excited where u = n_eff.
- TE is the s wave (E along y, parallel to the layers), TM the p wave (H
  along y).
- ``r`` and ``t`` are ratios of the y component of the field: Ey for s, Hy
  for p. ``r`` compares the reflected and the incident wave at x = 0, ``t``
  the transmitted wave at the last interface with the incident wave at x = 0.
  For p this ``r`` is Born and Wolf's r_p, so at normal incidence
  r_p = -r_s; the ratio of the electric amplitudes of the transmitted and the
  incident p wave is ``t * n0 / n_last``.
- ``R = |r|**2``; ``T`` is the power that leaves through the last medium over
  the incident power (0 when the last medium is evanescent, beyond the
  critical angle); ``A = 1 - R - T`` the power absorbed inside the stack.
"""
from __future__ import annotations

import math
from dataclasses import dataclass
from typing import Any, Optional, Sequence, Tuple, Union

from ondulo import Polarization

from . import _native
from .sequences import items_of
from .stack_types import StackLike

PolarizationLike = Union[Polarization, str, None]

_NAMES = {"s": Polarization.TE, "te": Polarization.TE, "p": Polarization.TM, "tm": Polarization.TM}


def _numpy() -> Any:
    import numpy

    return numpy


def polarization_member(polarization: PolarizationLike) -> Polarization:
    """``Polarization.TE`` for None, "s" or "TE"; ``Polarization.TM`` for "p" or "TM"."""
    if polarization is None:
        return Polarization.TE
    if isinstance(polarization, Polarization):
        return polarization
    if isinstance(polarization, str) and polarization.lower() in _NAMES:
        return _NAMES[polarization.lower()]
    raise TypeError(
        "argument 'polarization': must be Polarization.TE or .TM, or 's', 'p', 'TE' or 'TM', "
        f"not {polarization!r}"
    )


def degrees(angle: Any) -> Any:
    """An angle in degrees, as the radians that ``angle=`` takes.

    ``reflectance(stack, wavelength=0.633, angle=degrees(45))`` is 45 degrees;
    the same as ``numpy.radians``. Arrays stay arrays.

    >>> round(degrees(180), 12)
    3.14159265359
    """
    if isinstance(angle, (int, float)):
        return math.radians(angle)
    return _numpy().radians(angle)


def complex_layers(layers: StackLike) -> tuple[tuple[complex, float], ...]:
    """The stack as ``(n, d)`` pairs with ``n`` a Python complex.

    ``layers`` are ``ondulo.Layer`` objects (real indices) or ``(n, d)``
    pairs whose ``n`` is real or complex (a Python or NumPy complex).

    >>> complex_layers([(1.0, 1), (0.2 + 3.4j, 0.05), (1.5, 1)])[1]
    ((0.2+3.4j), 0.05)
    """
    return _native.complex_layers(layers)


@dataclass(frozen=True)
class Reflectance:
    """The response of a stack at every point of the broadcast inputs.

    ``R``, ``T``, ``A``: float64 arrays (reflectance, transmittance,
    absorptance ``1 - R - T``); ``r``, ``t``: complex128 amplitude
    coefficients. All have the broadcast shape of the wavelength (or omega)
    and angle (or tangential index) arrays; 0-d arrays for scalars.
    """

    R: Any
    T: Any
    A: Any
    r: Any
    t: Any


def _wave_numbers(np: Any, omega: Any, wavelength: Any) -> Any:
    if (omega is None) == (wavelength is None):
        raise ValueError("reflectance() takes omega or wavelength, exactly one of them")
    name, value = ("omega", omega) if wavelength is None else ("wavelength", wavelength)
    array = _real_array(np, name, value)
    if not (np.isfinite(array) & (array > 0)).all():
        raise ValueError(f"argument '{name}' must be positive and finite everywhere")
    return array if wavelength is None else 2 * math.pi / array


def _real_array(np: Any, name: str, value: Any) -> Any:
    try:
        array = np.asarray(items_of(value))
    except Exception as error:  # an object NumPy cannot read
        raise TypeError(f"argument '{name}': must be a real number or an array of them") from error
    if array.dtype.kind not in "biuf":
        raise TypeError(
            f"argument '{name}': must be a real number or an array of them, not {array.dtype} values"
        )
    return array.astype(np.float64)


def _incidence(np: Any, angle: Any, tangential_index: Any, n0: float) -> Tuple[Any, Any]:
    """The tangential index u and, for an angle, the first medium's normal
    index n0*cos(angle) (None otherwise: the native code takes
    sqrt(n0**2 - u**2)).

    Near grazing incidence n0**2 - u**2 cancels: u = n0*sin(angle) is rounded,
    and the difference is of the order of cos(angle)**2, so the square root
    would keep a relative error of about 1e-16/cos(angle)**2 (4e-5 at 1e-6
    from grazing) and the transmittance with it. The cosine of the angle
    itself has every digit. The end of the range, the number nearest pi/2, is
    grazing incidence: its cosine is 0 here, where the floating-point cosine
    would give the 6e-17 by which that number falls short of pi/2.
    """
    if angle is not None and tangential_index is not None:
        raise ValueError("reflectance() takes angle or tangential_index, not both")
    if tangential_index is not None:
        u = _real_array(np, "tangential_index", tangential_index)
        if not (np.abs(u) <= n0).all():
            raise ValueError(
                f"argument 'tangential_index' must lie within [-n0, n0] = [-{n0!r}, {n0!r}], "
                "the first medium's propagating waves"
            )
        return u, None
    if angle is None:
        return np.zeros(()), None
    theta = _real_array(np, "angle", angle)
    if not (np.abs(theta) <= math.pi / 2).all():
        raise ValueError(
            "argument 'angle' must lie within [-pi/2, pi/2], in radians "
            "(use degrees(...) for an angle in degrees)"
        )
    normal = np.where(np.abs(theta) == math.pi / 2, 0.0, n0 * np.cos(theta))
    return n0 * np.sin(theta), normal


def _first_index(plain: Sequence[tuple[complex, float]]) -> float:
    if not plain:
        raise ValueError("argument 'layers': a stack needs at least two layers, the media on either side, not 0")
    n0 = plain[0][0]
    if n0.imag != 0.0 or not n0.real > 0.0:
        raise ValueError(
            f"argument 'layers': layer 0 is the medium the light comes from and must be lossless, not {n0!r}"
        )
    return float(n0.real)


def _refuse_too_many_points(np: Any, *arguments: Any) -> None:
    """ValueError when the arguments broadcast to more points than one call
    computes: before the wave numbers, the points or the results are
    allocated (some 100 bytes a point in all). Shapes that do not broadcast
    are left to the conversions, which say which arguments they are."""
    try:
        shape = np.broadcast_shapes(*(np.shape(a) for a in arguments if a is not None))
    except ValueError:
        return
    count = math.prod(shape)
    if count > _native.MAX_REFLECTANCE_POINTS:
        raise ValueError(
            f"{count} points, more than the {_native.MAX_REFLECTANCE_POINTS} that one call of reflectance computes"
        )


def reflectance(
    layers: StackLike,
    wavelength: Any = None,
    angle: Any = None,
    polarization: PolarizationLike = None,
    *,
    omega: Any = None,
    tangential_index: Any = None,
) -> Reflectance:
    """Reflectance, transmittance, absorptance and amplitude coefficients.

    Args:
        layers: ``ondulo.Layer`` objects or ``(n, d)`` pairs, first medium
            first; ``n`` real or complex (n'' > 0 absorbs), the first medium
            lossless. The outer thicknesses are not used.
        wavelength: free-space wavelength, in the length unit of the
            thicknesses; a number or an array. Or give ``omega`` =
            2*pi/wavelength instead.
        angle: angle of incidence in the first medium, in radians, within
            [-pi/2, pi/2]; ``degrees(45)`` converts. The first medium's
            normal index is then n0*cos(angle), from the angle itself, so
            R and T keep their precision up to grazing incidence (pi/2 is
            grazing). Or give ``tangential_index`` = n0*sin(angle) instead,
            for instance an effective index; the normal index is then
            sqrt(n0**2 - u**2), which loses digits near grazing. Neither:
            normal incidence.
        polarization: ``Polarization.TE`` or "s" (the default, also for
            None), ``Polarization.TM`` or "p".

    The wavelength and angle arrays broadcast against each other, and every
    point is computed in C++ in one call. The conventions (phases, which
    field ``r`` and ``t`` compare) are in the module's docstring.

    Returns:
        ``Reflectance(R, T, A, r, t)``, arrays of the broadcast shape.

    Raises:
        TypeError: an argument of the wrong type, the message naming it.
        ValueError: both or neither of wavelength and omega, both angle and
            tangential_index, a wavelength or omega not positive and finite,
            an angle beyond grazing incidence, a stack of fewer than two
            layers, a first medium that absorbs, a last medium with gain
            (n'' < 0; inner layers may amplify, and R + T then exceeds 1), a
            negative or infinite inner thickness.

    >>> import numpy as np
    >>> glass = [(1.0, 0), (1.5, 0)]
    >>> print(np.round(reflectance(glass, wavelength=0.633).R, 12))
    0.04
    >>> brewster = np.arctan(1.5)
    >>> float(reflectance(glass, wavelength=0.633, angle=brewster, polarization="p").R) < 1e-30
    True
    >>> spectrum = reflectance(glass, wavelength=np.linspace(0.4, 0.8, 5), angle=degrees([0, 30, 60])[:, None])
    >>> spectrum.R.shape
    (3, 5)
    """
    np = _numpy()
    member = polarization_member(polarization)
    plain = complex_layers(layers)
    n0 = _first_index(plain)
    # Each argument read once: the count of points and the conversions see
    # the same items.
    wavelength, omega, angle, tangential_index = (
        items_of(value) for value in (wavelength, omega, angle, tangential_index))
    _refuse_too_many_points(np, wavelength, omega, angle, tangential_index)
    k0 = _wave_numbers(np, omega, wavelength)
    u, normal = _incidence(np, angle, tangential_index, n0)
    given = [k0, u] if normal is None else [k0, u, normal]
    arrays = np.broadcast_arrays(*given)
    shape = arrays[0].shape
    flat = [np.ascontiguousarray(a, dtype=np.float64).reshape(-1) for a in arrays]
    k0, u = flat[0], flat[1]
    normal = None if normal is None else flat[2]
    r = np.empty(k0.size, dtype=np.complex128)
    t = np.empty(k0.size, dtype=np.complex128)
    R = np.empty(k0.size)
    T = np.empty(k0.size)
    _native.reflectance(plain, member, k0, u, r, t, R, T, normal)
    R, T, r, t = (a.reshape(shape) for a in (R, T, r, t))
    return Reflectance(R=R, T=T, A=1.0 - R - T, r=r, t=t)


@dataclass(frozen=True)
class IlluminatedField:
    """The field across a lit stack: positions ``x`` (float64) and the six
    components (complex128), magnetic ones divided by Z0 as in
    ``MultiLayer.field``; the incident wave has electric amplitude 1.
    ``intensity`` is |E|^2 relative to the incident wave's."""

    x: Any
    Ex: Any
    Ey: Any
    Ez: Any
    Hx: Any
    Hy: Any
    Hz: Any

    @property
    def intensity(self) -> Any:
        return abs(self.Ex) ** 2 + abs(self.Ey) ** 2 + abs(self.Ez) ** 2


def illuminated_field(
    layers: StackLike,
    wavelength: Optional[float] = None,
    angle: Optional[float] = None,
    polarization: PolarizationLike = None,
    *,
    omega: Optional[float] = None,
    tangential_index: Optional[float] = None,
    plot_step: float = 0.001,
) -> IlluminatedField:
    """The field across the stack lit at one wavelength and angle.

    The arguments are those of ``reflectance``, each a single number, and
    ``plot_step``, the spacing of the samples. The grid is that of
    ``MultiLayer.index()`` and ``MultiLayer.field()``: samples from x = -d0
    up to the far edge of the last layer, so the outer thicknesses say how
    far the profile reaches into the outer media; a sample on an interface
    belongs to the layer beyond it. TE (s) has Ey, Hx and Hz, TM (p) Ex, Ez
    and Hy; the other three are zeros.

    Raises:
        the errors of ``reflectance``, and ValueError for a plot_step or an
        outer thickness that is negative or not finite.

    >>> import numpy as np
    >>> mirror = [(1.0, 0.4)] + [(2.3, 0.2 / 2.3), (1.45, 0.2 / 1.45)] * 8 + [(1.52, 0.1)]
    >>> f = illuminated_field(mirror, wavelength=0.8)
    >>> round(float(f.intensity[f.x < 0].max()), 2)   # a standing wave of (1 + |r|)^2 in front
    4.0
    """
    np = _numpy()
    member = polarization_member(polarization)
    plain = complex_layers(layers)
    n0 = _first_index(plain)
    k0 = _wave_numbers(np, omega, wavelength)
    u, normal = _incidence(np, angle, tangential_index, n0)
    if k0.ndim or u.ndim:
        raise TypeError("illuminated_field() takes one wavelength and one angle, not arrays")
    step = _real_array(np, "plot_step", plot_step)
    if step.ndim:
        raise TypeError("argument 'plot_step': must be a real number")
    # The sample count first, with every refusal of the stack and the step
    # (one past the limit among them), before the results are allocated.
    samples = _native.lit_field_samples(plain, member, float(step))
    x = np.empty(samples)
    fields = np.empty(6 * samples, dtype=np.complex128)
    _native.illuminated_field(plain, member, float(k0), float(u), float(step), x, fields,
                              None if normal is None else float(normal))
    return IlluminatedField(x, *fields.reshape(6, samples))


def coupling_angles(effective_indices: Sequence[float], incident_index: float) -> Any:
    """The angles of incidence, in radians, at which a medium of index
    ``incident_index`` (a prism) excites modes of these effective indices:
    asin(n_eff / n_prism), where the tangential index matches the mode's;
    NaN for a mode the prism cannot reach (n_eff >= n_prism).

    >>> [round(float(a), 6) for a in coupling_angles([1.0, 2.0], 1.5)]
    [0.729728, nan]
    """
    from .frequency import _real

    np = _numpy()
    # a complex effective index (a lossy mode's) or prism index is refused,
    # not cut to its real part
    ratio = _real_array(np, "effective_indices", effective_indices) / _real("incident_index", incident_index)
    with np.errstate(invalid="ignore"):
        return np.where(ratio < 1.0, np.arcsin(np.minimum(ratio, 1.0)), np.nan)
