"""Truncated Taylor series of NumPy arrays, for the exact wavelength
derivatives of the dispersion formulas.

A ``Series`` holds the Taylor coefficients c[0], c[1], ... c[order] of a
function of the wavelength about the wavelengths given (c[k] is the k-th
derivative over k!), each an array. Evaluating a formula on the series of
the wavelength itself (``Series.variable``) gives the formula's derivatives
to that order exactly, to rounding: the arithmetic is the product rule and
the chain rule written on the coefficients, with no step size.
"""
from __future__ import annotations

import math
from typing import TYPE_CHECKING, Any, List, Union

if TYPE_CHECKING:
    import numpy as np
    from numpy.typing import NDArray

Operand = Union["Series", complex, float, "NDArray[Any]"]


class Series:
    """A truncated Taylor series whose coefficients are arrays."""

    __slots__ = ("c",)

    def __init__(self, coefficients: List[Any]) -> None:
        self.c = coefficients

    @classmethod
    def variable(cls, values: NDArray[np.float64], order: int) -> "Series":
        """The wavelength itself about ``values``: values + t."""
        import numpy as np

        zero = np.zeros_like(values)
        return cls([values] + [zero + 1.0] + [zero] * (order - 1) if order >= 1 else [values])

    @property
    def order(self) -> int:
        return len(self.c) - 1

    def _lift(self, other: Operand) -> "Series":
        if isinstance(other, Series):
            return other
        return Series([other + 0.0 * self.c[0]] + [0.0 * self.c[0]] * self.order)

    def __add__(self, other: Operand) -> "Series":
        other = self._lift(other)
        return Series([a + b for a, b in zip(self.c, other.c)])

    __radd__ = __add__

    def __neg__(self) -> "Series":
        return Series([-a for a in self.c])

    def __sub__(self, other: Operand) -> "Series":
        other = self._lift(other)
        return Series([a - b for a, b in zip(self.c, other.c)])

    def __rsub__(self, other: Operand) -> "Series":
        return self._lift(other) - self

    def __mul__(self, other: Operand) -> "Series":
        if not isinstance(other, Series):
            return Series([a * other for a in self.c])
        return Series([sum(self.c[j] * other.c[k - j] for j in range(k + 1))
                       for k in range(self.order + 1)])

    __rmul__ = __mul__

    def reciprocal(self) -> "Series":
        """1/self, from self * r = 1 solved order by order."""
        a = self.c
        r = [1.0 / a[0]]
        for k in range(1, self.order + 1):
            r.append(-sum(a[j] * r[k - j] for j in range(1, k + 1)) / a[0])
        return Series(r)

    def __truediv__(self, other: Operand) -> "Series":
        if not isinstance(other, Series):
            return Series([a / other for a in self.c])
        return self * other.reciprocal()

    def __rtruediv__(self, other: Operand) -> "Series":
        return self.reciprocal() * other

    def sqrt(self) -> "Series":
        """The principal square root (NumPy's: Re >= 0, and Im >= 0 on a
        complex value with Im >= 0), from s * s = self order by order."""
        import numpy as np

        a = self.c
        s = [np.sqrt(a[0])]
        for k in range(1, self.order + 1):
            s.append((a[k] - sum(s[j] * s[k - j] for j in range(1, k))) / (2.0 * s[0]))
        return Series(s)

    def __pow__(self, p: float) -> "Series":
        """self**p for a real constant p, by Miller's recurrence:
        b_k = sum_j ((p + 1) j - k) a_j b_(k-j) / (k a_0)."""
        a = self.c
        b = [a[0] ** p]
        for k in range(1, self.order + 1):
            b.append(sum(((p + 1.0) * j - k) * a[j] * b[k - j] for j in range(1, k + 1)) / (k * a[0]))
        return Series(b)

    def derivatives(self) -> List[Any]:
        """The derivatives themselves: k! * c[k]."""
        return [value * math.factorial(k) for k, value in enumerate(self.c)]
