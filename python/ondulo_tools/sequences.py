"""Sequences that arguments give, read item by item before NumPy sees them."""
from __future__ import annotations

from typing import Any


def items_of(values: Any) -> Any:
    """A sequence of another type than list, tuple, text or array as the list
    of its items, read once by iteration; anything else as it is.

    NumPy reads such a sequence through its ``__len__`` and ``__getitem__``:
    a length that the object claims falsely (2**31) costs as many calls under
    PyPy, minutes of them, and an exception of ``__len__`` is lost there.
    """
    if isinstance(values, (list, tuple, str, bytes)) or hasattr(values, "__array__") or hasattr(
            values, "__array_interface__"):
        return values
    kind = type(values)
    # a mapping is no sequence of its keys: NumPy makes it one object, refused as such
    if hasattr(kind, "__len__") and hasattr(kind, "__getitem__") and not hasattr(kind, "keys"):
        return [item for item in values]
    return values
