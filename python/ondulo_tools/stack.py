"""``Stack``: a planar stack as an immutable value, its layers numbers or materials."""
from __future__ import annotations

import math
from typing import Any, Dict, Iterator, List, Optional, Tuple, Union, overload

from . import _native
from .anisotropic import DiagonalIndex
from .material_base import Material, Unit, collected_range_warnings, emit_range_warning, unit_length
from .stack_types import PlainStack, StackLike

#: One layer of a stack with materials: the index (a number or a ``Material``)
#: and the thickness.
MaterialLayer = Tuple[Union[float, Material], float]


def _names_material(layer: Any) -> bool:
    """Whether a layer given as a pair names a material in place of its index."""
    return (isinstance(layer, (tuple, list)) and len(layer) == 2
            and isinstance(layer[0], (Material, str)))


def _read_once(layers: Any) -> Any:
    """A list or tuple of layers with each item read once: its pairs (tuples
    or lists) copied to tuples, so that every later look at a layer sees the
    same values, however its items behave when read again. Anything else as
    it is (the native conversion reads each of its items once)."""
    if not isinstance(layers, (list, tuple)):
        return layers
    return [tuple(layer) if isinstance(layer, (tuple, list)) else layer for layer in layers]


def _material_layers(layers: Any) -> Optional[Tuple[MaterialLayer, ...]]:
    """The layers with their materials when a list or tuple of layers names
    any; None for a stack of numbers only, which the native conversion reads
    as it always has."""
    if not isinstance(layers, (list, tuple)) or not any(_names_material(layer) for layer in layers):
        return None
    from .materials import as_material

    # The native conversion checks every thickness and every numeric index,
    # with the layer's number in its messages; a material stands in as 1.0.
    plain = _numeric_layers([(1.0, layer[1]) if _names_material(layer) else layer
                             for layer in layers])
    result: List[MaterialLayer] = []
    for number, (layer, (n, d)) in enumerate(zip(layers, plain)):
        if not _names_material(layer):
            result.append((n, d))
            continue
        try:
            material = as_material(layer[0])
        except KeyError as error:
            raise ValueError(f"argument 'layers': layer {number}: {error.args[0]}") from None
        result.append((material, d))
    return tuple(result)


def _tensor_indices(layers: Any) -> Dict[int, DiagonalIndex]:
    """The anisotropic indices of a list of layers, by layer number."""
    if not isinstance(layers, (list, tuple)):
        return {}
    return {number: layer[0] for number, layer in enumerate(layers)
            if isinstance(layer, tuple) and len(layer) == 2 and isinstance(layer[0], DiagonalIndex)}


def _numeric_layers(layers: Any) -> Tuple[Tuple[Any, float], ...]:
    """The ``(n, d)`` pairs of a stack of numbers: floats as ``plain_layers``
    gives them, except that a layer with a complex index whose imaginary part
    is not zero (a Python or NumPy complex) keeps it as a Python complex.
    Each item is read once; an iterator is refused, as by every function that
    takes layers."""
    pairs = _native.complex_layers(layers)
    return tuple((n if n.imag != 0.0 else n.real, d) for n, d in pairs)


class Stack:
    """A planar stack of layers as an immutable value, first outer medium first.

    Built from ``ondulo.Layer`` objects, ``(n, d)`` pairs, an ``(N, 2)``
    NumPy array or another ``Stack``. The first and the last layer are the
    outer half-spaces; their thickness is kept but not used. Thicknesses are
    in the length unit of the wavelength (for example µm).

    A ``Stack`` is a sequence of ``(n, d)`` float pairs (``len``, indexing,
    iteration), so every function of ``ondulo_tools`` that takes layers, and
    ``ondulo.MultiLayer``'s own conversions of pairs, take it as it is. It
    compares equal to a stack of the same layers, hashes, and pickles.

    >>> stack = Stack([(1.444, 1), (3.476, 0.22), (1.0, 1)])
    >>> stack
    Stack([(1.444, 1.0), (3.476, 0.22), (1.0, 1.0)])
    >>> len(stack), stack[1]
    (3, (3.476, 0.22))
    >>> stack == Stack(stack.layers)
    True

    **Complex indices.** An index may be complex, n = n' + i*n'' (a Python
    or NumPy complex): with fields varying as exp(i*beta*z), n'' > 0 absorbs,
    and a metal has a large n'' (silver near 1.55 um: 0.145 + 11.438j).
    Such a layer keeps its index as a Python complex; layers with real
    indices, and complex ones with imaginary part zero, are floats as
    before. ``lossy`` says whether any index has an imaginary part.
    ``find_modes`` finds the guided and leaky modes of a lossy stack; the
    functions for lossless stacks (``guided_modes``, ``search_modes``, ...)
    refuse it with a TypeError rather than drop the loss.

    >>> Stack([(1.444, 1), (0.145 + 11.438j, 0.02), (1.444, 1)])
    Stack([(1.444, 1.0), ((0.145+11.438j), 0.02), (1.444, 1.0)])

    **Materials.** A layer may give a material in place of its index: a
    ``Material`` of ``ondulo_tools.materials`` or the name of a built-in one
    (``"SiO2"``, ``"Si"``, ...). Such a stack has a length unit, ``unit``
    (``"um"`` unless said otherwise; any name of
    ``materials.LENGTH_UNITS`` or the unit's length in micrometres): its
    thicknesses and the wavelengths it is resolved at are in that unit.
    ``at(wavelength)`` gives the stack of numbers at one wavelength, and
    ``find_modes`` resolves it by itself; its pairs are then
    ``(material or n, d)``. A lossy material (``material.lossy``) resolves
    to its complex index, and ``find_modes`` then searches the complex plane.

    >>> from ondulo_tools.materials import SiO2
    >>> soi = Stack([(SiO2, 1.0), ("Si", 0.22), (1.0, 1.0)])
    >>> soi
    Stack([('SiO2', 1.0), ('Si', 0.22), (1.0, 1.0)])
    >>> soi.at(1.55)
    Stack([(1.444023621703261, 1.0), (3.47640956821813, 0.22), (1.0, 1.0)])
    >>> Stack([("SiO2", 1000), ("Si", 220), (1.0, 1000)], unit="nm").at(1550)[1][0]
    3.47640956821813

    **Anisotropic layers.** A layer may give a ``DiagonalIndex(nx, ny, nz)``,
    a permittivity tensor diagonal in the stack's axes (x normal to the
    layers, z along the propagation), or ``uniaxial(ordinary,
    extraordinary, axis)``; its components may be materials. ``anisotropic``
    says whether a layer has one. ``guided_modes`` finds the TE and TM
    modes of such stacks; the other functions refuse them with a TypeError
    for now (``docs/anisotropic.md``).

    >>> from ondulo_tools import uniaxial
    >>> film = Stack([("SiO2", 2), (uniaxial("LiNbO3_o", "LiNbO3_e", "x"), 0.6), (1.0, 2)])
    >>> film.anisotropic, [round(n, 4) for n in film.at(1.55)[1][0].components]
    (True, [2.1376, 2.2111, 2.2111])
    """

    __slots__ = ("_layers", "_unit")
    _layers: Tuple[Any, ...]
    _unit: Optional[Unit]

    def __init__(self, layers: Union[StackLike, "Stack", Any], *,
                 unit: Optional[Unit] = None) -> None:
        if unit is not None:
            unit_length(unit)  # an unknown unit is refused whatever the layers
        if isinstance(layers, Stack):
            plain: Tuple[Any, ...] = layers._layers
            has_materials = layers._unit is not None
        else:
            layers = _read_once(layers)
            # An anisotropic index stands in as 1.0 while the rest is checked
            # and goes back in its place.
            tensors = _tensor_indices(layers)
            if tensors:
                layers = [(1.0, layer[1]) if number in tensors else layer
                          for number, layer in enumerate(layers)]
            with_materials = _material_layers(layers)
            has_materials = with_materials is not None
            plain = with_materials if with_materials is not None else _numeric_layers(layers)
            if tensors:
                plain = tuple((tensors[number], d) if number in tensors else (n, d)
                              for number, (n, d) in enumerate(plain))
                has_materials = has_materials or any(n.has_materials for n in tensors.values())
        if has_materials:
            if unit is None:
                unit = layers._unit if isinstance(layers, Stack) else "um"
        else:
            # A stack of numbers has no length unit of its own: it is the
            # wavelength's, whatever that is.
            unit = None
        object.__setattr__(self, "_layers", plain)
        object.__setattr__(self, "_unit", unit)

    @property
    def layers(self) -> Any:
        """The layers as a tuple of ``(n, d)`` float pairs; in a stack with
        materials, ``n`` is the ``Material`` where a layer gives one."""
        return self._layers

    @property
    def lossy(self) -> bool:
        """Whether an index given as a number has a non-zero imaginary part."""
        return any(isinstance(n, complex) for n, _ in self._layers)

    @property
    def anisotropic(self) -> bool:
        """Whether a layer has an anisotropic index (a ``DiagonalIndex``)."""
        return any(isinstance(n, DiagonalIndex) for n, _ in self._layers)

    def _refuse_anisotropic(self, what: str) -> None:
        if self.anisotropic:
            raise TypeError(f"{what} does not take stacks with anisotropic layers yet; "
                            "guided_modes gives their effective indices")

    @property
    def has_materials(self) -> bool:
        """Whether a layer gives a material in place of its index."""
        return self._unit is not None

    @property
    def unit(self) -> Optional[Unit]:
        """The length unit of the thicknesses and wavelengths of a stack with
        materials (``"um"`` unless given); None for a stack of numbers, whose
        lengths are in the unit of whatever wavelength it is used at."""
        return self._unit

    def at(self, wavelength: Any) -> "Stack":
        """The stack of numbers at a vacuum ``wavelength`` (in the stack's
        ``unit``): every material replaced by its index there. A stack of
        numbers gives itself.

        A wavelength outside a material's range gives a
        ``WavelengthRangeWarning``; the stack is resolved all the same.

        A lossy material gives its complex index there (and
        ``dn_dwavelength`` a complex derivative).

        Raises:
            ValueError: a wavelength that is not positive and finite; an
                index that is not finite there (inside a pole of a formula).
                The message names the layer and the material.
        """
        return self._resolve(wavelength, stacklevel=3)[0]

    def dn_dwavelength(self, wavelength: Any) -> Tuple[float, ...]:
        """dn/dwavelength of every layer at a vacuum ``wavelength``, per the
        stack's ``unit``: the material's where a layer gives one, 0.0 for an
        index given as a number. Raises as ``at`` does.

        >>> Stack([("SiO2", 1.0), (3.476, 0.22), (1.0, 1.0)]).dn_dwavelength(1.55)[:2]
        (-0.011982491736057423, 0.0)
        """
        self._refuse_anisotropic("dn_dwavelength")
        return self._resolve(wavelength, stacklevel=3)[1]

    def _wavelength_derivatives(self, wavelength: float, order: int = 3,
                                lossy: bool = False) -> Tuple[Tuple[Any, ...], ...]:
        """d^k n/dwavelength^k, k = 1 to ``order``, of every layer at
        ``wavelength`` (in the stack's unit): the materials' as floats, their
        real parts (a real-index mode sees the real part), or as complex
        numbers when ``lossy``; zeros for an index given as a number or a
        stack of numbers. Range warnings were given when the stack was
        resolved there: none here."""
        self._refuse_anisotropic("the dispersion of a mode")
        zeros = (0j if lossy else 0.0,) * order
        if self._unit is None:
            return (zeros,) * len(self._layers)
        rows: List[Tuple[Any, ...]] = []
        with collected_range_warnings():
            for n, _ in self._layers:
                if not isinstance(n, Material):
                    rows.append(zeros)
                    continue
                values = n.index_derivatives(wavelength, order, unit=self._unit)[1:]
                rows.append(tuple(complex(value) if lossy else float(value.real) for value in values))
        return tuple(rows)

    def _thermo_optic_coefficients(self) -> Tuple[float, ...]:
        """dn/dT of every layer: its material's published coefficient, 0.0
        for an index given as a number or a stack of numbers. ValueError
        for a material without one, naming the layer."""
        self._refuse_anisotropic("the thermo-optic shift of a mode")
        coefficients = []
        for number, (n, _) in enumerate(self._layers):
            if not isinstance(n, Material):
                coefficients.append(0.0)
                continue
            if n.thermo_optic is None:
                raise ValueError(f"layer {number}: {n.name} has no thermo-optic coefficient; give "
                                 "one dn/dT per layer with 'dn_dT'")
            coefficients.append(float(n.thermo_optic.dn_dT))
        return tuple(coefficients)

    def _resolve(self, wavelength: Any, stacklevel: int) -> Tuple["Stack", Tuple[float, ...]]:
        """The stack of numbers and every layer's dn/dwavelength at ``wavelength``.
        Range warnings are reported ``stacklevel`` frames up (1: this method)."""
        from .frequency import _positive, _real

        value = _positive("wavelength", _real("wavelength", wavelength))
        if self._unit is None:
            return self, (0.0,) * len(self._layers)
        pairs: List[Tuple[Any, float]] = []
        slopes = []
        with collected_range_warnings() as caught:
            for number, (n, d) in enumerate(self._layers):
                if isinstance(n, DiagonalIndex):
                    try:
                        pairs.append((n.at(value, self._unit), d))
                    except ValueError as error:
                        raise ValueError(f"layer {number}: {error}") from None
                    slopes.append(math.nan)  # dn_dwavelength refuses such stacks
                    continue
                if not isinstance(n, Material):
                    pairs.append((n, d))
                    slopes.append(0.0)
                    continue
                index, slope = n.index_and_derivative(value, unit=self._unit)
                if n.lossy:
                    # A lossy material gives its complex index (and a complex
                    # dn/dwavelength); a zero imaginary part is a real index.
                    index, slope = complex(index), complex(slope)
                    if not (math.isfinite(index.real) and math.isfinite(index.imag) and index != 0
                            and math.isfinite(abs(slope))):
                        raise ValueError(
                            f"layer {number}: {n.name} has no finite index at {value:g} "
                            f"{_unit_text(self._unit)} (n = {index!r})")
                    if index.imag == 0.0:
                        index, slope = index.real, slope.real
                    pairs.append((index, d))
                    slopes.append(slope)
                    continue
                if not (math.isfinite(index) and index > 0.0 and math.isfinite(slope)):
                    raise ValueError(
                        f"layer {number}: {n.name} has no positive finite index at {value:g} "
                        f"{_unit_text(self._unit)} (n = {index!r})")
                pairs.append((float(index), d))
                slopes.append(float(slope))
        for warning in caught:
            emit_range_warning(warning, stacklevel=stacklevel)
        return Stack(tuple(pairs)), tuple(slopes)

    def __len__(self) -> int:
        return len(self._layers)

    @overload
    def __getitem__(self, index: int) -> Tuple[Any, float]: ...
    @overload
    def __getitem__(self, index: slice) -> Tuple[Any, ...]: ...
    def __getitem__(self, index: Union[int, slice]) -> Any:
        return self._layers[index]

    def __iter__(self) -> Iterator[Tuple[Any, float]]:
        return iter(self._layers)

    def _unit_key(self) -> Optional[float]:
        return None if self._unit is None else unit_length(self._unit)

    def __eq__(self, other: object) -> bool:
        if not isinstance(other, Stack):
            return NotImplemented
        return self._layers == other._layers and self._unit_key() == other._unit_key()

    def __ne__(self, other: object) -> bool:
        if not isinstance(other, Stack):
            return NotImplemented
        return not self == other

    def __hash__(self) -> int:
        if self._unit is None:
            return hash(("Stack", self._layers))
        return hash(("Stack", self._layers, self._unit_key()))

    def _named_layers(self) -> Tuple[Tuple[Any, float], ...]:
        """The layers with every built-in material as its name."""
        from .material_catalogue import BUILT_IN

        return tuple((n.name if isinstance(n, Material) and BUILT_IN.get(n.name) is n else n, d)
                     for n, d in self._layers)

    def __repr__(self) -> str:
        if self._unit is None:
            return f"Stack({list(self._layers)!r})"
        unit = "" if self._unit_key() == 1.0 else f", unit={self._unit!r}"
        return f"Stack({list(self._named_layers())!r}{unit})"

    def __setattr__(self, name: str, value: object) -> None:
        raise AttributeError(f"'Stack' object is immutable: cannot set '{name}'")

    def __delattr__(self, name: str) -> None:
        raise AttributeError(f"'Stack' object is immutable: cannot delete '{name}'")

    def __reduce__(self) -> Tuple[Any, Tuple[Any, ...]]:
        if self._unit is None:
            return (Stack, (self._layers,))
        # Built-in materials travel as their names and come back as themselves.
        return (_restore_stack, (self._named_layers(), self._unit))


def _unit_text(unit: Unit) -> str:
    """A unit as messages print it after a wavelength: "nm", or "x 0.5 um"."""
    return unit if isinstance(unit, str) else f"x {unit:g} um"


def _restore_stack(layers: Tuple[Any, ...], unit: Unit) -> Stack:
    return Stack(layers, unit=unit)


def as_stack(layers: Union[StackLike, Stack]) -> Stack:
    """``layers`` itself when it is a ``Stack``, else a new ``Stack`` of it."""
    return layers if isinstance(layers, Stack) else Stack(layers)
