"""Anisotropic layers: a permittivity tensor diagonal in the stack's axes.

Axes: x is normal to the layers, z is the direction of propagation, y lies
in the plane of the layers across it. A layer's tensor is
diag(nx**2, ny**2, nz**2); ``DiagonalIndex`` holds the three principal
indices, each a number or a material (resolved at the wavelength).

>>> DiagonalIndex(2.21, 2.14, 2.21)
DiagonalIndex(nx=2.21, ny=2.14, nz=2.21)
>>> uniaxial(2.21, 2.14, axis="y")
DiagonalIndex(nx=2.21, ny=2.14, nz=2.21)
"""
from __future__ import annotations

import math
from typing import Any, List, Optional, Tuple, Union

from .material_base import Material, Unit

#: A principal index: a positive real number, a ``Material`` or the name of a
#: built-in material.
Component = Union[float, Material, str]

_AXES = ("x", "y", "z")


def _component(name: str, value: Any) -> Union[float, Material]:
    if isinstance(value, Material):
        return value
    if isinstance(value, str):
        from .materials import as_material

        try:
            return as_material(value)
        except KeyError as error:
            raise ValueError(f"argument '{name}': {error.args[0]}") from None
    if isinstance(value, bool) or isinstance(value, complex) or not hasattr(value, "__float__"):
        raise TypeError(f"argument '{name}' must be a real number or a material, "
                        f"not {type(value).__name__}")
    number = float(value)
    if not (math.isfinite(number) and number > 0.0):
        raise ValueError(f"argument '{name}' must be a positive finite index; got {number!r}")
    return number


class DiagonalIndex:
    """The principal indices (nx, ny, nz) of a layer whose permittivity
    tensor is diagonal in the stack's axes: x normal to the layers, z along
    the propagation, y in the plane across it. Each is a positive real
    number, a ``Material`` or a built-in material's name.

    TE modes (Ey, Hx, Hz) see ny alone; TM modes (Hy, Ex, Ez) see nx and nz.
    Used as the index of a ``Stack`` layer; ``guided_modes`` finds the
    modes of such stacks. The other functions of ``ondulo_tools`` do not
    take anisotropic layers yet and refuse them with a TypeError.

    Lossless only: a lossy material is refused when the stack is resolved.

    >>> DiagonalIndex(1.5, 1.5, 1.5).isotropic
    True
    """

    __slots__ = ("_components",)
    _components: Tuple[Union[float, Material], Union[float, Material], Union[float, Material]]

    def __init__(self, nx: Component, ny: Component, nz: Component) -> None:
        object.__setattr__(self, "_components",
                           (_component("nx", nx), _component("ny", ny), _component("nz", nz)))

    @property
    def nx(self) -> Union[float, Material]:
        """The index for a field normal to the layers."""
        return self._components[0]

    @property
    def ny(self) -> Union[float, Material]:
        """The index for a field in the plane of the layers, across the propagation."""
        return self._components[1]

    @property
    def nz(self) -> Union[float, Material]:
        """The index for a field along the propagation."""
        return self._components[2]

    @property
    def components(self) -> Tuple[Union[float, Material], ...]:
        """``(nx, ny, nz)``."""
        return self._components

    @property
    def has_materials(self) -> bool:
        """Whether a component is a material."""
        return any(isinstance(n, Material) for n in self._components)

    @property
    def isotropic(self) -> bool:
        """Whether the three components are the same number or material."""
        nx, ny, nz = self._components
        return nx == ny == nz

    def at(self, wavelength: float, unit: Unit = "um") -> "DiagonalIndex":
        """The indices at a vacuum ``wavelength`` in ``unit``: every material
        replaced by its real index there. ValueError for a lossy material
        (anisotropic layers are lossless for now) or an index that is not
        positive and finite."""
        values = []
        for axis, n in zip(_AXES, self._components):
            if not isinstance(n, Material):
                values.append(n)
                continue
            if n.lossy:
                raise ValueError(f"n{axis}: {n.name} is lossy; anisotropic layers with loss "
                                 "are not supported yet")
            index = float(n.n(wavelength, unit=unit))
            if not (math.isfinite(index) and index > 0.0):
                raise ValueError(f"n{axis}: {n.name} has no positive finite index at "
                                 f"{wavelength:g} (n = {index!r})")
            values.append(index)
        return DiagonalIndex(*values)

    def _refuse(self) -> Any:
        raise TypeError(f"{self!r} is an anisotropic index, which this function does not take "
                        "yet; guided_modes gives the effective indices of stacks with "
                        "anisotropic layers")

    # A DiagonalIndex reaching a function that reads an index as one number
    # is refused, never taken as an isotropic index.
    def __float__(self) -> float:
        return self._refuse()  # type: ignore[no-any-return]

    def __complex__(self) -> complex:
        return self._refuse()  # type: ignore[no-any-return]

    def __eq__(self, other: object) -> bool:
        if not isinstance(other, DiagonalIndex):
            return NotImplemented
        return self._components == other._components

    def __ne__(self, other: object) -> bool:
        if not isinstance(other, DiagonalIndex):
            return NotImplemented
        return self._components != other._components

    def __hash__(self) -> int:
        return hash(("DiagonalIndex", self._components))

    def _named(self) -> Tuple[Any, ...]:
        from .material_catalogue import BUILT_IN

        return tuple(n.name if isinstance(n, Material) and BUILT_IN.get(n.name) is n else n
                     for n in self._components)

    def __repr__(self) -> str:
        nx, ny, nz = self._named()
        return f"DiagonalIndex(nx={nx!r}, ny={ny!r}, nz={nz!r})"

    def __setattr__(self, name: str, value: object) -> None:
        raise AttributeError(f"'DiagonalIndex' object is immutable: cannot set '{name}'")

    def __reduce__(self) -> Tuple[Any, Tuple[Any, ...]]:
        # Built-in materials travel as their names and come back as themselves.
        return (DiagonalIndex, self._named())


def uniaxial(ordinary: Component, extraordinary: Component, axis: str = "z") -> DiagonalIndex:
    """A uniaxial index with its optic axis along ``axis`` (``"x"``, normal
    to the layers; ``"y"``, in plane across the propagation; ``"z"``, along
    the propagation): the extraordinary index on that axis, the ordinary one
    on the other two. Either may be a catalogue material.

    >>> uniaxial("LiNbO3_o", "LiNbO3_e", axis="x")
    DiagonalIndex(nx='LiNbO3_e', ny='LiNbO3_o', nz='LiNbO3_o')
    """
    if not isinstance(axis, str) or axis not in _AXES:
        raise ValueError(f"argument 'axis' must be 'x', 'y' or 'z'; got {axis!r}")
    components = [ordinary, ordinary, ordinary]
    components[_AXES.index(axis)] = extraordinary
    return DiagonalIndex(*components)


def diagonal_rows(layers: Any) -> Optional[List[Tuple[Any, ...]]]:
    """The ``(nx, ny, nz, d)`` rows of a stack of numbers with an anisotropic
    layer (an isotropic index n as n, n, n); None when no layer is anisotropic."""
    if not any(isinstance(n, DiagonalIndex) for n, _ in layers):
        return None
    return [(*n.components, d) if isinstance(n, DiagonalIndex) else (n, n, n, d)
            for n, d in layers]
