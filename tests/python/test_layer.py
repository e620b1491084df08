"""Layer: construction, argument binding and conversion, text form."""
import pytest

from ondulo import Layer

nan = float("nan")
inf = float("inf")


@pytest.mark.parametrize(
    "n, d, text",
    [
        (1.5, 0.2, "Layer(n=1.5, d=0.2)"),
        (1, 2, "Layer(n=1, d=2)"),
        (3.48, 1e-07, "Layer(n=3.48, d=0.0000001)"),
        (1.0, 1e21, "Layer(n=1, d=1000000000000000000000)"),
        (nan, -inf, "Layer(n=NaN, d=-inf)"),
        (-nan, inf, "Layer(n=NaN, d=inf)"),
        (-0.0, 0.0, "Layer(n=-0, d=0)"),
        (0.1 + 0.2, 1, "Layer(n=0.30000000000000004, d=1)"),
        (1.5, -1, "Layer(n=1.5, d=-1)"),
        (2.5e-5, 123456.789, "Layer(n=0.000025, d=123456.789)"),
        (5e-324, 1.7976931348623157e308,
         "Layer(n=0." + "0" * 323 + "5, d=17976931348623157" + "0" * 292 + ")"),
        (True, False, "Layer(n=1, d=0)"),
    ],
)
def test_text_form(n, d, text):
    layer = Layer(n, d)
    assert str(layer) == text
    assert repr(layer) == text


def test_arguments_by_position_or_keyword_give_the_same_layer():
    expected = str(Layer(1.5, 0.2))
    assert str(Layer(n=1.5, d=0.2)) == expected
    assert str(Layer(1.5, d=0.2)) == expected
    assert str(Layer(d=0.2, n=1.5)) == expected


def test_objects_with_float_are_accepted():
    class Real:
        def __float__(self):
            return 2.25

    assert str(Layer(Real(), 1)) == "Layer(n=2.25, d=1)"


@pytest.mark.parametrize(
    "call, message",
    [
        (lambda: Layer(), "Layer.__new__() missing 2 required positional arguments: 'n' and 'd'"),
        (lambda: Layer(1.5), "Layer.__new__() missing 1 required positional argument: 'd'"),
        (lambda: Layer(d=1.5), "Layer.__new__() missing 1 required positional argument: 'n'"),
        (lambda: Layer(1, 2, 3), "Layer.__new__() takes 2 positional arguments but 3 were given"),
        (lambda: Layer(1, 2, n=3), "Layer.__new__() got multiple values for argument 'n'"),
        (lambda: Layer(1, 2, x=3), "Layer.__new__() got an unexpected keyword argument 'x'"),
        (lambda: Layer(1, x=3, n=2), "Layer.__new__() got an unexpected keyword argument 'x'"),
        (lambda: Layer(1, n=2, x=3), "Layer.__new__() got multiple values for argument 'n'"),
    ],
)
def test_binding_errors(call, message):
    with pytest.raises(TypeError) as caught:
        call()
    assert str(caught.value) == message


@pytest.mark.parametrize(
    "args, name",
    [(("a", 1), "n"), ((1 + 1j, 1), "n"), ((None, 1), "n"), ((1, "b"), "d"), (("a", "b"), "n")],
)
def test_non_real_arguments_name_the_parameter(args, name):
    with pytest.raises(TypeError) as caught:
        Layer(*args)
    assert str(caught.value).startswith(f"argument '{name}': ")
    cause = caught.value.__cause__
    assert type(cause) is TypeError
    assert str(caught.value) == f"argument '{name}': {cause}"


def test_a_non_type_error_of_a_conversion_passes_unchanged():
    class Broken:
        def __float__(self):
            raise ValueError("no value")

    with pytest.raises(ValueError, match="^no value$"):
        Layer(Broken(), 1)


def test_layers_compare_and_hash_by_identity():
    first, second = Layer(1.5, 0.2), Layer(1.5, 0.2)
    assert first != second
    assert first == first
    assert len({first, second}) == 2


def test_fields_are_not_readable():
    with pytest.raises(AttributeError):
        Layer(1.5, 0.2).n
