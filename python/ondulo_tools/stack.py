"""``Stack``: a planar stack as an immutable value."""
from __future__ import annotations

from typing import Any, Iterator, Tuple, Union, overload

from . import _native
from .stack_types import PlainStack, StackLike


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
    """

    __slots__ = ("_layers",)
    _layers: PlainStack

    def __init__(self, layers: Union[StackLike, "Stack"]) -> None:
        if isinstance(layers, Stack):
            plain = layers._layers
        else:
            plain = _native.plain_layers(layers)
        object.__setattr__(self, "_layers", plain)

    @property
    def layers(self) -> PlainStack:
        """The layers as a tuple of ``(n, d)`` float pairs."""
        return self._layers

    def __len__(self) -> int:
        return len(self._layers)

    @overload
    def __getitem__(self, index: int) -> Tuple[float, float]: ...
    @overload
    def __getitem__(self, index: slice) -> PlainStack: ...
    def __getitem__(self, index: Union[int, slice]) -> Any:
        return self._layers[index]

    def __iter__(self) -> Iterator[Tuple[float, float]]:
        return iter(self._layers)

    def __eq__(self, other: object) -> bool:
        if not isinstance(other, Stack):
            return NotImplemented
        return self._layers == other._layers

    def __ne__(self, other: object) -> bool:
        if not isinstance(other, Stack):
            return NotImplemented
        return self._layers != other._layers

    def __hash__(self) -> int:
        return hash(("Stack", self._layers))

    def __repr__(self) -> str:
        return f"Stack({list(self._layers)!r})"

    def __setattr__(self, name: str, value: object) -> None:
        raise AttributeError(f"'Stack' object is immutable: cannot set '{name}'")

    def __delattr__(self, name: str) -> None:
        raise AttributeError(f"'Stack' object is immutable: cannot delete '{name}'")

    def __reduce__(self) -> Tuple[Any, Tuple[PlainStack]]:
        return (Stack, (self._layers,))


def as_stack(layers: Union[StackLike, Stack]) -> Stack:
    """``layers`` itself when it is a ``Stack``, else a new ``Stack`` of it."""
    return layers if isinstance(layers, Stack) else Stack(layers)
