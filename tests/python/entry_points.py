"""Every entry point of ondulo and of ondulo_tools' native part, each working path and each way of failing, as
calls without arguments: for tests that repeat them many times (leaks, memory).

CALLS lists (name, call, outcome): `outcome` is None when the call returns,
else the class of the exception it raises. `run(call, outcome)` makes one
call and checks its outcome, so that a loop cannot pass by taking another path.
"""
import pickle

from ondulo import BackEnd, FieldData, IndexData, Layer, MultiLayer, Polarization
from ondulo_tools import _native

TE, TM = Polarization.TE, Polarization.TM
OMEGA = 2.0
CORE = Layer(1.5, 2.0)
# a slab with two TE and two TM modes, a short search and a 20-sample grid
STACK = MultiLayer([Layer(1.0, 1.0), CORE, Layer(1.0, 1.0)])
STACK.plot_step = 0.2
INDEX = STACK.index()
FIELD = STACK.field(OMEGA)
EMPTY = MultiLayer([])
PAIRS = [(1.0, 1.0), (1.5, 2.0), [1.0, 1.0]]  # the same slab for the companion
FINE = MultiLayer([Layer(1.0, 1.0), CORE, Layer(1.0, 1.0)])  # its grid has one sample
FINE.plot_step = 10.0
ZERO_STEP = MultiLayer([CORE])
ZERO_STEP.plot_step = 0.0


def internal_error():
    try:
        EMPTY.index()
    except BaseException as error:  # noqa: B036 - InternalError derives from BaseException
        return type(error)


InternalError = internal_error()


class FloatLike:
    def __float__(self):
        return 2.0


class IndexLike:
    def __index__(self):
        return 1


class Raising:
    """Fails every conversion with its own exception, which passes unchanged."""

    class Failure(Exception):
        pass

    def __float__(self):
        raise Raising.Failure("no float")

    def __index__(self):
        raise Raising.Failure("no index")


class SetsStep:
    """Converts to a float after trying to change STACK, which is being read."""

    def __float__(self):
        STACK.plot_step = 0.5
        return OMEGA


class Sequence:
    def __len__(self):
        return 2

    def __getitem__(self, index):
        if index < 2:
            return CORE
        raise IndexError(index)


class BrokenSequence(Sequence):
    def __getitem__(self, index):
        raise KeyError(index)


def set_step():
    STACK.plot_step = 0.2


def set_step_to(value):
    def assign():
        STACK.plot_step = value

    return assign


def delete_step():
    del STACK.plot_step


def assign_result_attribute():
    INDEX.x = []


def subclass_layer():
    type("Sub", (Layer,), {})


CALLS = [
    # constructors
    ("Layer(n, d)", lambda: Layer(1.5, 0.2), None),
    ("Layer(n=, d=)", lambda: Layer(n=1, d=FloatLike()), None),
    ("MultiLayer(list)", lambda: MultiLayer([CORE, CORE, CORE]), None),
    ("MultiLayer(tuple)", lambda: MultiLayer((CORE,)), None),
    ("MultiLayer(sequence)", lambda: MultiLayer(Sequence()), None),
    # methods
    ("neff", lambda: STACK.neff(OMEGA), None),
    ("neff TM mode 1", lambda: STACK.neff(FloatLike(), TM, IndexLike()), None),
    ("index", STACK.index, None),
    ("field", lambda: STACK.field(OMEGA), None),
    ("field TM keywords", lambda: STACK.field(omega=OMEGA, polarization=TM, mode=1), None),
    # attributes
    ("plot_step get", lambda: STACK.plot_step, None),
    ("plot_step set", set_step, None),
    ("IndexData.x", lambda: INDEX.x, None),
    ("IndexData.n", lambda: INDEX.n, None),
    ("FieldData.x", lambda: FIELD.x, None),
    ("FieldData.Ex", lambda: FIELD.Ex, None),
    ("FieldData.Ey", lambda: FIELD.Ey, None),
    ("FieldData.Ez", lambda: FIELD.Ez, None),
    ("FieldData.Hx", lambda: FIELD.Hx, None),
    ("FieldData.Hy", lambda: FIELD.Hy, None),
    ("FieldData.Hz", lambda: FIELD.Hz, None),
    # slots
    ("str(Layer)", lambda: str(CORE), None),
    ("repr(Layer)", lambda: repr(CORE), None),
    ("repr(Polarization)", lambda: repr(TM), None),
    ("int(BackEnd)", lambda: int(BackEnd.Transfer), None),
    ("member == int", lambda: TE == 0, None),
    ("int == member", lambda: 1 == TM, None),
    ("member != member", lambda: TE != TM, None),
    ("member == str", lambda: TE == "TE", None),
    ("member == huge int", lambda: TE == 2**70, None),
    ("member < member", lambda: TE < TM, TypeError),
    # binding errors
    ("Layer()", lambda: Layer(), TypeError),
    ("Layer(1, 2, 3)", lambda: Layer(1, 2, 3), TypeError),
    ("Layer(1, 2, n=3)", lambda: Layer(1, 2, n=3), TypeError),
    ("Layer(x=)", lambda: Layer(1, 2, x=3), TypeError),
    ("Layer(surrogate=)", lambda: Layer(1, 2, **{"\ud800": 3}), TypeError),
    ("neff()", lambda: STACK.neff(), TypeError),
    ("neff(4 arguments)", lambda: STACK.neff(1, None, None, None), TypeError),
    ("index(1)", lambda: STACK.index(1), TypeError),
    ("MultiLayer.__new__(Layer)", lambda: MultiLayer.__new__(Layer, []), TypeError),
    ("IndexData()", lambda: IndexData(), TypeError),
    ("FieldData()", lambda: FieldData(), TypeError),
    ("Polarization()", lambda: Polarization(), TypeError),
    ("subclass", subclass_layer, TypeError),
    # conversion errors
    ("Layer(str)", lambda: Layer("a", 1), TypeError),
    ("Layer(complex)", lambda: Layer(1, 1j), TypeError),
    ("Layer(raising __float__)", lambda: Layer(Raising(), 1), Raising.Failure),
    ("neff(omega=str)", lambda: STACK.neff("x"), TypeError),
    ("neff(polarization=int)", lambda: STACK.neff(OMEGA, 0), TypeError),
    ("neff(mode=-1)", lambda: STACK.neff(OMEGA, None, -1), OverflowError),
    ("neff(mode=2**40)", lambda: STACK.neff(OMEGA, None, 2**40), OverflowError),
    ("neff(mode=1.0)", lambda: STACK.neff(OMEGA, None, 1.0), TypeError),
    ("field(mode raising __index__)", lambda: STACK.field(OMEGA, None, Raising()), Raising.Failure),
    ("MultiLayer(int)", lambda: MultiLayer(5), TypeError),
    ("MultiLayer(str)", lambda: MultiLayer("ab"), TypeError),
    ("MultiLayer([Layer, int])", lambda: MultiLayer([CORE, 3]), TypeError),
    ("MultiLayer(dict)", lambda: MultiLayer({}), TypeError),
    ("MultiLayer(broken sequence)", lambda: MultiLayer(BrokenSequence()), KeyError),
    ("plot_step = str", set_step_to("x"), TypeError),
    ("del plot_step", delete_step, AttributeError),
    ("IndexData.x = []", assign_result_attribute, AttributeError),
    ("Layer.n", lambda: CORE.n, AttributeError),
    # the stack being read while a conversion tries to change it
    ("plot_step set during neff", lambda: STACK.neff(SetsStep()), RuntimeError),
    # failures of the computation
    ("neff(missing mode)", lambda: STACK.neff(OMEGA, None, 7), Exception),
    ("field(missing mode)", lambda: STACK.field(OMEGA, TM, 2), Exception),
    ("neff(empty stack)", lambda: EMPTY.neff(OMEGA), InternalError),
    ("index(empty stack)", EMPTY.index, InternalError),
    ("index(step 0)", ZERO_STEP.index, InternalError),
    ("field(one sample)", lambda: FINE.field(OMEGA), InternalError),
    ("pickle.dumps(Layer)", lambda: pickle.dumps(CORE), TypeError),
    # the companion's native functions
    ("guided_modes", lambda: _native.guided_modes(PAIRS, OMEGA), None),
    ("guided_modes TM max_modes", lambda: _native.guided_modes([CORE, CORE, (1.0, 1.0)], 2, TM, 10), None),
    ("search_modes", lambda: _native.search_modes(PAIRS, FloatLike(), TM), None),
    ("plain_layers", lambda: _native.plain_layers([CORE] + PAIRS), None),
    ("guided_modes(max_modes=1)", lambda: _native.guided_modes(PAIRS, OMEGA, None, 1), ValueError),
    ("guided_modes(one layer)", lambda: _native.guided_modes([CORE], OMEGA), ValueError),
    ("guided_modes(max_modes=-1)", lambda: _native.guided_modes(PAIRS, OMEGA, None, -1), OverflowError),
    ("search_modes(str pair)", lambda: _native.search_modes([CORE, ("a", 1.0)], OMEGA), TypeError),
    ("plain_layers(str)", lambda: _native.plain_layers("ab"), TypeError),
    ("plain_layers(broken sequence)", lambda: _native.plain_layers(BrokenSequence()), KeyError),
    ("search_modes(empty stack)", lambda: _native.search_modes([], OMEGA), InternalError),
]


def run(call, outcome):
    if outcome is None:
        call()
        return
    try:
        call()
    except outcome as error:
        if outcome is Exception and type(error) is not Exception:
            raise
    else:
        raise AssertionError(f"no {outcome.__name__}")
