"""Every guided mode as an object: ``find_modes`` and ``Mode``.

A ``Mode`` knows its stack, frequency and propagation constant, and computes
in closed form, layer by layer (in the native module): its six field
components anywhere on the line, the share of its power in each layer, its
group index, the derivatives of its effective index with respect to every
index and thickness, the derivatives of its propagation constant with
respect to frequency to third order (``dispersion``), and its overlap with
another mode.
"""
from __future__ import annotations

import math
from typing import TYPE_CHECKING, Any, List, NamedTuple, Optional, Sequence, SupportsFloat, Tuple, Union

from ondulo import Polarization

from . import _native
from .arrays import FieldArrays
from .frequency import _real, wave_number
from .material_base import Unit
from .mode_base import ModeBase, mode_polarization, mode_stacks, sampled_fields
from .mode_dispersion import (Dispersion, chosen_unit, default_rows, derivative_rows,
                              dispersion_from_derivatives)
from .stack import Stack, as_stack
from .thermo_optic import layer_coefficients
from .stack_types import StackLike

if TYPE_CHECKING:
    import numpy as np
    from numpy.typing import ArrayLike, NDArray

#: The kind of every ``Mode``: guided (real beta above both outer light
#: lines). The modes of lossy stacks and leaky modes are ``ComplexMode``.
GUIDED = "guided"


#: The six components of a mode at positions ``x``: the type of
#: ``as_arrays``'s field profiles, under the name its ``fields`` methods give.
ModeFields = FieldArrays


class Sensitivities(NamedTuple):
    """The derivatives of the effective index with respect to every layer's
    values (float64 arrays, one entry per layer): ``n[j]`` = d(neff)/d(n_j),
    ``d[j]`` = d(neff)/d(d_j) in the reciprocal length unit, 0 for the outer
    media, whose thickness is not used."""

    n: NDArray[np.float64]
    d: NDArray[np.float64]




def _polarization_name(polarization: Polarization) -> str:
    return "TM" if int(polarization) == 1 else "TE"


def _real_slopes(dn_dlambda: Sequence[float], count: int) -> Tuple[float, ...]:
    """One real dn/dwavelength per layer."""
    slopes = tuple(_real("dn_dlambda", value) for value in dn_dlambda)
    if len(slopes) != count:
        raise ValueError(f"argument 'dn_dlambda' needs one value per layer, "
                         f"{count}, not {len(slopes)}")
    return slopes


class Mode(ModeBase):
    """One mode of a planar stack, as ``find_modes`` gives it. Immutable and picklable.

    Attributes:
        stack: the ``Stack``.
        omega: the free-space wave number 2*pi/wavelength (reciprocal length unit).
        wavelength: the free-space wavelength (length unit of the thicknesses).
        polarization: ``Polarization.TE`` or ``Polarization.TM``.
        order: the number of zeros of its principal field (Ey for TE, Hy for
            TM); 0 for the fundamental mode.
        beta: the propagation constant, ``neff * omega``.
        neff: the effective index.
        kind: ``"guided"``.
        material_stack: the ``Stack`` with materials that ``stack`` is at
            ``wavelength``, when the mode was found in one (None otherwise):
            ``group_index`` then includes the materials' dispersion.

    The constructor trusts its caller that ``beta`` is a mode of the stack
    (``find_modes`` builds modes that are): it checks the types and ranges of
    its arguments, not the dispersion relation, and a ``beta`` that is no mode
    gives the fields of no mode.

    The field conventions are those of ``ondulo.MultiLayer.field``: x = 0 at
    the first interface, ``x`` growing into the stack; the mode varies as
    exp(i*beta*z); Ey (TE) and Ez (TM) are real in the first medium; the
    magnetic components are divided by Z0 = 376.73031346177066 ohm. The mode
    is normalised so that the power integral of Ex*conj(Hy) - Ey*conj(Hx)
    over the whole line, the decaying tails in both outer media included, is
    1 (``MultiLayer.field`` normalises over its sampled window instead).

    >>> import math
    >>> mode = find_modes([(1.444, 1), (3.476, 0.22), (1.0, 1)], wavelength=1.55)[0]
    >>> mode
    Mode(TE0, neff=2.8308824381, guided)
    >>> round(mode.power_fraction(1), 4)       # the share of the power in the silicon
    0.818
    """

    __slots__ = ("_order", "_beta", "_neff", "_kind", "_properties", "_material_stack",
                 "_dn_dlambda")

    def __init__(self, stack: Union[StackLike, Stack], omega: float, polarization: Polarization,
                 order: int, beta: float, neff: float, kind: str = GUIDED,
                 wavelength: Optional[float] = None, *, material_stack: Optional[Stack] = None,
                 dn_dlambda: Optional[Sequence[float]] = None) -> None:
        numbers, given, material_stack, slopes = mode_stacks(
            stack, omega, wavelength, material_stack, dn_dlambda, _real_slopes)
        values = {
            "_stack": numbers,
            "_omega": float(omega),
            "_wavelength": given,
            "_polarization": mode_polarization(polarization),
            "_order": int(order),
            "_beta": float(beta),
            "_neff": float(neff),
            "_kind": str(kind),
            "_properties": None,
            "_material_stack": material_stack,
            "_dn_dlambda": slopes,
        }
        for name, value in values.items():
            object.__setattr__(self, name, value)

    _order: int
    _beta: float
    _neff: float
    _kind: str
    _properties: Optional[Tuple[List[float], float, List[float], List[float]]]
    _material_stack: Optional[Stack]
    _dn_dlambda: Tuple[float, ...]

    @classmethod
    def _found(cls, stack: Stack, omega: float, wavelength: float, polarization: Polarization,
               order: int, beta: float, neff: float, material_stack: Optional[Stack],
               dn_dlambda: Tuple[float, ...]) -> "Mode":
        """A guided mode the search has just found, from values that are
        already what the constructor would make of them (a stack of numbers,
        floats, a polarization member, the materials' slopes as a tuple of
        floats): nothing is converted or checked again."""
        mode = object.__new__(cls)
        setter = object.__setattr__
        setter(mode, "_stack", stack)
        setter(mode, "_omega", omega)
        setter(mode, "_wavelength", wavelength)
        setter(mode, "_polarization", polarization)
        setter(mode, "_order", order)
        setter(mode, "_beta", beta)
        setter(mode, "_neff", neff)
        setter(mode, "_kind", GUIDED)
        setter(mode, "_properties", None)
        setter(mode, "_material_stack", material_stack)
        setter(mode, "_dn_dlambda", dn_dlambda)
        return mode

    @property
    def material_stack(self) -> Optional[Stack]:
        """The ``Stack`` with materials the mode was found in, or None."""
        return self._material_stack

    @property
    def order(self) -> int:
        """The zero count of the principal field: 0 for the fundamental mode."""
        return self._order

    @property
    def beta(self) -> float:
        """The propagation constant, neff * omega."""
        return self._beta

    @property
    def neff(self) -> float:
        """The effective index."""
        return self._neff

    @property
    def kind(self) -> str:
        """``"guided"``."""
        return self._kind

    def __setattr__(self, name: str, value: object) -> None:
        raise AttributeError(f"'Mode' object is immutable: cannot set '{name}'")

    def __delattr__(self, name: str) -> None:
        raise AttributeError(f"'Mode' object is immutable: cannot delete '{name}'")

    def _key(self) -> Tuple[Any, ...]:
        return (self._stack, self._omega, int(self._polarization), self._order, self._beta,
                self._kind, self._material_stack, self._dn_dlambda)

    def __eq__(self, other: object) -> bool:
        if not isinstance(other, Mode):
            return NotImplemented
        return self._key() == other._key()

    def __ne__(self, other: object) -> bool:
        if not isinstance(other, Mode):
            return NotImplemented
        return self._key() != other._key()

    def __hash__(self) -> int:
        return hash(self._key())

    def __reduce__(self) -> Tuple[Any, Tuple[Any, ...]]:
        return (_restore_mode, (self._stack, self._omega, int(self._polarization), self._order,
                                self._beta, self._neff, self._kind, self._wavelength,
                                self._material_stack, self._dn_dlambda))

    def __repr__(self) -> str:
        name = _polarization_name(self._polarization)
        return f"Mode({name}{self._order}, neff={self._neff:.10f}, {self._kind})"


    def fields(self, x: ArrayLike) -> ModeFields:
        """The six components at positions ``x`` (a NumPy array, a sequence or a
        number; any shape), in closed form: no grid, the decaying tails in the
        outer media included. A position on an interface belongs to the layer
        after it (the continuous components agree there anyway).

        Returns ``ModeFields(x, Ex, Ey, Ez, Hx, Hy, Hz)``: ``x`` as float64,
        the components as complex128 arrays of the same shape.

        >>> import numpy as np
        >>> mode = find_modes([(1.444, 1), (3.476, 0.22), (1.0, 1)], wavelength=1.55)[0]
        >>> field = mode.fields(np.linspace(-0.5, 0.72, 123))
        >>> field.Ey.shape, float(abs(field.Ex).max())
        ((123,), 0.0)
        """
        return sampled_fields(x, lambda flat, values: _native.mode_fields(
            self._stack.layers, self._omega, self._polarization, self._beta, flat, values))

    def _properties_with(
        self, dn_dlambda: Sequence[float]
    ) -> Tuple[List[float], float, List[float], List[float]]:
        return _native.mode_properties(self._stack.layers, self._omega, self._polarization,
                                       self._beta, dn_dlambda)

    def _native_properties(self) -> Tuple[List[float], float, List[float], List[float]]:
        if self._properties is None:
            object.__setattr__(self, "_properties", self._properties_with(self._dn_dlambda))
        assert self._properties is not None
        return self._properties

    def power_fractions(self) -> NDArray[np.float64]:
        """The share of the power in each layer, the outer media included
        (float64 array, one entry per layer, summing to 1), from the analytic
        integral of Ex*conj(Hy) - Ey*conj(Hx) over each layer: the
        confinement factor of every layer.

        >>> mode = find_modes([(1.444, 1), (3.476, 0.22), (1.0, 1)], wavelength=1.55)[0]
        >>> mode.power_fractions().round(4)
        array([0.0995, 0.818 , 0.0825])
        """
        import numpy as np

        return np.array(self._native_properties()[0], dtype=np.float64)

    def power_fraction(self, layer: int) -> float:
        """The share of the power in one layer (``power_fractions()[layer]``;
        negative numbers count from the end). IndexError outside the stack."""
        fractions = self._native_properties()[0]
        try:
            return float(fractions[layer])
        except IndexError:
            # a huge index is not spelt out: str() of an int of thousands of
            # digits is itself refused
            shown = (f"{'-' if layer < 0 else ''}2**{abs(layer).bit_length() - 1} or beyond"
                     if isinstance(layer, int) and abs(layer) >= 1 << 53 else layer)
            raise IndexError(
                f"argument 'layer': the stack has {len(fractions)} layers, no layer {shown}"
            ) from None

    def group_index(self, dn_dlambda: Optional[Sequence[SupportsFloat]] = None) -> float:
        """The group index c/v_g = d(beta)/d(omega).

        Exact, from the field integrals (energy over power):
        n_g = [sum_j w_j * int_j |E|^2 + Z0^2 * int |H|^2] / (2 * Z0 * P), with
        w_j = n_j^2 - 2 * n_j * wavelength * dn_j/dwavelength.

        Without ``dn_dlambda``: for a mode of a stack with materials, each
        material's dn/dwavelength at the mode's wavelength (``material_stack.
        dn_dwavelength(wavelength)``, 0 for an index given as a number), so
        the result is the group index of the dispersive guide; for a stack
        of numbers, the layers are taken as non-dispersive. With it, one
        dn/dwavelength per layer (in the reciprocal length unit) in place of
        those: ``[0.0] * len(mode.stack)`` gives the waveguide part alone.

        Raises:
            ValueError: ``dn_dlambda`` does not have one value per layer.

        >>> mode = find_modes([(1.444, 1), (3.476, 0.22), (1.0, 1)], wavelength=1.55)[0]
        >>> round(mode.group_index(), 6)
        3.593786
        >>> mode = find_modes([("SiO2", 1), ("Si", 0.22), (1.0, 1)], wavelength=1.55)[0]
        >>> round(mode.group_index(), 6), round(mode.group_index([0.0] * 3), 6)
        (3.713194, 3.594248)
        """
        if dn_dlambda is None:
            return float(self._native_properties()[1])
        if isinstance(dn_dlambda, (str, bytes)):
            raise TypeError("argument 'dn_dlambda': must be a sequence of real numbers, not str")
        try:
            values = [_real("dn_dlambda", v) for v in dn_dlambda]
        except (TypeError, ValueError) as error:  # float("ab") is a ValueError
            raise TypeError(f"argument 'dn_dlambda': must be a sequence of real numbers ({error})") from None
        if len(values) != len(self._stack):
            raise ValueError(
                f"argument 'dn_dlambda' needs one value per layer, {len(self._stack)}, "
                f"not {len(values)}")
        if not all(math.isfinite(v) for v in values):
            raise ValueError("argument 'dn_dlambda' must hold finite values")
        return float(self._properties_with(values)[1])

    def dispersion(self, dn_dlambda: Optional[Sequence[Sequence[SupportsFloat]]] = None, *,
                   unit: Optional[Unit] = None) -> Dispersion:
        """The group index, beta_1, beta_2, beta_3 and D of the mode at its
        wavelength (a ``Dispersion``): beta_n = d^n(beta)/d(omega)^n with
        omega the angular frequency, D = -(2*pi*c/wavelength^2) * beta_2
        (Agrawal's conventions); ``beta1`` in ps/mm, ``beta2`` in ps^2/km,
        ``beta3`` in ps^3/km, ``D`` in ps/(nm km).

        Exact: the stack's dispersion relation F(beta, omega) = 0 is
        differentiated implicitly, in the native module, on truncated Taylor
        series in omega (each layer's index a series from its wavelength
        derivatives), and beta's Taylor coefficients are solved order by
        order; no step size, no differences of neff. ``group_index`` agrees
        with ``Mode.group_index()`` (field integrals) to rounding.

        Without ``dn_dlambda``: each layer's dn/dwavelength is the one
        ``group_index`` uses, and its second and third derivatives those of
        its material (``Material.index_derivatives``), 0 for an index given
        as a number or a stack of numbers (which is then taken as
        non-dispersive). With it: one ``(dn, d2n, d3n)`` triple per layer,
        per the length unit and its square and cube; ``[(0, 0, 0)] * len(
        mode.stack)`` gives the waveguide dispersion alone.

        ``unit``: the length unit of the thicknesses and the wavelength
        (a name of ``materials.LENGTH_UNITS`` or its length in um), needed
        for beta_2, beta_3 and D; by default the unit of the stack with
        materials, or um for a stack of numbers. A stack with materials
        takes no other unit than its own.

        Raises:
            ValueError: ``dn_dlambda`` without one finite triple per layer; a
                ``unit`` that differs from the material stack's.

        >>> mode = find_modes([("SiO2", 1), ("Si", 0.22), (1.0, 1)], wavelength=1.55)[0]
        >>> value = mode.dispersion()
        >>> round(value.group_index, 6), round(value.beta2), round(value.D)
        (3.713194, 1709, -1340)
        """
        count = len(self._stack)
        if dn_dlambda is None:
            higher = (self._material_stack._wavelength_derivatives(self._wavelength)
                      if self._material_stack is not None else None)
            rows = default_rows(self._dn_dlambda, higher, count)
        else:
            rows = derivative_rows(dn_dlambda, count)
        unit = chosen_unit(None if self._material_stack is None else self._material_stack.unit, unit)
        first, second, third = _native.mode_dispersion(self._stack.layers, self._omega,
                                                       self._polarization, self._beta, rows)
        return dispersion_from_derivatives(first, second, third, self._wavelength, unit)

    def dneff_dT(self, dn_dT: Optional[Sequence[SupportsFloat]] = None) -> float:
        """d(neff)/dT, per kelvin: sum_j d(neff)/d(n_j) * dn_j/dT, from the
        index sensitivities (``sensitivities().n``) and each layer's
        thermo-optic coefficient. The thermal expansion of the layers is not
        included.

        Without ``dn_dT``: each material's published coefficient
        (``Material.thermo_optic``), 0 for an index given as a number or a
        stack of numbers; the coefficient is the one measured at its
        wavelength and temperatures, used as it is at the mode's. With it,
        one dn/dT per layer.

        A heater that warms a length L of the guide by dT shifts the phase
        by 2*pi/wavelength * dneff_dT * dT * L: a 2*pi shift takes
        dT = wavelength / (L * dneff_dT).

        Raises:
            ValueError: a material without a thermo-optic coefficient and no
                ``dn_dT``; ``dn_dT`` without one finite value per layer.

        >>> mode = find_modes([("SiO2", 3.0), ("Si3N4", 0.8), ("SiO2", 3.0)], wavelength=1.55)[0]
        >>> f"{mode.dneff_dT():.4g}"
        '2.443e-05'
        """
        import numpy as np

        coefficients = layer_coefficients(self._material_stack, len(self._stack), dn_dT)
        index = np.array(self._native_properties()[2], dtype=np.float64)
        return float(np.dot(index, np.array(coefficients, dtype=np.float64)))

    def sensitivities(self) -> Sensitivities:
        """d(neff)/d(n_j) and d(neff)/d(d_j) for every layer.

        For an index: n_j * int_j |E|^2 / (Z0 * P) (the Hellmann-Feynman
        theorem: first-order perturbation of the permittivity). For a
        thickness: thickening layer j moves every interface from its right
        edge on; an interface between layers k and k+1 moved by dx changes
        neff by [(eps_k - eps_k+1) * |E_parallel|^2 - (1/eps_k - 1/eps_k+1) *
        |D_normal|^2] * dx / (2 * Z0 * P), with the field on the interface.
        The outer media's thicknesses do not count: their entries are 0.

        >>> mode = find_modes([(1.444, 1), (3.476, 0.22), (1.0, 1)], wavelength=1.55)[0]
        >>> mode.sensitivities().d.round(4)
        array([0.    , 3.4677, 0.    ])
        """
        import numpy as np

        properties = self._native_properties()
        return Sensitivities(np.array(properties[2], dtype=np.float64),
                             np.array(properties[3], dtype=np.float64))

    def _overlaps(self, other: "Mode") -> Tuple[complex, complex]:
        if not isinstance(other, Mode):
            raise TypeError(
                f"argument 'other': must be Mode, not {type(other).__qualname__}")
        if other._omega != self._omega:
            raise ValueError(
                f"argument 'other': a mode at omega={other._omega!r}, not at this mode's "
                f"omega={self._omega!r}")
        ab, ba = _native.mode_overlap(self._stack.layers, self._omega, self._polarization,
                                      self._beta, other._stack.layers, other._polarization,
                                      other._beta)
        return complex(ab), complex(ba)

    def overlap(self, other: "Mode") -> complex:
        """The overlap integral int (E x conj(H')) . z dx of this mode's
        electric field and the magnetic field of ``other`` (a mode at the same
        ``omega``, of this stack or another), both normalised to unit power,
        over the whole line: computed exactly on the merged interfaces of the
        two stacks, with x = 0 at the first interface of each. 1 for a mode
        with itself, 0 for two distinct modes of one stack, 0 between TE and TM.

        Raises:
            TypeError: ``other`` is not a ``Mode``.
            ValueError: ``other`` is at another ``omega``.

        >>> modes = find_modes([(1.444, 1), (2.0, 1.5), (1.444, 1)], wavelength=1.55)
        >>> abs(modes[0].overlap(modes[0]) - 1) < 1e-12, abs(modes[0].overlap(modes[1])) < 1e-12
        (True, True)
        """
        return self._overlaps(other)[0]

    def coupling_efficiency(self, other: "Mode") -> float:
        """The share of this mode's power that a butt joint couples into
        ``other``, reflection neglected:
        Re[int (E x conj(H')) . z dx * int (E' x conj(H)) . z dx] for modes of
        unit power (for TE modes, the normalised squared overlap of Ey and Ey').
        The same in both directions. For TE, over all modes of one stack it
        sums to at most 1 (the rest is radiated). For TM between different
        stacks it is no squared projection (the two overlaps weight the
        fields by 1/eps of different stacks) and the sum can exceed 1: 1.0246
        for the TM0 mode of 220 nm of silicon in silica into the TM modes of a
        centred 3 um slab of n = 1.996.

        >>> fibre = find_modes([(1.444, 1), (1.4504, 8.2), (1.444, 1)], wavelength=1.55)[0]
        >>> film = find_modes([(1.444, 1), (1.444, 3.99), (3.476, 0.22), (1.444, 1)], wavelength=1.55)[0]
        >>> round(fibre.coupling_efficiency(fibre), 12), round(fibre.coupling_efficiency(film), 4)
        (1.0, 0.0783)
        """
        ab, ba = self._overlaps(other)
        return (ab * ba).real


def _restore_mode(stack: Stack, omega: float, polarization: int, order: int, beta: float,
                  neff: float, kind: str, wavelength: float, material_stack: Optional[Stack] = None,
                  dn_dlambda: Optional[Tuple[float, ...]] = None) -> Mode:
    return Mode(stack, omega, mode_polarization(polarization), order, beta, neff, kind, wavelength,
                material_stack=material_stack, dn_dlambda=dn_dlambda)


def find_modes(
    layers: Union[StackLike, Stack],
    omega: Optional[SupportsFloat] = None,
    polarization: Optional[Polarization] = None,
    *,
    wavelength: Optional[SupportsFloat] = None,
    kinds: Union[str, Sequence[str]] = (GUIDED,),
    region: Optional[Sequence[SupportsFloat]] = None,
) -> List[Any]:
    """Every guided mode of a lossless stack as a ``Mode``, largest effective index first.

    The same method and the same values, bit for bit, as ``guided_modes``;
    entry m has m zeros (``order``). Exactly one of ``omega`` (the
    free-space wave number 2*pi/wavelength) and ``wavelength`` (in the
    length unit of the thicknesses) is needed. ``layers``: ``Layer``
    objects, ``(n, d)`` pairs, an ``(N, 2)`` array or a ``Stack``.

    Layers may give a material in place of their index (see ``Stack``):
    the stack is then resolved at the wavelength (2*pi/omega when ``omega``
    is given), in the stack's length unit (um unless the ``Stack`` says
    otherwise), and each mode's ``group_index`` includes the materials'
    dispersion.

    **Lossy stacks and leaky modes.** With a stack that has a complex index
    (n'' > 0 absorbs), with ``"leaky"`` in ``kinds`` or with a ``region``,
    the modes come from the search in the complex plane (see
    ``complex_mode``): every zero of the dispersion function in ``region``
    = ``(re_min, re_max, im_min, im_max)`` of complex neff is counted by the
    argument principle and found, and those of the ``kinds`` asked for are
    returned as ``ComplexMode`` objects (complex ``neff`` and ``beta``,
    ``kind``, ``radiates_into``, ``loss_db``), largest Re neff first:

    - ``"guided"``: in both outer media the wave is slow, Re(neff^2) >=
      Re(n^2), and its field decays away from the stack;
    - ``"leaky"``: in one or both outer media it is a fast wave,
      Re(neff^2) < Re(n^2), whose phase moves away from the stack (it
      carries power out: in a lossless medium its field grows away from the
      stack, in an absorbing one it may decay), slow and decaying in the
      other, with Im beta > 0.
      Other roots are counted but not reported (``unreported`` lists them):
      ``"improper slow"``, growing where the wave is slow (they land on the
      real axis as the loss goes to zero); ``"incoming"``, a fast wave whose
      phase moves towards the stack in an outer medium, a wave sent in from
      there that the stack does not reflect (Brewster's transmission, the
      dip of a prism coupler); ``"improper"``, outgoing with Im beta <= 0.

    The list carries the count: ``zeros_in_region`` (all sheets, with
    multiplicity) equals ``roots_found``, the roots the search refined,
    plus ``improper_not_located``: with ``kinds=("guided",)`` the parts of
    the region where every zero lies on an improper sheet are counted and
    not located. ``modes.roots_found + modes.improper_not_located ==
    modes.zeros_in_region`` says that none is missing. Every root returned
    is confirmed as a zero by a count of its own round it; zeros closer than
    1e-11 of the region's largest |neff| come back as one root with their
    ``multiplicity``. The default region runs Re neff from half the smaller real
    part of the outer indices to 1.01 * max |n_j| (a plasmon's neff can
    exceed every Re n_j) and Im neff from -0.01 (-1 when a layer has gain,
    n'' < 0) to 1 times that upper bound;
    for TE guided modes alone, Im neff only over the range a theorem allows
    (Im(neff^2) lies between the smallest and largest Im(n_j^2)). In TM,
    when a layer is a metal (Re n^2 < 0), it reaches out to 1.01 times the
    plasmons' reach where that is larger, and Im neff runs from minus that
    bound to it: the reach is the largest of max |n_j|, the closed-form
    plasmon sqrt(e1*e2/(e1 + e2)) of every pair of a metal and a dielectric
    of the stack, and, for a layer next to one of the other sign of Re eps
    (a metal film, a gap between metals), that plus its thin-layer
    (quasi-static) limit, which grows as the layer thins (see
    docs/lossy-modes.md). Where no such bound holds (at the resonance
    e1 + e2 = 0 of a lossless metal), ``region_bounded`` on the list is
    False and an ``UnboundedRegionWarning`` says so: give a region.
    A lossless stack's guided modes come out with the values of the real
    method, imaginary part exactly 0. The default region's edges are moved
    out a little by themselves when a root or a branch point lies on one
    (``region`` on the list is the one searched). A given region may start
    on the real axis or at an outer index: its contour passes round the
    branch points (neff equal to an outer index) and round roots of kinds
    not asked for that lie on its edges, by small squares added to the
    region (``indented`` on the list); a root of a kind asked for on an edge
    raises ValueError (move the edge).

    An empty list of guided modes of a stack whose outer media admit
    leakage (silicon on a thin oxide over a silicon substrate) carries a
    ``hint``: ``kinds=("leaky",)`` finds the leaky modes.

    Raises:
        ValueError: neither or both of ``omega`` and ``wavelength``, a value
            of either that is zero, negative or not finite (the message names
            the argument), or a stack the method cannot treat; a material
            without a finite index at the wavelength (a lossy material works:
            the search in the complex plane);
            an unknown kind, a region that is empty or reaches Re neff <= 0,
            a mode on the region's edge.
        TypeError: an argument of the wrong type, the message naming it.

    >>> modes = find_modes([(1.0, 1), (3.47, 5.0), (1.444, 1)], wavelength=1.55,
    ...                    polarization=Polarization.TM)
    >>> len(modes), modes[0]
    (20, Mode(TM0, neff=3.4665636392, guided))
    """
    from .complex_mode import _mode_list, check_kinds, check_region, complex_search, leaky_hint

    if omega is None and wavelength is not None:
        # read once: the modes keep the very value that gave their k0
        wavelength = _real("wavelength", wavelength)
    k0 = wave_number("find_modes", omega, wavelength)
    chosen_kinds = check_kinds(kinds)
    chosen_region = check_region(region)
    stack = as_stack(layers)
    given = None if wavelength is None else float(wavelength)
    material_stack = stack if stack.has_materials else None
    slopes = None
    if material_stack is not None:
        stack, slopes = material_stack._resolve(2 * math.pi / k0 if given is None else given,
                                                stacklevel=3)
    if stack.lossy or chosen_kinds != (GUIDED,) or chosen_region is not None:
        return complex_search(stack, k0, Polarization.TE if polarization is None else polarization,
                              chosen_kinds, chosen_region, given, material_stack, slopes)
    betas, indices = _native.guided_modes(stack.layers, k0, polarization)
    # what the Mode constructor would make of each argument, made once for all
    # the modes: the native search gives float values in order
    omega_value = float(k0)
    wavelength_value = 2 * math.pi / omega_value if given is None else given
    chosen = mode_polarization(Polarization.TE if polarization is None else polarization)
    slopes_value = ((0.0,) * len(stack) if slopes is None
                    else tuple(_real("dn_dlambda", value) for value in slopes))
    found = Mode._found
    modes = [found(stack, omega_value, wavelength_value, chosen, order, beta, neff,
                   material_stack, slopes_value)
             for order, (beta, neff) in enumerate(zip(betas, indices))]
    return _mode_list(modes, len(modes), len(modes), None, hint=leaky_hint(stack, modes, (GUIDED,)))
