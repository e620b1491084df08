"""NumPy at the companion's boundary: results out with as_arrays, stacks in as arrays."""
import math

import numpy as np
import pytest

from ondulo import Layer, MultiLayer, Polarization
from ondulo_tools import FieldArrays, IndexArrays, as_arrays, guided_modes, plain_layers, search_modes

OMEGA = 2 * math.pi / 1.55


@pytest.fixture
def stack():
    layers = MultiLayer([Layer(1.444, 0.5), Layer(3.476, 0.22), Layer(1.0, 0.5)])
    layers.plot_step = 0.01
    return layers


def test_an_index_profile(stack):
    profile = stack.index()
    arrays = as_arrays(profile)
    assert isinstance(arrays, IndexArrays)
    for name in IndexArrays._fields:
        array = getattr(arrays, name)
        assert array.dtype == np.float64 and array.ndim == 1
        assert array.tolist() == getattr(profile, name)


@pytest.mark.parametrize("polarization", [Polarization.TE, Polarization.TM], ids=["TE", "TM"])
def test_a_field_profile(stack, polarization):
    field = stack.field(OMEGA, polarization)
    arrays = as_arrays(field)
    assert isinstance(arrays, FieldArrays)
    assert FieldArrays._fields == ("x", "Ex", "Ey", "Ez", "Hx", "Hy", "Hz")
    assert arrays.x.dtype == np.float64 and arrays.x.tolist() == field.x
    for name in FieldArrays._fields[1:]:
        array = getattr(arrays, name)
        assert array.dtype == np.complex128 and array.shape == arrays.x.shape
        assert array.tolist() == getattr(field, name)


def test_anything_else_is_refused(stack):
    for wrong in (stack, [1.0, 2.0], None):
        with pytest.raises(TypeError) as caught:
            as_arrays(wrong)
        assert str(caught.value) == (
            f"argument 'result': '{type(wrong).__qualname__}' object is neither 'IndexData' nor 'FieldData'"
        )


def test_an_array_of_n_d_rows_is_a_stack():
    pairs = [(1.444, 1.0), (3.476, 0.6), (1.0, 1.0)]
    array = np.array(pairs)
    assert plain_layers(array) == tuple(pairs)
    assert search_modes(array, OMEGA) == search_modes(pairs, OMEGA)
    assert guided_modes(array, OMEGA) == guided_modes(pairs, OMEGA)
    with pytest.raises(TypeError, match=r"^argument 'layers': an \(n, d\) pair has 2 items, not 3$"):
        guided_modes(np.ones((3, 3)), OMEGA)
