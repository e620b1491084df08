"""Calls at the edges of the surface, misuse and odd argument objects included:
each works, or fails cleanly, alike under both interpreters; none crashes."""
import pytest

from ondulo import IndexData, Layer, MultiLayer

CORE = Layer(1.5, 1.0)


@pytest.mark.parametrize(
    "call, message",
    [
        (lambda: Layer.__new__(MultiLayer, 1, 2), "Layer.__new__(MultiLayer): MultiLayer is not a subtype of Layer"),
        (lambda: MultiLayer.__new__(Layer, [CORE]), "MultiLayer.__new__(Layer): Layer is not a subtype of MultiLayer"),
        (lambda: MultiLayer.__new__(IndexData, []), "MultiLayer.__new__(IndexData): IndexData is not a subtype of MultiLayer"),
        (lambda: Layer.__new__(object, 1, 2), "Layer.__new__(object): object is not a subtype of Layer"),
        (lambda: Layer.__new__(5, 1, 2), "Layer.__new__(X): X is not a type object (int)"),
        (lambda: MultiLayer.__new__(None, []), "MultiLayer.__new__(X): X is not a type object (NoneType)"),
    ],
    ids=["Layer as MultiLayer", "MultiLayer as Layer", "MultiLayer as IndexData", "foreign class", "int", "None"],
)
def test_a_constructor_fills_in_only_its_own_class(call, message):
    # PyPy hands tp_new whatever class the caller names; filling in another
    # class's instance, or a number, crashed the interpreter.
    with pytest.raises(TypeError) as caught:
        call()
    assert str(caught.value) == message


@pytest.mark.parametrize(
    "call, full",
    [
        (lambda kw: Layer(1, 2, **kw), "Layer.__new__()"),
        (lambda kw: MultiLayer([CORE], **kw), "MultiLayer.__new__()"),
        (lambda kw: MultiLayer([CORE]).neff(1.0, **kw), "MultiLayer.neff()"),
        (lambda kw: MultiLayer([CORE]).field(1.0, None, **kw), "MultiLayer.field()"),
    ],
    ids=["Layer", "MultiLayer", "neff", "field"],
)
@pytest.mark.parametrize("name", ["\ud800", "mode\udcff"], ids=["lone surrogate", "trailing surrogate"])
def test_a_keyword_that_utf8_cannot_hold_is_an_unexpected_keyword(call, full, name):
    # such a name used to escape as UnicodeEncodeError
    with pytest.raises(TypeError) as caught:
        call({name: 1})
    assert str(caught.value) == f"{full} got an unexpected keyword argument '{name}'"


@pytest.mark.parametrize("claimed", [2**62, 2**31])
def test_a_sequence_that_claims_a_huge_length_gives_the_layers_it_holds(claimed):
    # the claimed length was reserved in advance: MemoryError, or gigabytes
    # held by a stack of two layers
    class Claims:
        def __len__(self):
            return claimed

        def __getitem__(self, index):
            if index < 2:
                return Layer(1.0 + index, 1.0)
            raise IndexError(index)

    stack = MultiLayer(Claims())
    stack.plot_step = 0.5
    assert stack.index().n == [1.0, 1.0, 2.0, 2.0]


class IndexOnly:
    def __init__(self, value):
        self.value = value

    def __index__(self):
        return self.value


class FloatWithOwnFloat(float):
    def __float__(self):
        return 9.0


class IntWithOwnFloat(int):
    def __float__(self):
        return 9.0


@pytest.mark.parametrize(
    "value, expected",
    [
        (IndexOnly(3), 3.0),
        (IndexOnly(-(2**53) - 1), -9007199254740992.0),  # rounded as float(int) rounds
        (FloatWithOwnFloat(1.5), 1.5),  # a float's value, as for an exact float
        (IntWithOwnFloat(1), 9.0),  # an int goes through its __float__
        (True, 1.0),
    ],
    ids=["__index__ only", "__index__ rounded", "float subclass", "int subclass", "bool"],
)
def test_real_numbers_convert_alike_under_both_interpreters(value, expected):
    # PyPy's own conversion refused objects with only __index__ and called
    # the __float__ of a float subclass, where CPython's does not
    stack = MultiLayer([CORE])
    stack.plot_step = value
    assert stack.plot_step == expected
    assert str(Layer(value, 1)) == str(Layer(expected, 1))


def test_an_index_only_number_too_large_for_a_float_overflows():
    with pytest.raises(OverflowError):
        Layer(IndexOnly(10**400), 1)
