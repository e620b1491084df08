"""After a call fails, every object involved gives the same results as before,
and its access is free again."""
import struct

import pytest

import entry_points as e

FAILING = [(name, call, outcome) for name, call, outcome in e.CALLS if outcome is not None]


def bits(values):
    flat = []
    for value in values:
        flat += [value.real, value.imag] if isinstance(value, complex) else [value]
    return struct.pack(f"{len(flat)}d", *flat)


def result(call):
    try:
        value = call()
    except BaseException as error:  # noqa: B036 - InternalError derives from BaseException
        return type(error), str(error)
    if isinstance(value, e.IndexData):
        return bits(value.x), bits(value.n)
    if isinstance(value, e.FieldData):
        return tuple(bits(getattr(value, name)) for name in ("x", "Ex", "Ey", "Ez", "Hx", "Hy", "Hz"))
    return bits([value]) if isinstance(value, float) else value


def everything():
    """What every object that the failing calls touch shows."""
    shown = [str(e.CORE), repr(e.TE), int(e.TM), result(lambda: e.INDEX), result(lambda: e.FIELD)]
    for stack in (e.STACK, e.EMPTY, e.FINE, e.ZERO_STEP):
        shown += [bits([stack.plot_step]), result(stack.index), result(lambda: stack.neff(e.OMEGA)),
                  result(lambda: stack.field(e.OMEGA, e.TM, 1))]
    return shown


@pytest.mark.parametrize("name, call, outcome", FAILING, ids=[name for name, _, _ in FAILING])
def test_a_failed_call_changes_nothing_and_frees_the_access(name, call, outcome):
    before = everything()
    e.run(call, outcome)
    assert everything() == before
    for stack in (e.STACK, e.EMPTY, e.FINE, e.ZERO_STEP):
        stack.plot_step = stack.plot_step  # a read left behind would refuse this
    assert everything() == before
