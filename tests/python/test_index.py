"""MultiLayer.index(): the sampling grid and the index profile."""
import subprocess
import sys

import pytest

from conftest import cpython_only, internal_error_class, not_under_address_sanitizer
from ondulo import IndexData, Layer, MultiLayer


def stack_of(thicknesses, step):
    """Layers of indices 1, 2, 3, ... and the given thicknesses."""
    stack = MultiLayer([Layer(1.0 + i, d) for i, d in enumerate(thicknesses)])
    if step is not None:
        stack.plot_step = step
    return stack


def test_positions_start_at_minus_the_first_thickness():
    data = stack_of([1.0, 0.5, 1.0], 0.25).index()
    assert data.x == [-1.0 + 0.25 * i for i in range(10)]
    assert data.n == [1.0] * 4 + [2.0] * 2 + [3.0] * 4
    default = stack_of([1.0, 0.5, 1.0], None).index()
    assert default.x[0] == -1.0
    assert default.x[-1] == pytest.approx(1.499, abs=1e-12)


def test_an_empty_grid_gives_empty_lists():
    for step in (-5.0, float("inf")):
        data = stack_of([1.0], step).index()
        assert data.x == [] and data.n == []


@pytest.mark.parametrize(
    "thicknesses, step",
    [
        ([], None),
        ([1.0], 0.0),
        ([1.0], 1e-10),  # more samples than a 32-bit count can hold
    ],
)
def test_unusable_grids_fail_internally(thicknesses, step):
    with pytest.raises(BaseException) as caught:  # noqa: B017
        stack_of(thicknesses, step).index()
    assert type(caught.value) is internal_error_class()


def test_every_read_builds_a_new_list():
    data = stack_of([1.0, 0.5, 1.0], 0.25).index()
    assert type(data) is IndexData
    first = data.x
    assert first is not data.x and first == data.x
    first.append(99.0)
    data.n.clear()
    assert len(data.x) == 10 and len(data.n) == 10


def test_results_are_read_only_and_independent_of_the_stack():
    stack = stack_of([1.0, 0.5, 1.0], 0.25)
    data = stack.index()
    with pytest.raises(AttributeError):
        data.x = []
    with pytest.raises(AttributeError):
        del data.n
    stack.plot_step = 0.5
    assert len(data.x) == 10
    assert [name for name in vars(IndexData) if not name.startswith("_")] == ["x", "n"]


def test_binding_errors():
    stack = stack_of([1.0], 0.5)
    with pytest.raises(TypeError):
        stack.index(1)


@cpython_only
def test_signature():
    assert MultiLayer.index.__text_signature__ == "($self)"


@not_under_address_sanitizer
def test_a_grid_too_large_for_memory_is_a_memory_error():
    # run in a child whose address space is capped, so the refusal is certain
    code = """
import resource
resource.setrlimit(resource.RLIMIT_AS, (3 * 2**30, 3 * 2**30))
from ondulo import Layer, MultiLayer
stack = MultiLayer([Layer(1.0, 1.0)])
stack.plot_step = 1.0 / 2e9
try:
    stack.index()
except MemoryError:
    print("MemoryError")
stack.plot_step = 0.5
print(len(stack.index().x))
"""
    result = subprocess.run([sys.executable, "-c", code], capture_output=True, text=True, timeout=120)
    assert result.returncode == 0, result.stderr
    assert result.stdout.split() == ["MemoryError", "2"]
