"""Modes with a complex propagation constant: the guided modes of lossy stacks
and the leaky modes of any stack, as ``find_modes`` gives them with ``kinds``.

How the modes are found. The dispersion function of the stack (the
mismatch at the last interface of the field that has the outer form
exp(g_first*omega*x) in the first medium, with g^2 = neff^2 - n^2 in each
outer medium) is analytic in neff^2 and the two outer roots g. The two
square roots make it four-valued in neff; a uniformising variable (g itself
for equal outer media, half the difference of the two outer roots
otherwise) makes each sheet one region of a single plane. The zeros inside
the image of the region are counted by the argument principle on its
boundary, the region is subdivided until each part holds one zero, and
each zero is refined by secant steps kept inside its part; the count of
all the parts adds up to the count of the whole, which the returned list
carries (``zeros_in_region``). See docs/lossy-modes.md.
"""
from __future__ import annotations

import math
import warnings
from typing import TYPE_CHECKING, Any, List, NamedTuple, Optional, Sequence, Tuple, Union

from ondulo import Polarization

from .frequency import _real
from .material_base import Unit
from .mode_base import ModeBase, mode_polarization, mode_stacks, sampled_fields
from .mode_dispersion import (ComplexDispersion, chosen_unit, complex_dispersion_from_derivatives,
                              default_rows, derivative_rows)
from .stack import Stack
from .thermo_optic import layer_coefficients

if TYPE_CHECKING:
    import numpy as np
    from numpy.typing import NDArray

#: The kinds of root that ``find_modes`` reports.
GUIDED = "guided"
LEAKY = "leaky"
#: The kinds it counts but does not report: growing in a medium where the
#: wave is slow (Re neff^2 >= Re n^2); outgoing wherever it is fast but with
#: Im beta <= 0; and a wave coming in from an outer medium where it is fast
#: (the phase moves towards the stack), which the stack does not reflect.
IMPROPER_SLOW = "improper slow"
IMPROPER_OTHER = "improper"
INCOMING = "incoming"
_KINDS = (GUIDED, LEAKY, IMPROPER_SLOW, IMPROPER_OTHER, INCOMING)

#: 20*log10(e): decibels of power per neper of field.
_DB_PER_NEPER = 20.0 / math.log(10.0)



class ComplexSensitivities(NamedTuple):
    """The derivatives of a lossy guided mode's complex effective index with
    respect to every layer's values (complex128 arrays, one entry per layer):
    ``n[j]`` = d(neff)/d(n_j), ``d[j]`` = d(neff)/d(d_j) in the reciprocal
    length unit, 0 for the outer media."""

    n: NDArray[np.complex128]
    d: NDArray[np.complex128]


class UnboundedRegionWarning(UserWarning):
    """The default region of ``find_modes`` rests on no bound that holds for
    this stack (a metal at the surface-plasmon resonance with its
    neighbour, or a layer that thin): a mode may lie outside it. Give a
    ``region``."""


class ModeList(list):  # type: ignore[type-arg]
    """The modes ``find_modes`` returns, with what the search counted.

    Attributes:
        zeros_in_region: the number of zeros of the dispersion function in
            the region, on all four sheets of the outer roots, with their
            multiplicities, from the argument principle; for the real
            method (a lossless stack, guided modes only, no region), the
            number of guided modes.
        roots_found: the multiplicities of every root the search refined,
            reported or not, summed.
        improper_not_located: when only guided modes are asked for, the
            zeros counted in parts of the region where every sheet holding
            one is improper throughout (no guided mode can be there), which
            are not located. ``roots_found + improper_not_located ==
            zeros_in_region`` says that nothing is missing; 0 otherwise.
        region: the region ``(re_min, re_max, im_min, im_max)`` searched, or
            None for the real method.
        unreported: the roots in the region that are neither of the kinds
            asked for, as ``(neff, kind)`` pairs.
        indented: for a region given by the caller, the points of its
            boundary that the contour passes round, as ``(point, half_side)``
            pairs: a square of that half-side centred on each point is added
            to the region (branch points, neff equal to an outer index, and
            roots of kinds not asked for that lie on an edge); ``()`` when
            none is.
        region_bounded: False when the default region rests on no bound
            that holds for the stack (``UnboundedRegionWarning``): a mode
            may lie outside it, and an empty list is not complete. True for
            a region given by the caller and for the real method.
        hint: None, or, for an empty list of guided modes of a stack whose
            outer media admit leakage, a sentence saying that
            ``kinds=("leaky",)`` finds its leaky modes.
    """

    zeros_in_region: int
    roots_found: int
    improper_not_located: int
    region: Optional[Tuple[float, float, float, float]]
    unreported: Tuple[Tuple[complex, str], ...]
    indented: Tuple[Tuple[complex, float], ...]
    region_bounded: bool
    hint: Optional[str]


def _mode_list(modes: List[Any], zeros: int, found: int,
               region: Optional[Tuple[float, float, float, float]],
               unreported: Tuple[Tuple[complex, str], ...] = (), skipped: int = 0,
               indented: Tuple[Tuple[complex, float], ...] = (), bounded: bool = True,
               hint: Optional[str] = None) -> ModeList:
    result = ModeList(modes)
    result.zeros_in_region = zeros
    result.roots_found = found
    result.improper_not_located = skipped
    result.region = region
    result.unreported = unreported
    result.indented = indented
    result.region_bounded = bounded
    result.hint = hint
    return result


#: What an empty list of guided modes says when leaky modes may be there.
LEAKY_HINT = ("no guided mode: the stack leaks into an outer medium of higher index; "
              "find_modes(..., kinds=(\"leaky\",)) finds its leaky modes")


def leaky_hint(stack: Stack, modes: Sequence[Any], kinds: Tuple[str, ...]) -> Optional[str]:
    """``LEAKY_HINT`` for an empty list of guided modes of a stack whose outer
    media admit leakage: an inner layer, not part of an outer medium (of
    its index and next to it), whose Re n exceeds the smaller outer Re n, so
    that it guides against that side and leaks into the other, where its
    leaky modes lie in the default region; None otherwise."""
    if modes or LEAKY in kinds:
        return None
    layers = [(complex(n), d) for n, d in stack.layers]
    if len(layers) < 3:
        return None
    first, last = layers[0][0], layers[-1][0]
    inner = layers[1:-1]
    while inner and inner[0][0] == first:
        inner = inner[1:]
    while inner and inner[-1][0] == last:
        inner = inner[:-1]
    lower = min(first.real, last.real)
    if any(d > 0 and n.real > lower for n, d in inner):
        return LEAKY_HINT
    return None


class ComplexMode(ModeBase):
    """A mode with a complex propagation constant. Immutable and picklable.

    Attributes:
        stack: the ``Stack`` (of numbers).
        omega, wavelength, polarization: as ``Mode``.
        neff: the complex effective index; beta = neff * omega, the
            propagation constant: the mode varies as exp(i*beta*z), and
            Im beta > 0 is a mode that decays along +z.
        kind: ``"guided"`` (slow in both outer media, where the field
            decays) or ``"leaky"`` (a fast wave whose phase moves away from
            the stack in the media it radiates into: ``radiates_into``).
        radiates_into: ``()`` for a guided mode; ``("first",)``,
            ``("last",)`` or ``("first", "last")`` for a leaky one.
        order: its place among the modes of its kind found, largest Re neff first.
        multiplicity: 1, or the number of zeros that coincide there within
            the resolution (a double root is reported once, with 2).
        outer_roots: (g_first, g_last), the outer transverse wave numbers
            divided by omega, g^2 = neff^2 - n^2: the field is
            exp(g_first*omega*x) before the first interface and
            exp(-g_last*omega*(x - x_last)) past the last.
        material_stack: the ``Stack`` with materials that ``stack`` is at
            ``wavelength``, when the mode was found in one (None otherwise):
            ``group_index`` then includes the materials' dispersion.

    >>> from ondulo_tools import find_modes
    >>> stack = [(1.444, 1), (0.145 + 11.438j, 1.0), (1.0, 1)]
    >>> modes = find_modes(stack, wavelength=1.55, polarization=Polarization.TM,
    ...                    kinds=("guided", "leaky"))
    >>> [(round(m.neff.real, 6), m.kind, m.radiates_into) for m in modes]
    [(1.455641, 'guided', ()), (1.003842, 'leaky', ('first',))]
    >>> round(modes[0].loss_db(1e4), 1)   # dB/cm, for lengths in um
    105.2

    The plasmon on the air side is slower than light in air but faster than
    in the glass: it leaks into the glass through the film.
    """

    __slots__ = ("_neff", "_kind", "_radiates_into", "_order", "_multiplicity", "_outer_roots",
                 "_material_stack", "_dn_dlambda", "_neff_error")

    def __init__(self, stack: Stack, omega: float, polarization: Polarization, neff: complex,
                 kind: str, radiates_into: Sequence[str] = (), order: int = 0,
                 multiplicity: int = 1, outer_roots: Tuple[complex, complex] = (0j, 0j),
                 wavelength: Optional[float] = None, *, material_stack: Optional[Stack] = None,
                 dn_dlambda: Optional[Sequence[complex]] = None,
                 neff_error: Optional[complex] = None) -> None:
        if kind not in _KINDS:
            raise ValueError(f"argument 'kind' must be one of {_KINDS}, not {kind!r}")
        numbers, given, material_stack, slopes = mode_stacks(
            stack, omega, wavelength, material_stack, dn_dlambda, _slopes)
        values = {
            "_stack": numbers,
            "_omega": float(omega),
            "_wavelength": given,
            "_polarization": mode_polarization(polarization),
            "_neff": complex(neff),
            "_kind": kind,
            "_radiates_into": tuple(radiates_into),
            "_order": int(order),
            "_multiplicity": int(multiplicity),
            "_outer_roots": (complex(outer_roots[0]), complex(outer_roots[1])),
            "_material_stack": material_stack,
            "_dn_dlambda": tuple(slopes),
            "_neff_error": (complex(math.nan, math.nan) if neff_error is None
                            else complex(neff_error)),
        }
        for name, value in values.items():
            object.__setattr__(self, name, value)

    _neff: complex
    _kind: str
    _radiates_into: Tuple[str, ...]
    _order: int
    _multiplicity: int
    _outer_roots: Tuple[complex, complex]
    _material_stack: Optional[Stack]
    _dn_dlambda: Tuple[Union[float, complex], ...]
    _neff_error: complex

    @property
    def material_stack(self) -> Optional[Stack]:
        """The ``Stack`` with materials the mode was found in, or None."""
        return self._material_stack

    @property
    def neff(self) -> complex:
        """The complex effective index."""
        return self._neff

    @property
    def neff_error(self) -> complex:
        """How far the true root may lie from ``neff``: the real part bounds
        the error of ``neff.real``, the imaginary part that of ``neff.imag``
        (both >= 0). For a polished simple root it is the rounding noise of
        the dispersion function around the root over its slope (a few ulps
        of |neff| for a well-conditioned root, and at least half an ulp of
        Re neff; a tiny Im neff can be known far better than that, as at a
        cut-off); for a root that is not polished (a multiple root, or one
        whose polish did not settle), the width and height of the part of
        the region the count puts it in. NaN for a mode built by hand."""
        return self._neff_error

    @property
    def kind(self) -> str:
        """``"guided"`` or ``"leaky"``."""
        return self._kind

    @property
    def radiates_into(self) -> Tuple[str, ...]:
        """The outer media a leaky mode radiates into: ``"first"``, ``"last"``."""
        return self._radiates_into

    @property
    def order(self) -> int:
        """Its place among the modes of its kind, largest Re neff first."""
        return self._order

    @property
    def multiplicity(self) -> int:
        """1 for a simple root."""
        return self._multiplicity

    @property
    def outer_roots(self) -> Tuple[complex, complex]:
        """(g_first, g_last), g^2 = neff^2 - n^2 in each outer medium."""
        return self._outer_roots

    @property
    def beta(self) -> complex:
        """The complex propagation constant neff * omega."""
        return self._neff * self._omega

    def loss_db(self, length: float) -> float:
        """The attenuation of the mode's power over ``length`` (in the length
        unit of the thicknesses), in dB: 20*log10(e) * Im(beta) * length.
        For thicknesses in um, ``loss_db(1e4)`` is the loss in dB/cm.

        Raises:
            ValueError: a length that is not finite.
            TypeError: a length that is not a real number.
        """
        value = _real("length", length)   # a complex length is refused, not cut to its real part
        if not math.isfinite(value):
            raise ValueError(f"argument 'length' must be finite, not {value!r}")
        return _DB_PER_NEPER * self.beta.imag * value

    def _unavailable(self, name: str) -> Any:
        if self._kind == LEAKY:
            raise ValueError(
                f"{name}: a leaky mode's field grows without bound in the media it radiates "
                f"into, so its power and its integrals over the whole line do not exist")
        if self._neff.imag == 0.0 and not self._stack.lossy:
            from .mode import Mode
            # The group index of a lossless mode is the real part of a sum of
            # real sensitivities times the slopes: their imaginary parts
            # (a loss that starts at this wavelength) do not enter it.
            return Mode(self._stack, self._omega, self._polarization, self._order,
                        self._neff.real * self._omega, self._neff.real, GUIDED, self._wavelength,
                        material_stack=self._material_stack,
                        dn_dlambda=[complex(slope).real for slope in self._dn_dlambda])
        raise ValueError(
            f"{name}: a Mode has a real neff, and this guided mode has a complex neff; "
            f"its overlap, sensitivities and group index are methods of the ComplexMode itself")

    def real_mode(self) -> Any:
        """The ``Mode`` of a guided mode of a lossless stack (imaginary part
        of neff exactly 0), with its group index, sensitivities and
        overlaps. ValueError for a leaky mode and for a guided mode with a
        complex neff (whose ``overlap``, ``sensitivities`` and ``group_index``
        are its own methods)."""
        return self._unavailable("real_mode")

    def fields(self, x: Any) -> Any:
        """The six components at positions ``x`` (any shape), in closed form,
        as ``ModeFields`` (complex128 arrays; magnetic components in the
        units of ``Mode.fields``). x = 0 is the first interface; a position
        on an interface belongs to the layer after it.

        A guided mode is normalised by the non-conjugated product
        int (Ex*Hy - Ey*Hx) dx over the whole line, the form in which the
        modes of a lossy stack are orthogonal: +1 for TE (Ey real in the
        first medium of a lossless mode), -1 for TM (Ex and Hy imaginary,
        Ez real), the values a lossless mode has in these phases, so the
        field tends to ``Mode.fields`` of the lossless mode as the loss
        vanishes. A leaky mode has no such integral (its field grows away
        from the stack in the media it radiates into): its principal
        component (Ey, or -i*Z0*Hy for TM) is 1 at the first interface, and
        it is evaluated wherever asked, growing there as exp(|Re g|*omega*|x|)
        (it overflows to inf only where that exceeds about 1e308).

        >>> import numpy as np
        >>> from ondulo_tools import find_modes
        >>> mode = find_modes([(1.444, 1), (0.145 + 11.438j, 0.02), (1.444, 1)],
        ...                   wavelength=1.55, polarization=Polarization.TM)[1]
        >>> field = mode.fields(np.linspace(-1, 1, 201))
        >>> field.Hy.shape, float(abs(field.Ey).max())
        ((201,), 0.0)
        """
        from . import _native

        return sampled_fields(x, lambda flat, values: _native.complex_mode_fields(
            self._stack.layers, self._omega, self._polarization, self._neff,
            self._outer_roots[0], self._outer_roots[1], flat, values))

    def power_fractions(self) -> Any:
        """The share of the mode's power in each layer, the outer media
        included (float64 array summing to 1): the conjugated flux
        Re(Ex*conj(Hy) - Ey*conj(Hx)) integrated over each layer (the outer
        tails in closed form, inner layers by Gauss-Legendre quadrature).
        For a TE mode, 2 Re(neff) Im(neff) is the sum over layers of these
        shares times Im(n_j^2).

        Raises:
            ValueError: a leaky mode (its power over the whole line does not
                exist).

        >>> from ondulo_tools import find_modes
        >>> mode = find_modes([(1.444, 1), (3.476 + 0.01j, 0.22), (1.0, 1)], wavelength=1.55)[0]
        >>> mode.power_fractions().round(4)
        array([0.0995, 0.818 , 0.0825])
        """
        import numpy as np

        return np.array(self._properties("power_fractions")[0], dtype=np.float64)

    def power(self) -> float:
        """The conjugated power of the field that ``fields`` gives: the flux
        int Re(Ex*conj(Hy) - Ey*conj(Hx)) dx over the whole line (magnetic
        components divided by Z0, x in the stack's unit), at the plane
        where the field is given. That field is normalised by the
        non-conjugated product, so this is 1 for a lossless mode, and for a
        lossy one differs from 1 by about its loss; the power a mode carries
        falls along the guide as exp(-2 Im(beta) z) from this value.

        Raises:
            ValueError: a leaky mode (its power over the whole line does not
                exist).

        >>> from ondulo_tools import find_modes
        >>> mode = find_modes([(1.444, 1), (0.145 + 11.438j, 0.02), (1.444, 1)],
        ...                   wavelength=1.55, polarization=Polarization.TM)[0]
        >>> round(mode.power(), 5)
        1.00028
        """
        return self._properties("power")[2]

    def index_sensitivities(self) -> Any:
        """d(neff)/d(n_j) for every layer, the outer media included (complex128
        array), from the non-conjugated form of first-order perturbation:
        n_j * int_j (Ex^2 + Ey^2 - Ez^2) dx / (Z0 * N), N the product integral
        (+1 TE, -1 TM). A change dn_j (complex: dn'' changes the loss)
        moves neff by about the sum of these times dn_j; for a lossless mode
        they are ``Mode.sensitivities().n``.

        Raises:
            ValueError: a leaky mode.

        >>> from ondulo_tools import find_modes
        >>> mode = find_modes([(1.444, 1), (3.476 + 0.01j, 0.22), (1.0, 1)], wavelength=1.55)[0]
        >>> bool(abs(mode.index_sensitivities()[1] - 1.0045) < 1e-3)
        True
        """
        import numpy as np

        return np.array(self._properties("index_sensitivities")[1], dtype=np.complex128)

    def dneff_dT(self, dn_dT: Optional[Sequence[float]] = None) -> complex:
        """d(neff)/dT per kelvin of a guided mode, complex: sum_j
        ``index_sensitivities()[j]`` * dn_j/dT, with the coefficients of
        ``Mode.dneff_dT`` (the materials' published ones, or one real dn/dT
        per layer given). The imaginary part is the change of the loss.

        Raises:
            ValueError: a leaky mode; a material without a thermo-optic
                coefficient and no ``dn_dT``; ``dn_dT`` without one finite
                value per layer.
        """
        import numpy as np

        coefficients = layer_coefficients(self._material_stack, len(self._stack), dn_dT)
        return complex(np.dot(self.index_sensitivities(), np.array(coefficients, dtype=np.float64)))

    def sensitivities(self) -> "ComplexSensitivities":
        """d(neff)/d(n_j) and d(neff)/d(d_j) for every layer of a guided mode
        (``ComplexSensitivities``, complex128 arrays; ``d`` in the reciprocal
        length unit, 0 for the outer media).

        ``n`` is ``index_sensitivities()``. For a thickness, the
        non-conjugated (reciprocity) form of the interface perturbation:
        thickening layer j moves every interface from its right edge on, and
        an interface between layers k and k+1 moved by dx changes neff by
        [(eps_k - eps_k+1) * (Ey^2 - Ez^2) - (1/eps_k - 1/eps_k+1) * Dx^2] *
        dx / (2 * Z0 * N), with the field on the interface and N the mode's
        product (+1 TE, -1 TM). Both parts are complex: the real part moves
        Re neff, the imaginary part the loss. For a lossless mode they are
        ``Mode.sensitivities()``.

        Raises:
            ValueError: a leaky mode.

        >>> from ondulo_tools import find_modes
        >>> mode = find_modes([(1.444, 1), (3.476 + 0.01j, 0.22), (1.0, 1)], wavelength=1.55)[0]
        >>> complex(mode.sensitivities().d[1]).real.__round__(2)
        3.47
        """
        import numpy as np

        from .complex_mode_integrals import thickness_terms

        index = np.array(self._properties("sensitivities")[1], dtype=np.complex128)
        return ComplexSensitivities(index, thickness_terms(self))

    def group_index(self, dn_dlambda: Optional[Sequence[complex]] = None) -> float:
        """The group index of a guided mode: Re(c * d(beta)/d(omega)), the
        real part of the complex derivative of the propagation constant.

        Computed exactly from the index sensitivities S_j = d(neff)/d(n_j):
        scaling every index by s and omega by 1/s leaves beta unchanged, so
        c * d(beta)/d(omega) = sum_j S_j * (n_j - wavelength * dn_j/dwavelength)
        (with non-dispersive layers, sum_j S_j * n_j). For a lossless mode it
        is ``Mode.group_index``. The imaginary part, dropped here, is the
        change of the loss with frequency.

        Args:
            dn_dlambda: one dn/dwavelength per layer (real or complex, in the
                reciprocal length unit). Without it: for a mode of a stack
                with materials, each material's dn/dwavelength at the mode's
                wavelength, complex for a lossy material
                (``material_stack.dn_dwavelength(wavelength)``, 0 for an
                index given as a number), so the result is the group index
                of the dispersive guide; for a stack of numbers the layers
                are taken as non-dispersive. ``[0.0] * len(mode.stack)``
                gives the waveguide part alone.

        Raises:
            ValueError: a leaky mode, or ``dn_dlambda`` without one value per
                layer.

        >>> from ondulo_tools import find_modes
        >>> mode = find_modes([(1.444, 1), (3.476 + 0.01j, 0.22), (1.0, 1)], wavelength=1.55)[0]
        >>> round(mode.group_index(), 3)
        3.594
        >>> film = find_modes([("SiO2", 1), ("Ag", 0.02), ("SiO2", 1)], wavelength=1.55,
        ...                   polarization=Polarization.TM)[0]
        >>> round(film.group_index(), 4), round(film.group_index([0.0] * 3), 4)
        (1.746, 1.3771)
        """
        import numpy as np

        sensitivities = np.array(self._properties("group_index")[1], dtype=np.complex128)
        indices = np.array([complex(n) for n, _ in self._stack.layers])
        chosen = self._dn_dlambda if dn_dlambda is None else _slopes(dn_dlambda, len(indices))
        slopes = np.array(chosen, dtype=np.complex128)
        return float(np.sum(sensitivities * (indices - self._wavelength * slopes)).real)

    def dispersion(self, dn_dlambda: Optional[Sequence[Sequence[complex]]] = None, *,
                   unit: Optional[Unit] = None) -> ComplexDispersion:
        """The dispersion of a guided mode to third order: ``Mode.dispersion``
        for a complex beta. beta_1, beta_2, beta_3 and D are complex (in
        ps/mm, ps^2/km, ps^3/km and ps/(nm km)): their real parts are the
        usual quantities, their imaginary parts the frequency derivatives of
        the field's attenuation; ``group_index`` is Re(c * beta_1), as
        ``group_index()`` gives it. Exact: the complex dispersion relation
        differentiated on Taylor jets, as for a real mode.

        ``dn_dlambda``: one ``(dn, d2n, d3n)`` triple per layer (real or
        complex, per the length unit and its powers) in place of the
        materials' (complex for a lossy material; 0 for an index given as a
        number). ``unit``: as for ``Mode.dispersion``.

        Raises:
            ValueError: a leaky mode (its field does not decay into the media
                it radiates into); ``dn_dlambda`` without one finite triple
                per layer; a ``unit`` other than the material stack's.

        >>> from ondulo_tools import find_modes
        >>> film = find_modes([("SiO2", 1), ("Ag", 0.02), ("SiO2", 1)], wavelength=1.55,
        ...                   polarization=Polarization.TM)[0]
        >>> value = film.dispersion()
        >>> round(value.group_index, 4), abs(value.group_index - film.group_index()) < 1e-9
        (1.746, True)
        """
        from . import _native

        if self._kind == LEAKY:
            self._unavailable("dispersion")
        count = len(self._stack)
        if dn_dlambda is None:
            higher = (self._material_stack._wavelength_derivatives(self._wavelength, lossy=True)
                      if self._material_stack is not None else None)
            rows = default_rows(self._dn_dlambda, higher, count, complex)
        else:
            rows = derivative_rows(dn_dlambda, count, complex)
        unit = chosen_unit(None if self._material_stack is None else self._material_stack.unit, unit)
        first, second, third = _native.complex_mode_dispersion(
            self._stack.layers, self._omega, self._polarization, self._neff * self._omega, rows)
        return complex_dispersion_from_derivatives(first, second, third, self._wavelength, unit)

    def overlap(self, other: Any) -> complex:
        """The overlap of this guided mode with ``other`` (a guided
        ``ComplexMode`` or a ``Mode`` at the same omega, of this stack or
        another) in the non-conjugated (reciprocity) form:
        int (E x H') . z dx / N, N = +1 for TE and -1 for TM the product
        that each mode is normalised to, x = 0 at the first interface of each
        stack. 1 for a mode with itself, 0 for two distinct guided modes of
        one lossy stack (they are orthogonal in this form, not in the
        conjugated one), 0 between TE and TM. For lossless modes it is
        ``Mode.overlap``, the conjugated product of modes of unit power.

        Raises:
            TypeError: ``other`` is not a mode.
            ValueError: either mode is leaky, or ``other`` is at another omega.

        >>> from ondulo_tools import find_modes
        >>> modes = find_modes([(1.444, 1), (2.0 + 0.01j, 1.5), (1.444, 1)], wavelength=1.55)
        >>> abs(modes[0].overlap(modes[0]) - 1) < 1e-12, abs(modes[0].overlap(modes[1])) < 1e-12
        (True, True)
        """
        from .complex_mode_integrals import cross_product, product_sign

        first, second = self._overlap_operand("overlap", self), \
            self._overlap_operand("overlap", other)
        if int(self._polarization) != int(second[0].polarization):
            return 0j
        return cross_product(first, second) / product_sign(self._polarization)

    def coupling_efficiency(self, other: Any) -> float:
        """The share of this guided mode's power that a butt joint couples
        into ``other`` (a guided ``ComplexMode`` or ``Mode``), reflection
        neglected: Re[overlap(other) * other's overlap with this mode], the
        product of the two non-conjugated overlaps, which is the modal
        expansion coefficient into ``other`` times the one back. For lossless
        modes it is ``Mode.coupling_efficiency``.

        Raises:
            TypeError, ValueError: as ``overlap``.

        >>> from ondulo_tools import find_modes
        >>> mode = find_modes([(1.444, 1), (2.0 + 0.01j, 1.5), (1.444, 1)], wavelength=1.55)[0]
        >>> round(mode.coupling_efficiency(mode), 12)
        1.0
        """
        from .complex_mode_integrals import cross_product, product_sign

        first = self._overlap_operand("coupling_efficiency", self)
        second = self._overlap_operand("coupling_efficiency", other)
        if int(self._polarization) != int(second[0].polarization):
            return 0.0
        sign = product_sign(self._polarization)
        there = cross_product(first, second) / sign
        back = cross_product(second, first) / sign
        return (there * back).real

    def _overlap_operand(self, name: str, mode: Any) -> Tuple[Any, Tuple[complex, complex]]:
        """A mode and its outer roots, for the overlap integrals."""
        from .complex_mode_integrals import _outer_decay
        from .mode import Mode

        if isinstance(mode, ComplexMode):
            if mode._kind == LEAKY:
                mode._unavailable(name)
            if mode._omega != self._omega:
                raise ValueError(f"argument 'other': a mode at omega={mode._omega!r}, not at "
                                 f"this mode's omega={self._omega!r}")
            return mode, _outer_decay(mode.stack.layers, mode.neff, mode.outer_roots)
        if isinstance(mode, Mode):
            if mode.omega != self._omega:
                raise ValueError(f"argument 'other': a mode at omega={mode.omega!r}, not at "
                                 f"this mode's omega={self._omega!r}")
            return mode, _outer_decay(mode.stack.layers, complex(mode.neff), (0j, 0j))
        raise TypeError(f"argument 'other': must be ComplexMode or Mode, not "
                        f"{type(mode).__qualname__}")

    def _properties(self, name: str) -> Tuple[List[float], List[complex], float]:
        from . import _native

        if self._kind == LEAKY:
            self._unavailable(name)
        return _native.complex_mode_properties(
            self._stack.layers, self._omega, self._polarization, self._neff,
            self._outer_roots[0], self._outer_roots[1])

    def __setattr__(self, name: str, value: object) -> None:
        raise AttributeError(f"'ComplexMode' object is immutable: cannot set '{name}'")

    def __delattr__(self, name: str) -> None:
        raise AttributeError(f"'ComplexMode' object is immutable: cannot delete '{name}'")

    def _key(self) -> Tuple[Any, ...]:
        return (self._stack, self._omega, int(self._polarization), self._neff, self._kind,
                self._radiates_into, self._order, self._multiplicity, self._material_stack,
                self._dn_dlambda)

    def __eq__(self, other: object) -> bool:
        if not isinstance(other, ComplexMode):
            return NotImplemented
        return self._key() == other._key()

    def __hash__(self) -> int:
        return hash(self._key())

    def __reduce__(self) -> Tuple[Any, Tuple[Any, ...]]:
        return (_restore, (self._stack, self._omega, int(self._polarization), self._neff,
                           self._kind, self._radiates_into, self._order, self._multiplicity,
                           self._outer_roots, self._wavelength, self._material_stack,
                           self._dn_dlambda, self._neff_error))

    def __repr__(self) -> str:
        name = "TM" if int(self._polarization) == 1 else "TE"
        into = f", radiates into {' and '.join(self._radiates_into)}" if self._radiates_into else ""
        return f"ComplexMode({name}, neff={self._neff:.10f}, {self._kind}{into})"


def _restore(stack: Stack, omega: float, polarization: int, neff: complex, kind: str,
             radiates_into: Tuple[str, ...], order: int, multiplicity: int,
             outer_roots: Tuple[complex, complex], wavelength: float,
             material_stack: Optional[Stack] = None,
             dn_dlambda: Optional[Tuple[Union[float, complex], ...]] = None,
             neff_error: Optional[complex] = None) -> ComplexMode:
    return ComplexMode(stack, omega, mode_polarization(polarization), neff, kind, radiates_into,
                       order, multiplicity, outer_roots, wavelength,
                       material_stack=material_stack, dn_dlambda=dn_dlambda, neff_error=neff_error)


def _number(value: Any) -> complex:
    """A real or complex number as a complex; text (which complex() would
    parse) is a TypeError."""
    kind = getattr(getattr(value, "dtype", None), "kind", None)
    if isinstance(value, (str, bytes)) or kind in ("U", "S", "M", "m", "V"):
        raise TypeError(f"not a number: {type(value).__name__}")
    return complex(value)


def _slopes(dn_dlambda: Any, count: int) -> Tuple[Union[float, complex], ...]:
    """One dn/dwavelength per layer: a float where it is real, else a complex,
    as a stack's materials give them."""
    if isinstance(dn_dlambda, (str, bytes)):
        raise TypeError("argument 'dn_dlambda': must be a sequence of numbers, not str")
    try:
        values = [_number(value) for value in dn_dlambda]
    except (TypeError, ValueError):  # complex("ab") is a ValueError
        raise TypeError("argument 'dn_dlambda': must be a sequence of numbers") from None
    if len(values) != count:
        raise ValueError(f"argument 'dn_dlambda': needs one value per layer ({count}), "
                         f"not {len(values)}")
    if not all(math.isfinite(value.real) and math.isfinite(value.imag) for value in values):
        raise ValueError("argument 'dn_dlambda' must hold finite values")
    return tuple(value.real if value.imag == 0.0 else value for value in values)


def check_kinds(kinds: Any) -> Tuple[str, ...]:
    """``kinds`` as a tuple of "guided" and "leaky"; errors name the argument."""
    if isinstance(kinds, str):
        kinds = (kinds,)
    try:
        chosen = tuple([kind for kind in kinds])   # not reserving the length it claims
    except TypeError:
        raise TypeError(f"argument 'kinds': must be a tuple of 'guided' and 'leaky', not "
                        f"{type(kinds).__name__}") from None
    if not chosen:
        raise ValueError("argument 'kinds' must name at least one kind: 'guided', 'leaky'")
    for kind in chosen:
        if kind not in (GUIDED, LEAKY):
            raise ValueError(f"argument 'kinds': {kind!r} is not a kind; the kinds are "
                             f"'guided' and 'leaky'")
    return chosen


def check_region(region: Any) -> Optional[Tuple[float, float, float, float]]:
    """``region`` as four floats, or None; errors name the argument."""
    if region is None:
        return None
    try:
        values = tuple(_real("region", v) for v in region)
    except TypeError:
        raise TypeError("argument 'region': must be (re_min, re_max, im_min, im_max), four "
                        "real numbers") from None
    if len(values) != 4:
        raise ValueError(f"argument 'region': must be (re_min, re_max, im_min, im_max), four "
                         f"real numbers, not {len(values)}")
    re_min, re_max, im_min, im_max = values
    if not all(math.isfinite(v) for v in values):
        raise ValueError("argument 'region': the bounds must be finite")
    # neff^2 must stay finite over the region, with room for the stack's
    # wave numbers: no mode lies that far out.
    if not all(abs(v) <= 1e100 for v in values):
        raise ValueError("argument 'region': the bounds must lie within ±1e100")
    if not (0.0 < re_min < re_max and im_min < im_max):
        raise ValueError("argument 'region': needs 0 < re_min < re_max and im_min < im_max "
                         "(neff and -neff are one mode)")
    return (re_min, re_max, im_min, im_max)


def complex_search(stack: Stack, omega: float, polarization: Polarization,
                   kinds: Tuple[str, ...], region: Optional[Tuple[float, float, float, float]],
                   wavelength: Optional[float], material_stack: Optional[Stack] = None,
                   dn_dlambda: Optional[Sequence[complex]] = None) -> ModeList:
    """The modes of the kinds asked for in the region (the default region
    when None), with the count. ``stack`` is of numbers; ``material_stack``
    and ``dn_dlambda`` are the stack with materials it was resolved from and
    the layers' dn/dwavelength there, when it was."""
    from . import _native

    guided_only = LEAKY not in kinds
    refused = (1 if GUIDED in kinds else 0) | (2 if LEAKY in kinds else 0)
    roots, zeros, bounds, _, _, skipped, points, half_side, bounded = _native.complex_modes(
        stack.layers, omega, polarization, region, guided_only, refused)
    if not bounded:
        warnings.warn("the default region rests on no bound for this stack (a metal at the "
                      "surface-plasmon resonance with a neighbour, or a film that thin): a mode "
                      "may lie outside it; give a region", UnboundedRegionWarning, stacklevel=3)
    modes = []
    unreported = []
    orders = {GUIDED: 0, LEAKY: 0}
    found = 0
    for neff, _beta, g_first, g_last, multiplicity, kind_number, first, last, error in roots:
        found += multiplicity
        kind = _KINDS[kind_number]
        if kind not in kinds:
            unreported.append((neff, kind))
            continue
        into = tuple(name for name, flag in (("first", first), ("last", last)) if flag)
        modes.append(ComplexMode(stack, omega, polarization, neff, kind, into, orders[kind],
                                 multiplicity, (g_first, g_last), wavelength,
                                 material_stack=material_stack, dn_dlambda=dn_dlambda,
                                 neff_error=error))
        orders[kind] += 1
    re_min, re_max, im_min, im_max = bounds
    return _mode_list(modes, zeros, found, (re_min, re_max, im_min, im_max), tuple(unreported),
                      skipped, tuple((point, half_side) for point in points), bounded,
                      leaky_hint(stack, modes, kinds))
