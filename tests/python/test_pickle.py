"""The module's objects hold C data and refuse to pickle, under both interpreters
alike: PyPy once pickled a Layer's emulated __dict__ into bytes that did not load."""
import pickle

import pytest

from ondulo import Layer, MultiLayer, Polarization


def objects():
    stack = MultiLayer([Layer(1.444, 1.0), Layer(3.476, 0.22), Layer(1.0, 1.0)])
    stack.plot_step = 0.1
    return {
        "Layer": Layer(1.5, 0.2),
        "MultiLayer": stack,
        "IndexData": stack.index(),
        "FieldData": stack.field(2.0),
        "Polarization": Polarization.TM,
    }


@pytest.mark.parametrize("name", ["Layer", "MultiLayer", "IndexData", "FieldData", "Polarization"])
@pytest.mark.parametrize("protocol", range(pickle.HIGHEST_PROTOCOL + 1))
def test_pickling_is_refused_at_dumps(name, protocol):
    with pytest.raises(TypeError, match=rf"^cannot pickle '{name}' object$"):
        pickle.dumps(objects()[name], protocol)
