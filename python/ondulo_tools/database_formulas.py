"""The nine dispersion formulas of the public refractive-index database's files.

``w`` is the wavelength in um and C1, C2, ... the coefficients in the order
the file lists them (missing trailing coefficients are zero):

1. n**2 - 1 = C1 + C2 w**2/(w**2 - C3**2) + C4 w**2/(w**2 - C5**2) + ...
2. n**2 - 1 = C1 + C2 w**2/(w**2 - C3) + C4 w**2/(w**2 - C5) + ...
3. n**2 = C1 + C2 w**C3 + C4 w**C5 + ...
4. n**2 = C1 + C2 w**C3/(w**2 - C4**C5) + C6 w**C7/(w**2 - C8**C9)
   + C10 w**C11 + C12 w**C13 + ... (up to C17)
5. n = C1 + C2 w**C3 + C4 w**C5 + ...
6. n - 1 = C1 + C2/(C3 - w**-2) + C4/(C5 - w**-2) + ...
7. n = C1 + C2/(w**2 - 0.028) + C3/(w**2 - 0.028)**2 + C4 w**2 + C5 w**4 + C6 w**6
8. (n**2 - 1)/(n**2 + 2) = C1 + C2 w**2/(w**2 - C3) + C4 w**2
9. n**2 = C1 + C2/(w**2 - C3) + C4 (w - C5)/((w - C5)**2 + C6)

Formulas 1, 2 and 4 are Sellmeier forms, 3 a polynomial in n**2, 5 Cauchy's
general form, 6 the form used for gases, 7 Herzberger's, 8 the
Lorentz-Lorenz ("retro") form and 9 an "exotic" one with a Lorentzian term.
"""
from __future__ import annotations

from typing import TYPE_CHECKING, Any, Callable, Dict, List, Optional, Sequence, Tuple

from .dispersion_models import _floats
from .material_base import Material, index_from_permittivity
from .taylor_series import Series

if TYPE_CHECKING:
    import numpy as np
    from numpy.typing import NDArray

Pair = Tuple["NDArray[Any]", "NDArray[Any]"]

#: The largest number of coefficients each formula takes.
COEFFICIENT_COUNTS = {1: 17, 2: 17, 3: 17, 4: 17, 5: 11, 6: 11, 7: 6, 8: 4, 9: 6}


def _power(w: NDArray[np.float64], a: float, p: float) -> Pair:
    """a w**p and its derivative a p w**(p - 1)."""
    value = a * w ** p
    return value, a * p * w ** (p - 1.0) if p != 0.0 else 0.0 * w


def _pairs(c: List[float], start: int) -> List[Tuple[float, float]]:
    """(C[start], C[start+1]), (C[start+2], C[start+3]), ... with a non-zero first member."""
    return [(c[i], c[i + 1]) for i in range(start, len(c) - 1, 2) if c[i] != 0.0]


def _sellmeier(c: List[float], w: NDArray[np.float64], square: bool) -> Pair:
    w2 = w * w
    eps = 1.0 + c[0] + 0.0 * w
    deps = 0.0 * w
    for b, pole in _pairs(c, 1):
        pole = pole * pole if square else pole
        denominator = w2 - pole
        eps = eps + b * w2 / denominator
        deps = deps - 2.0 * b * pole * w / (denominator * denominator)
    return index_from_permittivity(eps, deps)


def _formula1(c: List[float], w: NDArray[np.float64]) -> Pair:
    return _sellmeier(c, w, True)


def _formula2(c: List[float], w: NDArray[np.float64]) -> Pair:
    return _sellmeier(c, w, False)


def _polynomial(c: List[float], w: NDArray[np.float64], start: int) -> Pair:
    total = c[0] + 0.0 * w
    derivative = 0.0 * w
    for a, p in _pairs(c, start):
        value, slope = _power(w, a, p)
        total = total + value
        derivative = derivative + slope
    return total, derivative


def _formula3(c: List[float], w: NDArray[np.float64]) -> Pair:
    return index_from_permittivity(*_polynomial(c, w, 1))


def _formula4(c: List[float], w: NDArray[np.float64]) -> Pair:
    eps, deps = _polynomial(c, w, 9)   # C1 and the terms from C10 on
    w2 = w * w
    for i in (1, 5):
        a, p, base, exponent = c[i:i + 4]
        if a == 0.0:
            continue
        numerator, dnumerator = _power(w, a, p)
        denominator = w2 - base ** exponent
        eps = eps + numerator / denominator
        deps = deps + (dnumerator * denominator - numerator * 2.0 * w) / (denominator * denominator)
    return index_from_permittivity(eps, deps)


def _formula5(c: List[float], w: NDArray[np.float64]) -> Pair:
    return _polynomial(c, w, 1)


def _formula6(c: List[float], w: NDArray[np.float64]) -> Pair:
    inverse2 = 1.0 / (w * w)
    n = 1.0 + c[0] + 0.0 * w
    dn = 0.0 * w
    for a, b in _pairs(c, 1):
        denominator = b - inverse2
        n = n + a / denominator
        dn = dn - 2.0 * a * inverse2 / (w * denominator * denominator)
    return n, dn


def _formula7(c: List[float], w: NDArray[np.float64]) -> Pair:
    w2 = w * w
    shifted = w2 - 0.028
    n = c[0] + c[1] / shifted + c[2] / (shifted * shifted) + c[3] * w2 + c[4] * w2 * w2 + c[5] * w2 * w2 * w2
    dn = (-2.0 * w * c[1] / (shifted * shifted) - 4.0 * w * c[2] / (shifted * shifted * shifted)
          + 2.0 * c[3] * w + 4.0 * c[4] * w2 * w + 6.0 * c[5] * w2 * w2 * w)
    return n, dn


def _formula8(c: List[float], w: NDArray[np.float64]) -> Pair:
    w2 = w * w
    denominator = w2 - c[2]
    r = c[0] + c[1] * w2 / denominator + c[3] * w2
    dr = -2.0 * c[1] * c[2] * w / (denominator * denominator) + 2.0 * c[3] * w
    eps = (1.0 + 2.0 * r) / (1.0 - r)
    deps = 3.0 * dr / ((1.0 - r) * (1.0 - r))
    return index_from_permittivity(eps, deps)


def _formula9(c: List[float], w: NDArray[np.float64]) -> Pair:
    w2 = w * w
    pole = w2 - c[2]
    u = w - c[4]
    lorentz = u * u + c[5]
    eps = c[0] + c[1] / pole + c[3] * u / lorentz
    deps = -2.0 * c[1] * w / (pole * pole) + c[3] * (c[5] - u * u) / (lorentz * lorentz)
    return index_from_permittivity(eps, deps)


# The same formulas on a Taylor series of the wavelength: n as a series.
def _sellmeier_series(c: List[float], w: Series, square: bool) -> Series:
    w2 = w * w
    eps = w2 * 0.0 + (1.0 + c[0])
    for b, pole in _pairs(c, 1):
        pole = pole * pole if square else pole
        eps = eps + b * w2 / (w2 - pole)
    return eps.sqrt()


def _polynomial_series(c: List[float], w: Series, start: int) -> Series:
    total = w * 0.0 + c[0]
    for a, p in _pairs(c, start):
        total = total + a * w ** p
    return total


def _formula4_series(c: List[float], w: Series) -> Series:
    eps = _polynomial_series(c, w, 9)
    w2 = w * w
    for i in (1, 5):
        a, p, base, exponent = c[i:i + 4]
        if a == 0.0:
            continue
        eps = eps + a * w ** p / (w2 - base ** exponent)
    return eps.sqrt()


def _formula6_series(c: List[float], w: Series) -> Series:
    inverse2 = (w * w).reciprocal()
    n = w * 0.0 + (1.0 + c[0])
    for a, b in _pairs(c, 1):
        n = n + a / (b - inverse2)
    return n


def _formula7_series(c: List[float], w: Series) -> Series:
    w2 = w * w
    shifted = w2 - 0.028
    return (c[0] + c[1] / shifted + c[2] / (shifted * shifted) + c[3] * w2 + c[4] * w2 * w2
            + c[5] * w2 * w2 * w2)


def _formula8_series(c: List[float], w: Series) -> Series:
    w2 = w * w
    r = c[0] + c[1] * w2 / (w2 - c[2]) + c[3] * w2
    return ((1.0 + 2.0 * r) / (1.0 - r)).sqrt()


def _formula9_series(c: List[float], w: Series) -> Series:
    w2 = w * w
    u = w - c[4]
    return (c[0] + c[1] / (w2 - c[2]) + c[3] * u / (u * u + c[5])).sqrt()


_SERIES: Dict[int, Callable[[List[float], Series], Series]] = {
    1: lambda c, w: _sellmeier_series(c, w, True),
    2: lambda c, w: _sellmeier_series(c, w, False),
    3: lambda c, w: _polynomial_series(c, w, 1).sqrt(),
    4: _formula4_series,
    5: lambda c, w: _polynomial_series(c, w, 1),
    6: _formula6_series,
    7: _formula7_series,
    8: _formula8_series,
    9: _formula9_series,
}


_FORMULAS: Dict[int, Callable[[List[float], Any], Pair]] = {
    1: _formula1, 2: _formula2, 3: _formula3, 4: _formula4, 5: _formula5,
    6: _formula6, 7: _formula7, 8: _formula8, 9: _formula9,
}


class DatabaseFormula(Material):
    """One of the database's dispersion formulas (``formula`` 1 to 9, listed
    in this module's documentation) with its coefficients C1, C2, ... in
    the file's order; wavelengths in um.

    >>> silica = DatabaseFormula(1, [0, 0.6961663, 0.0684043, 0.4079426, 0.1162414, 0.8974794, 9.896161],
    ...                          wavelength_range=(0.21, 6.7), name="silica")
    >>> round(silica.n(1.55), 6)
    1.444024
    """

    def __init__(self, formula: int, coefficients: Sequence[float], *,
                 wavelength_range: Tuple[float, float] = (0.0, float("inf")), name: str = "formula",
                 source: str = "", doc: Optional[str] = None) -> None:
        if isinstance(formula, bool) or formula not in _FORMULAS:
            raise ValueError(f"argument 'formula' must be one of 1 to 9, not {formula!r}")
        values = _floats("coefficients", coefficients)
        most = COEFFICIENT_COUNTS[formula]
        if len(values) > most:
            raise ValueError(f"argument 'coefficients': formula {formula} takes at most {most}, "
                             f"not {len(values)}")
        super().__init__(name, wavelength_range, source, doc)
        self.formula = int(formula)
        self.coefficients = values
        self._padded = values + [0.0] * (most - len(values))

    def _index(self, wavelength: NDArray[np.float64]) -> Pair:
        import numpy as np

        with np.errstate(divide="ignore", invalid="ignore"):
            return _FORMULAS[self.formula](self._padded, wavelength)

    def _index_series(self, wavelength: Series) -> Series:
        return _SERIES[self.formula](self._padded, wavelength)
