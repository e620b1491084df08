"""What every material of ``ondulo_tools.materials`` gives: n(wavelength), dn/dwavelength
and the higher wavelength derivatives.

Wavelengths are vacuum wavelengths in micrometres unless a call says
otherwise with ``unit``: a name from ``LENGTH_UNITS`` ("nm", "um", "mm", ...)
or the length of the unit in micrometres as a number. ``dn_dwavelength`` is
then per that unit too. Each call takes a number or anything NumPy turns into
an array of numbers, and gives a float (a complex for a lossy material) for a
number and an array of the same shape otherwise.

A model knows the wavelengths over which its source fitted or measured it;
a wavelength outside them gives a ``WavelengthRangeWarning`` (a
``UserWarning``) that names the material and the range, and the model's
formula is evaluated there all the same (a table holds its end values).
``warnings.simplefilter("error", WavelengthRangeWarning)`` makes that an
error.
"""
from __future__ import annotations

import contextlib
import contextvars
import math
import warnings
from typing import TYPE_CHECKING, Any, Callable, Iterator, List, NamedTuple, Optional, Tuple, Union

from .taylor_series import Series

if TYPE_CHECKING:
    import numpy as np
    from numpy.typing import ArrayLike, NDArray

#: Lengths of the units that ``unit`` may name, in micrometres.
LENGTH_UNITS = {
    "um": 1.0,
    "µm": 1.0,
    "micron": 1.0,
    "nm": 1e-3,
    "A": 1e-4,
    "angstrom": 1e-4,
    "mm": 1e3,
    "cm": 1e4,
    "m": 1e6,
}

Unit = Union[str, float]

#: Planck's constant times the speed of light, in eV um: a photon of
#: wavelength ``w`` um has the energy ``HC_EV_UM / w`` eV (exact in SI).
HC_EV_UM = 6.62607015e-34 * 299792458.0 / 1.602176634e-19 * 1e6


#: Where range warnings go while a computation collects them: a list of this
#: context (each thread has its own), or None to issue them at once.
_collector: contextvars.ContextVar[Optional[List["WavelengthRangeWarning"]]] = contextvars.ContextVar(
    "ondulo_tools_range_warnings", default=None)


def emit_range_warning(warning: "WavelengthRangeWarning", stacklevel: int) -> None:
    """Issues ``warning`` (``stacklevel`` frames up, 1 being this function's
    caller), or keeps it for the collection open in this thread."""
    collector = _collector.get()
    if collector is not None:
        collector.append(warning)
    else:
        warnings.warn(warning, stacklevel=stacklevel + 1)


@contextlib.contextmanager
def collected_range_warnings() -> Iterator[List["WavelengthRangeWarning"]]:
    """Keeps the range warnings of this thread in a list while open, instead
    of issuing them: no global state is touched (``warnings.catch_warnings``
    replaces the process's hooks, which other threads see), so threads and
    processes can collect their own and hand them to the caller."""
    caught: List[WavelengthRangeWarning] = []
    token = _collector.set(caught)
    try:
        yield caught
    finally:
        _collector.reset(token)


def with_range_warnings(function: Callable[..., Any], *args: Any) -> Tuple[Any, List["WavelengthRangeWarning"]]:
    """``function(*args)`` and the range warnings it gave, for a task that
    runs in another thread or process: the caller issues them."""
    with collected_range_warnings() as caught:
        result = function(*args)
    return result, caught


class ThermoOptic(NamedTuple):
    """A published thermo-optic coefficient of a material.

    Attributes:
        dn_dT: dn/dT, per kelvin.
        wavelength: the vacuum wavelength it was measured or evaluated at, in um.
        temperatures: the temperatures it holds for, as the source gives them.
        source: the publication.
    """

    dn_dT: float
    wavelength: float
    temperatures: str
    source: str


class WavelengthRangeWarning(UserWarning):
    """A wavelength lies outside the range over which a material's model holds."""


def unit_length(unit: Unit) -> float:
    """The length of ``unit`` in micrometres: a name from ``LENGTH_UNITS`` or a
    positive number (that length in micrometres).

    >>> unit_length("nm"), unit_length(0.5)
    (0.001, 0.5)
    """
    if isinstance(unit, str):
        try:
            return LENGTH_UNITS[unit]
        except KeyError:
            known = ", ".join(repr(name) for name in LENGTH_UNITS)
            raise ValueError(f"argument 'unit': unknown length unit {unit!r}; use one of {known} "
                             "or the unit's length in micrometres") from None
    from .frequency import _real

    refusal = f"argument 'unit': must be str or real number, not {type(unit).__name__}"
    if isinstance(unit, bool):
        raise TypeError(refusal)
    try:   # a NumPy number too, not a complex one
        value = _real("unit", unit)
    except TypeError:
        raise TypeError(refusal) from None
    if not (value > 0.0 and math.isfinite(value)):
        raise ValueError(f"argument 'unit' must be positive and finite, not {unit!r}")
    return value


def wavelengths_um(wavelength: ArrayLike, unit: Unit) -> Tuple[NDArray[np.float64], bool]:
    """The wavelengths in micrometres as a float64 array, and whether a single
    number was given. Every value must be positive and finite."""
    import numpy as np

    from .frequency import _real
    from .sequences import items_of

    scale = unit_length(unit)
    refusal = (f"argument 'wavelength': must be real number or array of them, "
               f"not {type(wavelength).__name__}")
    if isinstance(wavelength, (str, bytes, complex)):
        raise TypeError(refusal)
    try:
        given = np.asarray(items_of(wavelength))
    except (TypeError, ValueError):
        raise TypeError(refusal) from None
    if given.dtype == object:
        # each item read once, as a real number: a complex one is refused, not cut
        items = [_real("wavelength", item) for item in given.reshape(-1).tolist()]
        values = np.array(items, dtype=np.float64).reshape(given.shape)
    elif given.dtype.kind in "biuf":
        values = given.astype(np.float64)
    else:   # complex numbers (their imaginary part would be dropped), text, dates
        raise TypeError(f"argument 'wavelength': must be real number or array of them, "
                        f"not {given.dtype} values")
    bad = ~(np.isfinite(values) & (values > 0.0))
    if bad.any():
        first = float(values[bad].flat[0])
        raise ValueError(f"argument 'wavelength' must be positive and finite, not {first!r}")
    if scale == 1.0:
        return values, values.ndim == 0
    with np.errstate(over="ignore", under="ignore"):
        scaled = values * scale
    # positive and finite in its unit, but 0 or infinite in um
    bad = ~(np.isfinite(scaled) & (scaled > 0.0))
    if bad.any():
        first = float(values[bad].flat[0])
        raise ValueError(f"argument 'wavelength': {first!r} in units of {scale!r} um is "
                         f"{float(scaled[bad].flat[0])!r} um, not a positive finite length")
    return scaled, values.ndim == 0


class Material:
    """A dispersive material: the complex refractive index n + ik of a vacuum
    wavelength, and its derivative.

    Attributes:
        name: what the material is called in messages, for example ``"SiO2"``.
        wavelength_range: ``(shortest, longest)`` wavelength in micrometres
            over which the model holds.
        source: where the model comes from (authors, journal, year).
        lossy: True when ``n`` gives complex values (n + ik, k >= 0 for an
            absorbing medium); False for a lossless model, whose ``n`` is real.
        thermo_optic: a published ``ThermoOptic`` coefficient (dn/dT with
            its wavelength, temperatures and source), or None.

    A model class implements ``_index(wavelengths_um)``, which returns n and
    dn/dwavelength (per micrometre) as arrays. Subclasses in
    ``ondulo_tools.materials``: ``Sellmeier``, ``Cauchy``, ``DrudeLorentz``,
    ``Tabulated``, ``DatabaseFormula``, ``Constant`` and ``Combined``.
    """

    lossy = False
    thermo_optic: Optional[ThermoOptic] = None

    def __init__(self, name: str, wavelength_range: Tuple[float, float], source: str = "",
                 doc: Optional[str] = None) -> None:
        low, high = (float(value) for value in wavelength_range)
        if not (0.0 <= low <= high):
            raise ValueError(f"argument 'wavelength_range' must be (shortest, longest) with "
                             f"0 <= shortest <= longest, not {wavelength_range!r}")
        self.name = str(name)
        self.wavelength_range = (low, high)
        self.source = str(source)
        if doc is not None:
            self.__doc__ = doc

    # What a model computes: n and dn/dwavelength per um at wavelengths in um.
    def _index(self, wavelength: NDArray[np.float64]) -> Tuple[NDArray[Any], NDArray[Any]]:
        raise NotImplementedError

    # The index as a truncated Taylor series in the wavelength (um), its
    # formula evaluated on ``wavelength``, the series of the variable.
    def _index_series(self, wavelength: Series) -> Series:
        raise NotImplementedError(
            f"{type(self).__name__} ({self.name}) gives n and dn/dwavelength only: implement "
            "_index_series for its higher derivatives, or give them (Mode.dispersion's dn_dlambda)")

    # n and its first ``order`` derivatives per um, um**2, ... at wavelengths in um.
    def _derivatives(self, wavelength: NDArray[np.float64], order: int) -> List[NDArray[Any]]:
        return self._index_series(Series.variable(wavelength, order)).derivatives()

    def _checked(self, wavelength: ArrayLike,
                 unit: Unit) -> Tuple[NDArray[np.float64], NDArray[Any], NDArray[Any], bool]:
        """The wavelengths in um, n, dn/dwavelength per um, and whether one
        number was given; warns (on behalf of the public method's caller)
        about wavelengths outside the range."""
        import numpy as np

        values, scalar = wavelengths_um(wavelength, unit)
        self._warn_outside(values)
        # On a pole of a formula the value is infinite or NaN, without
        # NumPy's warnings about it.
        with np.errstate(divide="ignore", invalid="ignore", over="ignore"):
            n, dn = self._index(values)
        return values, n, dn, scalar

    def _warn_outside(self, values: NDArray[np.float64]) -> None:
        low, high = self.wavelength_range
        # A relative margin of a few ulps, so that the ends of the range
        # given in another unit (1550 nm, 1.55 um) count as inside.
        outside = (values < low * (1 - 1e-12)) | (values > high * (1 + 1e-12))
        if outside.any():
            bad = values[outside]
            which = (f"wavelength {bad.flat[0]:.6g} um" if bad.size == 1 else
                     f"{bad.size} wavelengths from {bad.min():.6g} to {bad.max():.6g} um")
            emit_range_warning(WavelengthRangeWarning(
                f"{self.name}: {which} outside the range {low:.4g} to {high:.4g} um over which its model "
                f"holds; the values there are extrapolated"), stacklevel=4)

    def _out(self, values: NDArray[Any], scalar: bool) -> Any:
        if not self.lossy:
            values = values.real
        if scalar:
            return complex(values) if self.lossy else float(values)
        return values

    def n(self, wavelength: ArrayLike, *, unit: Unit = "um") -> Any:
        """The refractive index at ``wavelength`` (vacuum wavelength, in
        micrometres unless ``unit`` says otherwise): a float for a number
        and a float64 array for an array; complex n + ik (complex128) for a
        lossy material."""
        _, n, _, scalar = self._checked(wavelength, unit)
        return self._out(n, scalar)

    __call__ = n

    def dn_dwavelength(self, wavelength: ArrayLike, *, unit: Unit = "um") -> Any:
        """dn/dwavelength at ``wavelength``, per micrometre (or per ``unit``:
        with ``unit="nm"`` the wavelength is in nm and the result is per nm)."""
        _, _, dn, scalar = self._checked(wavelength, unit)
        return self._out(dn * unit_length(unit), scalar)

    def index_and_derivative(self, wavelength: ArrayLike, *, unit: Unit = "um") -> Tuple[Any, Any]:
        """``(n, dn/dwavelength)`` from one evaluation (one range check),
        with the units of ``n`` and ``dn_dwavelength``."""
        _, n, dn, scalar = self._checked(wavelength, unit)
        return self._out(n, scalar), self._out(dn * unit_length(unit), scalar)

    def index_derivatives(self, wavelength: ArrayLike, order: int = 3, *, unit: Unit = "um") -> Any:
        """n and its first ``order`` wavelength derivatives at ``wavelength``:
        an array of shape ``(order + 1,) + shape(wavelength)`` whose entry k
        is d^k n/dwavelength^k per ``unit``**k (float64, complex128 for a
        lossy material).

        Every derivative is the exact derivative of the model's formula
        (Sellmeier, Cauchy, Drude-Lorentz and the database's formulas are
        differentiated through n = sqrt(eps) by truncated Taylor arithmetic,
        with no step size); entries 0 and 1 are exactly ``n`` and
        ``dn_dwavelength``. A ``Tabulated`` material gives the derivatives
        of its interpolant, which are only as good as the data: the
        piecewise cubic's second derivative jumps at the nodes and its third
        is constant between them (see ``Tabulated``).

        >>> from ondulo_tools.materials import Sellmeier
        >>> silica = Sellmeier([0.6961663, 0.4079426, 0.8974794],
        ...                    [0.0684043**2, 0.1162414**2, 9.896161**2])
        >>> [f"{value:.6g}" for value in silica.index_derivatives(1.55)]
        ['1.44402', '-0.0119825', '-0.00423806', '-0.00979097']
        """
        import numpy as np

        if isinstance(order, bool) or not isinstance(order, int):
            raise TypeError(f"argument 'order': must be int, not {type(order).__name__}")
        if order < 0:
            raise ValueError(f"argument 'order' must not be negative, not {order}")
        values, n, dn, scalar = self._checked(wavelength, unit)
        with np.errstate(divide="ignore", invalid="ignore", over="ignore"):
            rows = self._derivatives(values, order) if order >= 2 else []
        rows = [n, dn] + rows[2:]
        scale = unit_length(unit)
        stacked = np.array([np.asarray(row) * scale ** k for k, row in enumerate(rows[:order + 1])])
        return stacked if self.lossy else stacked.real

    def group_index(self, wavelength: ArrayLike, *, unit: Unit = "um") -> Any:
        """The group index of the bulk material, n - wavelength * dn/dwavelength
        (a pure number, whatever the unit)."""
        values, n, dn, scalar = self._checked(wavelength, unit)
        return self._out(n - values * dn, scalar)

    def permittivity(self, wavelength: ArrayLike, *, unit: Unit = "um") -> Any:
        """The relative permittivity (n + ik)**2."""
        _, n, _, scalar = self._checked(wavelength, unit)
        return self._out(n * n, scalar)

    # Two materials are equal when they are the same model with the same
    # values: a material that went through pickle (a stack's layer sent to a
    # Dask worker) equals the one it came from.
    def __eq__(self, other: object) -> bool:
        if self is other:
            return True
        if not isinstance(other, Material):
            return NotImplemented
        return type(self) is type(other) and _same_state(vars(self), vars(other))

    def __ne__(self, other: object) -> bool:
        equal = self.__eq__(other)
        return equal if equal is NotImplemented else not equal

    def __hash__(self) -> int:
        return hash((type(self).__name__, self.name, self.wavelength_range))

    def __repr__(self) -> str:
        low, high = self.wavelength_range
        return f"<{type(self).__name__} {self.name}: {low:.4g} to {high:.4g} um>"


def index_from_permittivity(eps: NDArray[Any], deps: NDArray[Any]) -> Tuple[NDArray[Any], NDArray[Any]]:
    """n = sqrt(eps) (the root with Im n >= 0 for a complex eps with Im eps >= 0)
    and dn = deps / (2 n). A real eps below zero gives NaN, as a lossless
    model has no real index there."""
    import numpy as np

    with np.errstate(invalid="ignore", divide="ignore"):
        n = np.sqrt(eps)
        return n, deps / (2 * n)


def index_series_from_permittivity(eps: Series) -> Series:
    """The series of n = sqrt(eps), the root that ``index_from_permittivity`` takes."""
    return eps.sqrt()


def _same_state(ours: Any, theirs: Any) -> bool:
    """Whether two attribute values of materials are equal: NumPy arrays by
    their shape and values, containers item by item."""
    import sys

    numpy = sys.modules.get("numpy")
    if numpy is not None and (isinstance(ours, numpy.ndarray) or isinstance(theirs, numpy.ndarray)):
        return bool(numpy.array_equal(ours, theirs))
    if isinstance(ours, dict) and isinstance(theirs, dict):
        return ours.keys() == theirs.keys() and all(_same_state(ours[key], theirs[key])
                                                    for key in ours)
    if isinstance(ours, (list, tuple)) and isinstance(theirs, (list, tuple)):
        return (type(ours) is type(theirs) and len(ours) == len(theirs)
                and all(_same_state(a, b) for a, b in zip(ours, theirs)))
    return bool(ours == theirs)
