"""Results of ``MultiLayer.index`` and ``MultiLayer.field`` as NumPy arrays."""
from __future__ import annotations

from typing import TYPE_CHECKING, NamedTuple, Union, overload

from ondulo import FieldData, IndexData

if TYPE_CHECKING:
    import numpy as np
    from numpy.typing import NDArray


class IndexArrays(NamedTuple):
    """An index profile as arrays: positions ``x`` and indices ``n`` (float64)."""

    x: NDArray[np.float64]
    n: NDArray[np.float64]


class FieldArrays(NamedTuple):
    """A mode profile as arrays: positions ``x`` (float64) and the six
    components (complex128, of the shape of ``x``), magnetic components
    divided by Z0, as in ``ondulo.FieldData``. ``as_arrays`` gives a
    ``FieldData`` in this form; ``Mode.fields`` and ``ComplexMode.fields``
    give their closed-form components in it, under the name ``ModeFields``."""

    x: NDArray[np.float64]
    Ex: NDArray[np.complex128]
    Ey: NDArray[np.complex128]
    Ez: NDArray[np.complex128]
    Hx: NDArray[np.complex128]
    Hy: NDArray[np.complex128]
    Hz: NDArray[np.complex128]


@overload
def as_arrays(result: IndexData) -> IndexArrays: ...
@overload
def as_arrays(result: FieldData) -> FieldArrays: ...
def as_arrays(result: Union[IndexData, FieldData]) -> Union[IndexArrays, FieldArrays]:
    """The result's attributes as new NumPy arrays, each attribute read once.

    Every read of an attribute of ``IndexData`` or ``FieldData`` builds a new
    list; this reads each one once and converts it.

    Raises:
        TypeError: ``result`` is neither an ``IndexData`` nor a ``FieldData``.

    >>> from ondulo import Layer, MultiLayer
    >>> stack = MultiLayer([Layer(1.0, 0.5), Layer(2.0, 0.5), Layer(1.0, 0.5)])
    >>> stack.plot_step = 0.25
    >>> profile = as_arrays(stack.index())
    >>> profile.n
    array([1., 1., 2., 2., 1., 1.])
    """
    import numpy as np

    if isinstance(result, IndexData):
        return IndexArrays(
            np.array(result.x, dtype=np.float64), np.array(result.n, dtype=np.float64)
        )
    if isinstance(result, FieldData):
        return FieldArrays(
            np.array(result.x, dtype=np.float64),
            *(
                np.array(getattr(result, name), dtype=np.complex128)
                for name in ("Ex", "Ey", "Ez", "Hx", "Hy", "Hz")
            ),
        )
    raise TypeError(
        f"argument 'result': '{type(result).__qualname__}' object is neither 'IndexData' nor 'FieldData'"
    )
