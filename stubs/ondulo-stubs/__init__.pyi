"""Guided modes of planar multilayer waveguides.

A waveguide is a stack of homogeneous layers, each a real refractive index
``n`` and a thickness ``d``. The layers follow one another along x; the
first and the last layer are the two outer media (substrate and cover), which
extend to infinity. Modes propagate along z, and y lies in the plane of the
layers.

Units and conventions:

- ``omega`` is the free-space wave number k0 = 2*pi/wavelength, not a
  wavelength and not an angular frequency in rad/s. Thicknesses,
  ``plot_step`` and positions x are lengths in the unit whose reciprocal
  ``omega`` is measured in: with lengths in micrometres, a wavelength of
  1.55 um is ``omega = 2 * math.pi / 1.55`` (about 4.054 per micrometre).
  Passing the wavelength itself gives a plausible but wrong answer.
- The propagation constant is beta = n_eff * omega.
- x = 0 is the interface between the first and the second layer; the first
  layer lies at x < 0.
- Mode 0 is the mode with the largest effective index.

Example (a 220 nm silicon film between silica and air, lengths in um):

>>> import math
>>> from ondulo import Layer, MultiLayer, Polarization
>>> stack = MultiLayer([Layer(1.444, 1.0), Layer(3.476, 0.22), Layer(1.0, 1.0)])
>>> omega = 2 * math.pi / 1.55
>>> round(stack.neff(omega), 6), round(stack.neff(omega, Polarization.TM), 6)
(2.830882, 1.890818)

Failures of the module's own code raise ``InternalError``, an exception class
that derives from ``BaseException`` (not ``Exception``), so that
``except Exception`` does not catch it; it is not an attribute of the module.
It is raised for an empty stack, for a sampling grid that cannot be built
(such as one of step zero or NaN, or of 2**32 samples or more) and for a mode
search that cannot be sampled (``omega`` NaN or infinite, an infinite index,
the largest minus the smallest index times ``omega`` above about 4.3e7).
Catch it, when you must, with ``except BaseException``.
"""

from collections.abc import Sequence
from typing import ClassVar, SupportsFloat, SupportsIndex, final

from typing_extensions import Never

__all__ = ["BackEnd", "Polarization", "Layer", "MultiLayer", "IndexData", "FieldData"]

@final
class BackEnd:
    """The matrix method with which a stack is evaluated.

    ``BackEnd.Scattering`` (``int`` value 0) is the scattering-matrix method
    and ``BackEnd.Transfer`` (1) the transfer-matrix method. Every
    ``MultiLayer`` uses ``BackEnd.Transfer`` and no operation takes a
    ``BackEnd``; the class names the two methods only.

    Members compare equal to their ``int`` value and to themselves
    (``BackEnd.Transfer == 1``); they cannot be ordered, hashed or used as an
    index, and the class has no constructor.
    """

    Scattering: ClassVar[BackEnd]
    """The scattering-matrix method (value 0)."""
    Transfer: ClassVar[BackEnd]
    """The transfer-matrix method (value 1), used by every stack."""

    def __new__(cls, no_constructor: Never, /) -> BackEnd:
        """No constructor: use ``BackEnd.Scattering`` or ``BackEnd.Transfer``.

        Calling the class raises ``TypeError``.
        """
    def __int__(self) -> int:
        """The member's value: 0 for ``Scattering``, 1 for ``Transfer``."""
    def __eq__(self, value: object, /) -> bool:
        """Equal to a member of the same value or to an ``int`` of that value."""
    def __ne__(self, value: object, /) -> bool:
        """The negation of ``==``."""
    __hash__: ClassVar[None]  # type: ignore[assignment]

@final
class Polarization:
    """The family of guided modes to solve for.

    ``Polarization.TE`` (``int`` value 0): transverse electric, the electric
    field lies in the plane of the layers; the mode has Ey, Hx and Hz.
    ``Polarization.TM`` (1): transverse magnetic; the mode has Ex, Ez and Hy.
    ``MultiLayer.neff`` and ``MultiLayer.field`` take a member, ``None``
    meaning TE.

    Members compare equal to their ``int`` value and to themselves
    (``Polarization.TM == 1``); ``int(member)`` gives the value and
    ``repr`` the text ``Polarization.TE``. They cannot be ordered, hashed
    (key a dict by ``int(member)``) or used as an index, and the class has no
    constructor.
    """

    TE: ClassVar[Polarization]
    """Transverse electric (value 0): Ey, Hx and Hz; the default."""
    TM: ClassVar[Polarization]
    """Transverse magnetic (value 1): Ex, Ez and Hy."""

    def __new__(cls, no_constructor: Never, /) -> Polarization:
        """No constructor: use ``Polarization.TE`` or ``Polarization.TM``.

        Calling the class raises ``TypeError``.
        """
    def __int__(self) -> int:
        """The member's value: 0 for ``TE``, 1 for ``TM``."""
    def __eq__(self, value: object, /) -> bool:
        """Equal to a member of the same value or to an ``int`` of that value."""
    def __ne__(self, value: object, /) -> bool:
        """The negation of ``==``."""
    __hash__: ClassVar[None]  # type: ignore[assignment]

@final
class Layer:
    """A homogeneous layer: real refractive index ``n``, thickness ``d``.

    ``d`` is a length in the unit whose reciprocal ``omega`` is measured in
    (micrometres with ``omega = 2 * math.pi / wavelength_um``). In a stack
    the first and the last layer are the outer media: their thickness does
    not enter the mode search, it only sets how far the sampled profiles of
    ``MultiLayer.index`` and ``MultiLayer.field`` reach into them.

    Nothing is validated: zero, negative, infinite and NaN values are kept
    as given. A layer is immutable; ``n`` and ``d`` cannot be read back as
    attributes, but ``str`` and ``repr`` show them, as in
    ``Layer(n=1.444, d=1)``. Layers compare equal only to themselves.

    >>> Layer(3.476, 0.22)
    Layer(n=3.476, d=0.22)
    """

    def __new__(cls, n: SupportsFloat, d: SupportsFloat) -> Layer:
        """Make a layer of index ``n`` and thickness ``d``.

        Both accept a ``float``, an ``int`` or any object with ``__float__``.
        Anything else raises ``TypeError`` naming the argument, as in
        ``argument 'n': must be real number, not str``.
        """

@final
class MultiLayer:
    """A planar waveguide: a stack of layers, first outer medium first.

    ``MultiLayer(layers)`` copies the index and thickness of every ``Layer``
    in ``layers`` (a list, a tuple or another sequence; not an iterator, a
    generator, a set, a dict or a string); later changes to ``layers`` do not
    reach the stack. The first and the last layer are the outer media, every
    layer between them is part of the guide.

    The stack is evaluated with the transfer-matrix method. Only
    ``plot_step``, the spacing of the sampled profiles, can change after
    construction. Stacks of no or one layer are accepted but have no modes:
    an empty stack raises ``InternalError`` in every method, a single layer
    raises ``Exception`` in ``neff`` and ``field``.

    A wrong argument raises ``TypeError`` naming it, as in
    ``argument 'layers': 'int' object cannot be converted to 'Layer'``.

    >>> import math
    >>> stack = MultiLayer([Layer(1.444, 1.0), Layer(3.476, 0.22), Layer(1.0, 1.0)])
    >>> round(stack.neff(2 * math.pi / 1.55), 6)
    2.830882
    """

    def __new__(cls, layers: Sequence[Layer]) -> MultiLayer:
        """Make a stack from ``layers``, whose values are copied."""
    @property
    def plot_step(self) -> float:
        """Spacing of the sampling grid of ``index`` and ``field``.

        A length in the unit of the thicknesses; the default is 0.001 (1 nm
        for lengths in micrometres). The grid runs from ``-d`` of the first
        layer in steps of ``plot_step`` up to, not including, the far edge of
        the last layer, so it has about (total thickness) / ``plot_step``
        samples. Any value is stored, but a step that is not positive and
        finite, or that gives 2**32 samples or more, makes ``field`` raise
        ``InternalError`` and ``index`` raise it or return empty lists.
        Deleting the attribute raises ``AttributeError``.
        """
    @plot_step.setter
    def plot_step(self, value: SupportsFloat) -> None: ...
    def neff(
        self,
        omega: SupportsFloat,
        polarization: Polarization | None = None,
        mode: SupportsIndex | None = None,
    ) -> float:
        """The effective index n_eff = beta / omega of one guided mode.

        ``omega`` is the free-space wave number 2*pi/wavelength, in the
        reciprocal of the length unit of the thicknesses: for a wavelength of
        1.55 um and thicknesses in um, pass ``2 * math.pi / 1.55``, not
        ``1.55``. ``polarization`` is ``Polarization.TE`` (the default, also
        for ``None``) or ``Polarization.TM``. ``mode`` counts the modes from
        0, the one with the largest effective index (the default, also for
        ``None``); it takes an ``int`` (or an object with ``__index__``) from
        0 to 2**32 - 1.

        The search scans beta between the smallest and the largest layer
        index times ``omega`` and refines each mode to a step of 1e-9 in
        beta, so n_eff is resolved to about 1e-9 / ``omega``. Each call runs
        the whole search.

        Raises:
            Exception: the mode does not exist, with the text
                "Mode m not found. Only K modes (0->K-1) available." (also
                when no mode is found: one layer, all indices equal,
                ``omega <= 0``). The class is ``Exception`` itself.
            TypeError: an argument of the wrong type, the message starting
                with its name, as in "argument 'omega': ...".
            OverflowError: ``mode`` negative or above 2**32 - 1.
            InternalError: an empty stack, or ``omega`` or an index that
                the search cannot sample (NaN, infinite, too large); derives
                from ``BaseException``.

        >>> import math
        >>> stack = MultiLayer([Layer(1.444, 1.0), Layer(3.476, 0.22), Layer(1.0, 1.0)])
        >>> round(stack.neff(2 * math.pi / 1.55, Polarization.TM, 0), 6)
        1.890818
        """
    def index(self) -> IndexData:
        """The refractive-index profile of the stack, sampled on its grid.

        The samples run from ``-d`` of the first layer in steps of
        ``plot_step`` up to, not including, the far edge of the last layer;
        x = 0 is the interface between the first two layers. A sample that
        falls on an interface takes the index of the layer beyond it.

        Raises:
            InternalError: an empty stack, or a grid that cannot be built
                (``plot_step`` zero or NaN, negative and no larger in
                magnitude than the total thickness, or giving 2**32 samples
                or more).
            MemoryError: a grid too large for memory.

        >>> stack = MultiLayer([Layer(1.0, 1.0), Layer(2.0, 0.5), Layer(1.0, 1.0)])
        >>> stack.plot_step = 0.25
        >>> profile = stack.index()
        >>> profile.x[:5], profile.n
        ([-1.0, -0.75, -0.5, -0.25, 0.0], [1.0, 1.0, 1.0, 1.0, 2.0, 2.0, 1.0, 1.0, 1.0, 1.0])
        """
    def field(
        self,
        omega: SupportsFloat,
        polarization: Polarization | None = None,
        mode: SupportsIndex | None = None,
    ) -> FieldData:
        """The field profile of one guided mode, sampled on the stack's grid.

        The arguments are those of ``neff``: ``omega`` the free-space wave
        number 2*pi/wavelength, ``polarization`` TE by default, ``mode`` 0
        (the largest effective index) by default. The grid is that of
        ``index()``.

        A TE mode has Ey, Hx and Hz; a TM mode has Ex, Ez and Hy; the other
        three components are lists of complex zeros. The magnetic components
        carry the factor 1/Z0 of SI units, Z0 = 376.73031346177066 ohm the
        impedance of free space: for TE, Hx = -n_eff * Ey / Z0 at every
        sample, so with E in V/m the H components are in A/m. The profile is
        scaled to unit power: the integral over x of the z component of
        E x conj(H), Ex * conj(Hy) - Ey * conj(Hx), taken with the
        trapezoidal rule over the returned samples, is 1 (a complex number
        of modulus 1 when ``omega`` or an index is not positive). In the
        outer media the field decays away from the guide.

        Each call runs the mode search of ``neff`` again.

        Raises:
            Exception: the mode does not exist, with the same text as
                ``neff``.
            TypeError, OverflowError: as for ``neff``.
            InternalError: as for ``neff``, and for a grid that cannot be
                built or has fewer than two samples.
            MemoryError: a grid too large for memory.

        >>> import math
        >>> stack = MultiLayer([Layer(1.444, 1.0), Layer(3.476, 0.22), Layer(1.0, 1.0)])
        >>> f = stack.field(2 * math.pi / 1.55)
        >>> len(f.x), f.x[0], f.Ex[0]
        (2220, -1.0, 0j)
        """

@final
class IndexData:
    """A sampled refractive-index profile, the result of ``MultiLayer.index``.

    ``x`` holds the sample positions and ``n`` the real index at each; both
    lists have the same length. The object is read-only, and every read of an
    attribute builds a new list, so keep the list in a variable rather than
    reading the attribute in a loop. The class has no constructor.
    """

    def __new__(cls, no_constructor: Never, /) -> IndexData:
        """No constructor: ``MultiLayer.index()`` makes these.

        Calling the class raises ``TypeError``.
        """
    @property
    def x(self) -> list[float]:
        """Sample positions, increasing by ``plot_step`` from ``-d`` of the first layer; x = 0 is the first interface."""
    @property
    def n(self) -> list[float]:
        """Refractive index at each position of ``x``."""

@final
class FieldData:
    """A sampled mode profile, the result of ``MultiLayer.field``.

    ``x`` holds the sample positions (those of ``MultiLayer.index``) and the
    six components hold one complex value per position. A TE mode has Ey, Hx
    and Hz, a TM mode Ex, Ez and Hy; the other three are complex zeros. The
    magnetic components carry the factor 1/Z0 of SI units (Z0 =
    376.73031346177066 ohm, the impedance of free space), and the profile
    carries unit power: the trapezoidal integral of
    Ex * conj(Hy) - Ey * conj(Hx) over x is 1.

    The object is read-only, and every read of an attribute builds a new
    list, so keep the list in a variable rather than reading the attribute in
    a loop. The class has no constructor.

    >>> import math
    >>> stack = MultiLayer([Layer(1.444, 1.0), Layer(3.476, 0.22), Layer(1.0, 1.0)])
    >>> f = stack.field(2 * math.pi / 1.55)
    >>> x, ey, hx = f.x, f.Ey, f.Hx
    >>> p = [-e * h.conjugate() for e, h in zip(ey, hx)]
    >>> round(((sum(p) - (p[0] + p[-1]) / 2) * (x[1] - x[0])).real, 9)
    1.0
    """

    def __new__(cls, no_constructor: Never, /) -> FieldData:
        """No constructor: ``MultiLayer.field()`` makes these.

        Calling the class raises ``TypeError``.
        """
    @property
    def x(self) -> list[float]:
        """Sample positions, increasing by ``plot_step`` from ``-d`` of the first layer; x = 0 is the first interface."""
    @property
    def Ex(self) -> list[complex]:
        """Electric field along x (across the layers); zero for TE."""
    @property
    def Ey(self) -> list[complex]:
        """Electric field along y (in the plane of the layers); zero for TM."""
    @property
    def Ez(self) -> list[complex]:
        """Electric field along z (the direction of propagation); zero for TE."""
    @property
    def Hx(self) -> list[complex]:
        """Magnetic field along x, in A/m for E in V/m (it carries 1/Z0); zero for TM."""
    @property
    def Hy(self) -> list[complex]:
        """Magnetic field along y, in A/m for E in V/m (it carries 1/Z0); zero for TE."""
    @property
    def Hz(self) -> list[complex]:
        """Magnetic field along z, in A/m for E in V/m (it carries 1/Z0); zero for TM."""
