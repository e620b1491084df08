"""MultiLayer: construction from sequences, plot_step, and the access guard."""
import pytest

from ondulo import Layer, MultiLayer

CORE = Layer(1.5, 1.0)


def profile(stack):
    data = stack.index()
    return data.x, data.n


@pytest.mark.parametrize(
    "layers",
    [
        [Layer(1.0, 1.0), Layer(1.5, 0.5), Layer(1.0, 1.0)],
        (Layer(1.0, 1.0), Layer(1.5, 0.5), Layer(1.0, 1.0)),
    ],
    ids=["list", "tuple"],
)
def test_any_sequence_of_layers_is_accepted(layers):
    stack = MultiLayer(layers)
    stack.plot_step = 0.25
    assert profile(stack)[1] == [1.0] * 4 + [1.5] * 2 + [1.0] * 4


def test_a_sequence_with_item_access_only_is_accepted():
    class Stack:
        def __init__(self, layers):
            self.layers = layers

        def __getitem__(self, index):
            return self.layers[index]

    stack = MultiLayer(Stack([Layer(2.0, 1.0), Layer(3.0, 1.0)]))
    stack.plot_step = 0.5
    assert profile(stack)[1] == [2.0, 2.0, 3.0, 3.0]


def test_the_same_layer_object_may_appear_twice():
    stack = MultiLayer([CORE, CORE])
    stack.plot_step = 0.5
    assert profile(stack)[1] == [1.5] * 4


def test_layers_are_copied_at_construction():
    layers = [Layer(1.0, 1.0), Layer(2.0, 1.0)]
    stack = MultiLayer(layers)
    stack.plot_step = 0.5
    before = profile(stack)
    layers.append(Layer(3.0, 5.0))
    del layers[0]
    assert profile(stack) == before


def test_empty_and_single_layer_stacks_are_accepted():
    for stack in (MultiLayer([]), MultiLayer([Layer(1.5, 1)]), MultiLayer(layers=[CORE])):
        assert type(stack) is MultiLayer
        assert stack.plot_step == 0.001
    x, n = profile(MultiLayer(layers=[CORE]))
    assert len(x) == 1000 and set(n) == {1.5}


def iterator_of_layers():
    yield CORE


@pytest.mark.parametrize(
    "layers, message",
    [
        (Layer(1.5, 1), "'Layer' object cannot be converted to 'Sequence'"),
        ([Layer(1.5, 1), 3], "'int' object cannot be converted to 'Layer'"),
        ([Layer(1.5, 1), "x"], "'str' object cannot be converted to 'Layer'"),
        ({}, "'dict' object cannot be converted to 'Sequence'"),
        ({CORE}, "'set' object cannot be converted to 'Sequence'"),
        (None, "'NoneType' object cannot be converted to 'Sequence'"),
        (5, "'int' object cannot be converted to 'Sequence'"),
        ("ab", "'str' object cannot be converted to an array of 'Layer'"),
        ("", "'str' object cannot be converted to an array of 'Layer'"),
    ],
)
def test_refused_layers(layers, message):
    with pytest.raises(TypeError) as caught:
        MultiLayer(layers)
    assert str(caught.value) == f"argument 'layers': {message}"
    assert type(caught.value.__cause__) is TypeError
    assert str(caught.value.__cause__) == message


@pytest.mark.parametrize("make", [lambda: iter([CORE]), iterator_of_layers], ids=["iterator", "generator"])
def test_iterators_and_generators_are_no_sequences(make):
    with pytest.raises(TypeError) as caught:
        MultiLayer(make())
    assert str(caught.value).startswith("argument 'layers': '")
    assert str(caught.value).endswith("' object cannot be converted to 'Sequence'")


def test_a_str_subclass_is_refused_as_a_string():
    class Name(str):
        pass

    with pytest.raises(TypeError, match="^argument 'layers': 'str' object cannot be converted to an array"):
        MultiLayer(Name("ab"))


def test_an_exception_raised_while_iterating_passes_unchanged():
    class Failing:
        def __len__(self):
            return 2

        def __getitem__(self, index):
            if index == 1:
                raise KeyError("broken sequence")
            return CORE

    with pytest.raises(KeyError, match="broken sequence"):
        MultiLayer(Failing())


def test_a_failing_length_is_ignored():
    class NoLength:
        def __len__(self):
            raise ValueError("no length")

        def __getitem__(self, index):
            if index < 2:
                return CORE
            raise IndexError

    stack = MultiLayer(NoLength())
    stack.plot_step = 0.5
    assert profile(stack)[1] == [1.5] * 4


@pytest.mark.parametrize(
    "call, message",
    [
        (lambda: MultiLayer(), "MultiLayer.__new__() missing 1 required positional argument: 'layers'"),
        (lambda: MultiLayer([], []), "MultiLayer.__new__() takes 1 positional arguments but 2 were given"),
        (lambda: MultiLayer(stack=[]), "MultiLayer.__new__() got an unexpected keyword argument 'stack'"),
        (lambda: MultiLayer([], layers=[]), "MultiLayer.__new__() got multiple values for argument 'layers'"),
    ],
)
def test_binding_errors(call, message):
    with pytest.raises(TypeError) as caught:
        call()
    assert str(caught.value) == message


def test_plot_step_reads_and_writes():
    stack = MultiLayer([CORE])
    assert stack.plot_step == 0.001
    stack.plot_step = 0.01
    assert stack.plot_step == 0.01
    stack.plot_step = 2
    assert stack.plot_step == 2.0 and type(stack.plot_step) is float
    for value in (-1, 0, float("inf")):
        stack.plot_step = value
        assert stack.plot_step == value
    stack.plot_step = float("nan")
    assert stack.plot_step != stack.plot_step


def test_plot_step_refusals():
    stack = MultiLayer([CORE])
    with pytest.raises(AttributeError) as caught:
        del stack.plot_step
    assert str(caught.value) == "can't delete attribute"
    with pytest.raises(TypeError) as caught:
        stack.plot_step = "fine"
    assert str(caught.value).startswith("argument 'plot_step': ")
    assert type(caught.value.__cause__) is TypeError
    assert stack.plot_step == 0.001


def test_setting_plot_step_while_the_stack_is_read_is_refused():
    stack = MultiLayer([CORE])
    seen = []

    class Omega:
        def __float__(self):
            try:
                stack.plot_step = 0.5
            except RuntimeError as error:
                seen.append(str(error))
            return 1.0

    with pytest.raises(Exception, match="^Mode 0 not found"):
        stack.neff(Omega())
    assert seen == ["Already borrowed"]
    assert stack.plot_step == 0.001
    # the read access ended with the call
    stack.plot_step = 0.5
    assert stack.plot_step == 0.5


def test_a_conversion_that_reads_the_same_stack_is_allowed():
    stack = MultiLayer([CORE])
    seen = []

    class Omega:
        def __float__(self):
            seen.append(stack.plot_step)
            return 1.0

    with pytest.raises(Exception, match="^Mode 0 not found"):
        stack.neff(Omega())
    assert seen == [0.001]


def test_the_access_is_released_after_every_failure():
    stack = MultiLayer([])
    for call in (lambda: stack.neff("x"), lambda: stack.neff(1.0), lambda: stack.index(),
                 lambda: stack.field(1.0, mode=-1)):
        with pytest.raises(BaseException):  # noqa: B017 - InternalError included
            call()
        stack.plot_step = 0.25
        assert stack.plot_step == 0.25
