"""The companion refuses a stack of more layers than it takes before it reads
them, naming the count; a stack of the limit is read."""
import itertools

import pytest

from conftest import PYPY
from claimed_layers import Claimed
from ondulo_tools import _native, audit, complex_layers, find_modes, guided_modes, plain_layers, search_modes

LIMIT = 2**24
TOO_MANY = (
    f"argument 'layers': a stack of {LIMIT + 1} layers, more than the {LIMIT} that a stack may have"
)


ENTRY_POINTS = {
    "search_modes": lambda layers: search_modes(layers, 4.0),
    "guided_modes": lambda layers: guided_modes(layers, 4.0),
    "plain_layers": plain_layers,
    "complex_layers": complex_layers,
    "audit": lambda layers: audit(layers, 4.0),
    "find_modes": lambda layers: find_modes(layers, 4.0),
    "find_modes, complex": lambda layers: find_modes(layers, 4.0, kinds=("guided", "leaky")),
}


def test_the_stated_limit_is_the_modules():
    assert _native.MAX_LAYERS == LIMIT


@pytest.mark.parametrize("call", ENTRY_POINTS.values(), ids=ENTRY_POINTS.keys())
def test_a_stack_past_the_limit_is_refused_before_its_layers_are_read(call):
    layers = Claimed(LIMIT + 1)
    with pytest.raises(ValueError) as raised:
        call(layers)
    assert str(raised.value) == TOO_MANY
    assert layers.reads == 0


class Unread(Exception):
    pass


@pytest.mark.parametrize("call", ENTRY_POINTS.values(), ids=ENTRY_POINTS.keys())
def test_a_stack_of_exactly_the_limit_is_read(call):
    # The first item's own error shows that the length passed.
    layers = Claimed(LIMIT, Unread("the first layer"))
    with pytest.raises(Unread):
        call(layers)
    assert layers.reads == 1


class Understated:
    """Claims three layers and yields `count`: only its items show the count."""

    def __init__(self, count):
        self.count = count

    def __len__(self):
        return 3

    def __getitem__(self, index):
        return (1.5, 1.0)

    def __iter__(self):
        return itertools.repeat((1.5, 1.0), self.count)


# Converting 2^24 layers takes about a second under CPython and fifty
# seconds under PyPy, whose C API builds an object per item.
@pytest.mark.parametrize("count", [pytest.param(LIMIT + 1, marks=[pytest.mark.slow] if PYPY else [])])
def test_a_sequence_that_understates_its_length_is_refused_at_the_first_layer_past_the_limit(count):
    with pytest.raises(ValueError) as raised:
        plain_layers(Understated(count))
    assert str(raised.value) == f"argument 'layers': more than the {LIMIT} layers that a stack may have"
