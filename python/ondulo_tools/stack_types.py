"""How the functions of ondulo_tools take a stack."""
from __future__ import annotations

from typing import Sequence, SupportsFloat, Tuple, Union

from ondulo import Layer

#: One layer: an ``ondulo.Layer``, or an ``(n, d)`` pair of real numbers
#: (a tuple, a list, a NumPy row; anything that converts with ``float``).
LayerLike = Union[Layer, Tuple[SupportsFloat, SupportsFloat], Sequence[SupportsFloat]]

#: A stack, first outer medium first: a sequence of layers, for example a
#: list of ``Layer`` objects, a list of ``(n, d)`` tuples, or a NumPy array of
#: shape ``(layers, 2)``. As in ``ondulo.MultiLayer``, the first and the last
#: layer are the outer media; their thickness is not used here.
StackLike = Sequence[LayerLike]

#: A stack as plain numbers: ``(n, d)`` pairs of floats, as ``plain_layers``
#: gives it. It pickles and crosses process boundaries, which ``Layer``
#: objects do not.
PlainStack = Tuple[Tuple[float, float], ...]
