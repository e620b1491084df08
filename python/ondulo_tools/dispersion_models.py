"""Dispersion models: formulas and tables that give n(wavelength) and its derivatives.

Every model works in micrometres; each derivative is the exact derivative of
its formula (of the interpolant, for a table): dn/dwavelength computed
alongside the value, the higher ones from the formula evaluated on a
truncated Taylor series of the wavelength (``taylor_series``).
"""
from __future__ import annotations

import math
from typing import TYPE_CHECKING, Any, List, Optional, Sequence, Tuple

from .frequency import _real
from .material_base import HC_EV_UM, Material, index_from_permittivity, unit_length
from .taylor_series import Series

if TYPE_CHECKING:
    import numpy as np
    from numpy.typing import ArrayLike, NDArray

Pair = Tuple["NDArray[Any]", "NDArray[Any]"]


def _floats(name: str, values: Any) -> list[float]:
    """A model's coefficients: finite real numbers (a NaN or infinite one
    would give NaN at every wavelength)."""
    try:
        numbers = [_real(name, value) for value in values]
    except TypeError:
        raise TypeError(f"argument '{name}': must be a sequence of real numbers") from None
    for number in numbers:
        if not math.isfinite(number):
            raise ValueError(f"argument '{name}' must hold finite numbers, not {number!r}")
    return numbers


def _finite(name: str, value: Any) -> float:
    """One coefficient of a model: a finite real number."""
    number = _real(name, value)
    if not math.isfinite(number):
        raise ValueError(f"argument '{name}' must be finite, not {number!r}")
    return number


def _real_column(name: str, values: Any) -> "NDArray[np.float64]":
    """A column of a table as a flat float64 array; complex numbers (whose
    imaginary part NumPy would drop) and text are a TypeError naming it."""
    import numpy as np

    from .sequences import items_of

    try:
        given = np.asarray(items_of(values))
    except (TypeError, ValueError):
        raise TypeError(f"argument '{name}': must be real numbers, not {type(values).__name__}") from None
    if given.dtype == object:
        return np.array([_real(name, item) for item in given.reshape(-1).tolist()], dtype=np.float64)
    if given.dtype.kind not in "biuf":
        raise TypeError(f"argument '{name}': must be real numbers, not {given.dtype} values")
    return given.astype(np.float64).ravel()


class Constant(Material):
    """A wavelength-independent index: ``Constant(1.0, "air")``, or complex
    ``Constant(0.2 + 3j, "metal at one wavelength")``.

    >>> Constant(1.444, "oxide").n([1.3, 1.55]).tolist()
    [1.444, 1.444]
    """

    def __init__(self, index: complex, name: str = "constant",
                 wavelength_range: Tuple[float, float] = (0.0, float("inf")), source: str = "") -> None:
        super().__init__(name, wavelength_range, source)
        self.index = complex(index)
        self.lossy = self.index.imag != 0.0

    def _index(self, wavelength: NDArray[np.float64]) -> Pair:
        import numpy as np

        n = np.full(wavelength.shape, self.index if self.lossy else self.index.real)
        return n, np.zeros_like(n)

    def _derivatives(self, wavelength: NDArray[np.float64], order: int) -> List[NDArray[Any]]:
        n, zero = self._index(wavelength)
        return [n] + [zero] * order


class Sellmeier(Material):
    """The Sellmeier form with its common extensions:

        n**2 = A + sum_i B[i] * w**2 / (w**2 - C[i]) - D * w**2

    with ``w`` the wavelength in um and ``C[i]`` in um**2 (the squares of the
    resonance wavelengths). ``A = 1`` and ``D = 0`` give the plain form
    n**2 - 1 = sum B w**2 / (w**2 - C); ``A`` > 1 is a constant background,
    ``D`` an infrared absorption term. ``Sellmeier.from_resonances`` takes
    the resonance wavelengths themselves.

    >>> silica = Sellmeier([0.6961663, 0.4079426, 0.8974794],
    ...                    [0.0684043**2, 0.1162414**2, 9.896161**2], name="silica",
    ...                    wavelength_range=(0.21, 6.7))
    >>> round(silica.n(1.55), 6)
    1.444024
    """

    def __init__(self, B: Sequence[float], C: Sequence[float], *, A: float = 1.0, D: float = 0.0,
                 name: str = "Sellmeier", wavelength_range: Tuple[float, float] = (0.0, float("inf")),
                 source: str = "", doc: Optional[str] = None) -> None:
        super().__init__(name, wavelength_range, source, doc)
        self.B = _floats("B", B)
        self.C = _floats("C", C)
        if len(self.B) != len(self.C):
            raise ValueError(f"arguments 'B' and 'C' must have the same length, not {len(self.B)} and {len(self.C)}")
        self.A = _finite("A", A)
        self.D = _finite("D", D)

    @classmethod
    def from_resonances(cls, B: Sequence[float], resonances: Sequence[float], **options: Any) -> "Sellmeier":
        """The form n**2 = A + sum B w**2 / (w**2 - resonance**2) - D w**2,
        resonance wavelengths in um."""
        return cls(B, [value * value for value in _floats("resonances", resonances)], **options)

    def _index(self, wavelength: NDArray[np.float64]) -> Pair:
        w2 = wavelength * wavelength
        eps = self.A - self.D * w2
        deps = -2.0 * self.D * wavelength
        for b, c in zip(self.B, self.C):
            denominator = w2 - c
            eps = eps + b * w2 / denominator
            deps = deps - 2.0 * b * c * wavelength / (denominator * denominator)
        return index_from_permittivity(eps, deps)

    def _index_series(self, wavelength: Series) -> Series:
        w2 = wavelength * wavelength
        eps = self.A - self.D * w2
        for b, c in zip(self.B, self.C):
            eps = eps + b * w2 / (w2 - c)
        return eps.sqrt()


class Cauchy(Material):
    """Cauchy's form n = A0 + A1 / w**2 + A2 / w**4 + ..., with ``w`` in um and
    the coefficients ``(A0, A1, A2, ...)`` in um**0, um**2, um**4, ...

    >>> round(Cauchy([1.5, 0.004]).n(0.5), 6)
    1.516
    """

    def __init__(self, coefficients: Sequence[float], *, name: str = "Cauchy",
                 wavelength_range: Tuple[float, float] = (0.0, float("inf")), source: str = "",
                 doc: Optional[str] = None) -> None:
        super().__init__(name, wavelength_range, source, doc)
        self.coefficients = _floats("coefficients", coefficients)
        if not self.coefficients:
            raise ValueError("argument 'coefficients' must hold at least one value")

    def _index(self, wavelength: NDArray[np.float64]) -> Pair:
        import numpy as np

        inverse2 = 1.0 / (wavelength * wavelength)
        n = np.full(wavelength.shape, self.coefficients[0])
        dn = np.zeros(wavelength.shape)
        power = np.ones(wavelength.shape)
        for order, a in enumerate(self.coefficients[1:], start=1):
            power = power * inverse2
            n = n + a * power
            dn = dn - 2.0 * order * a * power / wavelength
        return n, dn

    def _index_series(self, wavelength: Series) -> Series:
        inverse2 = (wavelength * wavelength).reciprocal()
        n = inverse2 * 0.0 + self.coefficients[0]
        power = inverse2 * 0.0 + 1.0
        for a in self.coefficients[1:]:
            power = power * inverse2
            n = n + a * power
        return n


class DrudeLorentz(Material):
    """A Drude term and Lorentz oscillators, for metals (complex n + ik):

        eps(E) = eps_inf - f0 Ep**2 / (E * (E + i G0))
                 + sum_j f_j Ep**2 / (E_j**2 - E**2 - i E G_j)

    with the photon energy E = hc / wavelength and every energy (plasma
    energy ``Ep``, damping ``G0``, oscillator energies ``E_j`` and dampings
    ``G_j``) in eV. ``oscillators`` holds ``(f_j, E_j, G_j)`` triples. The
    time dependence is exp(-i omega t), so absorption gives k > 0.

    >>> drude = DrudeLorentz(plasma_energy=9.0, drude_damping=0.05, name="Drude metal")
    >>> n = drude.n(1.0)
    >>> round(n.real, 4), round(n.imag, 4)
    (0.1476, 7.1853)
    """

    lossy = True

    def __init__(self, plasma_energy: float, drude_damping: float, *, drude_strength: float = 1.0,
                 oscillators: Sequence[Tuple[float, float, float]] = (), eps_inf: float = 1.0,
                 name: str = "Drude-Lorentz", wavelength_range: Tuple[float, float] = (0.0, float("inf")),
                 source: str = "", doc: Optional[str] = None) -> None:
        super().__init__(name, wavelength_range, source, doc)
        self.plasma_energy = _finite("plasma_energy", plasma_energy)
        self.drude_damping = _finite("drude_damping", drude_damping)
        self.drude_strength = _finite("drude_strength", drude_strength)
        self.oscillators = []
        for oscillator in oscillators:
            strength, energy, damping = _floats("oscillators", oscillator)
            self.oscillators.append((strength, energy, damping))
        self.eps_inf = _finite("eps_inf", eps_inf)

    def _index(self, wavelength: NDArray[np.float64]) -> Pair:
        energy = HC_EV_UM / wavelength
        plasma2 = self.plasma_energy * self.plasma_energy
        # eps and d eps / dE, then dE / dw = -E / w.
        drude = energy * (energy + 1j * self.drude_damping)
        eps = self.eps_inf - self.drude_strength * plasma2 / drude
        deps = self.drude_strength * plasma2 * (2.0 * energy + 1j * self.drude_damping) / (drude * drude)
        for strength, resonance, damping in self.oscillators:
            denominator = resonance * resonance - energy * energy - 1j * energy * damping
            eps = eps + strength * plasma2 / denominator
            deps = deps + strength * plasma2 * (2.0 * energy + 1j * damping) / (denominator * denominator)
        return index_from_permittivity(eps, deps * (-energy / wavelength))

    def _index_series(self, wavelength: Series) -> Series:
        energy = HC_EV_UM * wavelength.reciprocal()
        plasma2 = self.plasma_energy * self.plasma_energy
        eps = self.eps_inf - self.drude_strength * plasma2 / (energy * (energy + 1j * self.drude_damping))
        for strength, resonance, damping in self.oscillators:
            eps = eps + strength * plasma2 / (resonance * resonance - energy * energy
                                              - 1j * damping * energy)
        return eps.sqrt()


def _pchip_slopes(x: NDArray[np.float64], y: NDArray[np.float64]) -> NDArray[np.float64]:
    """Slopes at the nodes of the monotone piecewise-cubic Hermite interpolant
    (Fritsch and Carlson 1980, with the three-point ends of Fritsch and
    Butland 1984): no overshoot between nodes, so a monotone or non-negative
    table stays so."""
    import numpy as np

    h = np.diff(x)
    delta = np.diff(y) / h
    if len(x) == 2:
        return np.array([delta[0], delta[0]])
    slopes = np.zeros_like(y)
    w1 = 2.0 * h[1:] + h[:-1]
    w2 = h[1:] + 2.0 * h[:-1]
    same_sign = delta[:-1] * delta[1:] > 0.0
    with np.errstate(divide="ignore", invalid="ignore"):
        harmonic = (w1 + w2) / (w1 / delta[:-1] + w2 / delta[1:])
    slopes[1:-1] = np.where(same_sign, harmonic, 0.0)

    def end(h0: float, h1: float, d0: float, d1: float) -> float:
        slope = ((2.0 * h0 + h1) * d0 - h0 * d1) / (h0 + h1)
        if np.sign(slope) != np.sign(d0):
            return 0.0
        if np.sign(d0) != np.sign(d1) and abs(slope) > abs(3.0 * d0):
            return 3.0 * d0
        return float(slope)

    slopes[0] = end(h[0], h[1], delta[0], delta[1])
    slopes[-1] = end(h[-1], h[-2], delta[-1], delta[-2])
    return slopes


def _interpolate(x: NDArray[np.float64], y: NDArray[np.float64], slopes: Optional[NDArray[np.float64]],
                 at: NDArray[np.float64]) -> Pair:
    """The interpolant of the table (x, y) and its derivative at ``at``:
    cubic Hermite with the given node slopes, or linear for None. Outside
    the table the end values hold (derivative zero)."""
    import numpy as np

    inside = np.clip(at, x[0], x[-1])
    k = np.clip(np.searchsorted(x, inside, side="right") - 1, 0, len(x) - 2)
    h = x[k + 1] - x[k]
    t = (inside - x[k]) / h
    y0, y1 = y[k], y[k + 1]
    if slopes is None:
        value = y0 + t * (y1 - y0)
        derivative = (y1 - y0) / h
    else:
        d0, d1 = slopes[k], slopes[k + 1]
        t2 = t * t
        t3 = t2 * t
        value = ((2 * t3 - 3 * t2 + 1) * y0 + (t3 - 2 * t2 + t) * h * d0
                 + (3 * t2 - 2 * t3) * y1 + (t3 - t2) * h * d1)
        derivative = ((6 * t2 - 6 * t) * (y0 - y1) / h + (3 * t2 - 4 * t + 1) * d0 + (3 * t2 - 2 * t) * d1)
    derivative = np.where((at < x[0]) | (at > x[-1]), 0.0, derivative)
    return value, derivative


def _interpolant_derivatives(x: NDArray[np.float64], y: NDArray[np.float64],
                             slopes: Optional[NDArray[np.float64]], at: NDArray[np.float64],
                             order: int) -> List[NDArray[np.float64]]:
    """The second and higher derivatives of the interpolant at ``at`` (entries
    2 to ``order``): those of the cubic of the interval that holds each
    point, the interval on the right at a node (as ``_interpolate`` takes
    it); 0 outside the table and for the linear interpolant."""
    import numpy as np

    inside = np.clip(at, x[0], x[-1])
    k = np.clip(np.searchsorted(x, inside, side="right") - 1, 0, len(x) - 2)
    outside = (at < x[0]) | (at > x[-1])
    zero = np.zeros(at.shape)
    rows: List[NDArray[np.float64]] = []
    if slopes is None:
        return [zero] * (order - 1)
    h = x[k + 1] - x[k]
    t = (inside - x[k]) / h
    drop = (y[k] - y[k + 1]) / h
    d0, d1 = slopes[k], slopes[k + 1]
    # d^2/dt^2 and d^3/dt^3 of the Hermite basis, over h^2 and h^3.
    second = ((12 * t - 6) * drop + (6 * t - 4) * d0 + (6 * t - 2) * d1) / h
    third = (12 * drop + 6 * d0 + 6 * d1) / (h * h)
    for row in (second, third)[:order - 1]:
        rows.append(np.where(outside, 0.0, row))
    return rows + [zero] * (order - 1 - len(rows))


class Tabulated(Material):
    """Measured n (and k) at listed wavelengths, interpolated between them.

    ``wavelength`` in um (or ``unit``), in any order but without repeats; ``n``
    and optionally ``k`` (k >= 0 absorbs) of the same length, at least two
    points. ``interpolation="pchip"`` (the default) is the monotone
    piecewise-cubic Hermite interpolant: smooth dn/dwavelength, and no
    overshoot, so k stays non-negative between non-negative points;
    ``"linear"`` joins the points by straight lines. The validity range is
    the table's span; outside it the end values hold (with the warning).

    ``index_derivatives`` gives the derivatives of that same interpolant:
    with ``"pchip"``, a cubic between each pair of nodes, so the second
    derivative jumps at the nodes and the third is constant between them
    (with ``"linear"`` both are 0); at a node, the values of the interval on
    its right. They are only as good as the data: the higher derivatives of
    a measured table amplify its noise and its spacing, so a formula fitted
    to the data (``Sellmeier``, ``Cauchy``) suits group-velocity dispersion
    better.

    >>> table = Tabulated([1.0, 1.5, 2.0], [1.50, 1.48, 1.47], name="film")
    >>> table.n(1.5), table.n([1.0, 2.0]).tolist()
    (1.48, [1.5, 1.47])
    """

    def __init__(self, wavelength: ArrayLike, n: ArrayLike, k: Optional[ArrayLike] = None, *,
                 interpolation: str = "pchip", unit: Any = "um", name: str = "table", source: str = "",
                 doc: Optional[str] = None) -> None:
        import numpy as np

        if interpolation not in ("pchip", "linear"):
            raise ValueError(f"argument 'interpolation' must be 'pchip' or 'linear', not {interpolation!r}")
        x = _real_column("wavelength", wavelength) * unit_length(unit)
        columns = {"n": _real_column("n", n)}
        if k is not None:
            columns["k"] = _real_column("k", k)
        if len(x) < 2:
            raise ValueError("argument 'wavelength': a table needs at least two points")
        for label, column in columns.items():
            if column.shape != x.shape:
                raise ValueError(f"argument '{label}' has {column.size} values for {x.size} wavelengths")
            if not np.isfinite(column).all():
                raise ValueError(f"argument '{label}': every value must be finite")
        if not (np.isfinite(x).all() and (x > 0).all()):
            raise ValueError("argument 'wavelength': every value must be positive and finite")
        order = np.argsort(x, kind="stable")
        x = x[order]
        if (np.diff(x) == 0).any():
            raise ValueError(f"argument 'wavelength': {x[np.flatnonzero(np.diff(x) == 0)[0]]:g} um appears twice")
        super().__init__(name, (x[0], x[-1]), source, doc)
        self.interpolation = interpolation
        self.wavelengths = x
        self.n_values = columns["n"][order]
        self.k_values = columns["k"][order] if k is not None else None
        self.lossy = k is not None
        pchip = interpolation == "pchip"
        self._n_slopes = _pchip_slopes(x, self.n_values) if pchip else None
        self._k_slopes = (_pchip_slopes(x, self.k_values) if pchip and self.k_values is not None else None)

    def _index(self, wavelength: NDArray[np.float64]) -> Pair:
        n, dn = _interpolate(self.wavelengths, self.n_values, self._n_slopes, wavelength)
        if self.k_values is None:
            return n, dn
        k, dk = _interpolate(self.wavelengths, self.k_values, self._k_slopes, wavelength)
        return n + 1j * k, dn + 1j * dk

    def _derivatives(self, wavelength: NDArray[np.float64], order: int) -> List[NDArray[Any]]:
        first = list(self._index(wavelength))
        rows = _interpolant_derivatives(self.wavelengths, self.n_values, self._n_slopes, wavelength, order)
        if self.k_values is not None:
            k_rows = _interpolant_derivatives(self.wavelengths, self.k_values, self._k_slopes,
                                              wavelength, order)
            rows = [a + 1j * b for a, b in zip(rows, k_rows)]
        return (first + rows)[:order + 1]


class Combined(Material):
    """The real part of one material's index and the imaginary part of
    another's: n from a dispersion formula, k from a table, as a database
    file may hold them. The validity range is the overlap of both ranges.

    >>> glass = Combined(Cauchy([1.5]), Tabulated([0.4, 0.8], [0, 0], k=[1e-4, 1e-5]), name="glass")
    >>> n = glass.n(0.6)
    >>> n.real, round(n.imag, 9)
    (1.5, 5.5e-05)
    """

    lossy = True

    def __init__(self, real: Material, imaginary: Material, *, name: Optional[str] = None,
                 source: str = "", doc: Optional[str] = None) -> None:
        low = max(real.wavelength_range[0], imaginary.wavelength_range[0])
        high = min(real.wavelength_range[1], imaginary.wavelength_range[1])
        if low > high:
            raise ValueError(f"the ranges of {real.name} ({real.wavelength_range[0]:g} to "
                             f"{real.wavelength_range[1]:g} um) and {imaginary.name} "
                             f"({imaginary.wavelength_range[0]:g} to {imaginary.wavelength_range[1]:g} um) "
                             "do not overlap")
        super().__init__(name or real.name, (low, high), source or real.source, doc)
        self.real, self.imaginary = real, imaginary

    def _index(self, wavelength: NDArray[np.float64]) -> Pair:
        n, dn = self.real._index(wavelength)
        k, dk = self.imaginary._index(wavelength)
        return n.real + 1j * k.imag, dn.real + 1j * dk.imag

    def _derivatives(self, wavelength: NDArray[np.float64], order: int) -> List[NDArray[Any]]:
        import numpy as np

        real = self.real._derivatives(wavelength, order)
        imaginary = self.imaginary._derivatives(wavelength, order)
        return [np.real(a) + 1j * np.imag(b) for a, b in zip(real, imaginary)]
