"""Property-based tests of the whole surface: every entry point fed with
generated stacks and argument objects of every kind.

Every call returns a valid result or raises one of the module's documented
exceptions (or, unchanged, the exception that the caller's own code raised),
nothing crashes, and after any call that fails the objects involved give the
same results as before. For finite guided stacks the physics holds: the
effective indices descend within the index range, the lists of a result have
one length, and a field carries unit power.

The default run is a few hundred examples per property, on inputs whose
search and grid stay small. ONDULO_FUZZ=long runs ONDULO_FUZZ_EXAMPLES
(default 5000) random examples per property with much larger searches and
grids, ONDULO_FUZZ=short a tenth of the default (fuzz_budget.py).
"""
import cmath
import decimal
import math
import platform
import re
import struct

import pytest

from conftest import internal_error_class
from fuzz_budget import LONG, examples
from ondulo import BackEnd, FieldData, IndexData, Layer, MultiLayer, Polarization

hypothesis = pytest.importorskip("hypothesis")
from hypothesis import HealthCheck, assume, event, given, note, settings  # noqa: E402
from hypothesis import strategies as st  # noqa: E402

FUZZ = settings(
    max_examples=examples(300), derandomize=not LONG, database=None, deadline=None,
    suppress_health_check=[HealthCheck.too_slow, HealthCheck.filter_too_much],
)
# the guided stacks' searches cost the most: half as many by default
FUZZ_GUIDED = settings(FUZZ, max_examples=examples(150))

# Under PyPy, whose first calls run in its interpreter before the JIT warms
# up, some of these take 15 to 35 s.
def slow_under_pypy(test):
    return pytest.mark.slow(test) if platform.python_implementation() == "PyPy" else test

# What one call may cost. The search's first level scans
# (n_max - n_min) * omega / 0.01 samples; the grid has extent / plot_step.
SEARCH_SAMPLES = 50_000 if LONG else 1500
GRID_SAMPLES = 100_000 if LONG else 4000
# Inner layers that damp a wave by more than e^16 can make the characteristic
# function's peaks so sharp that rounding splits each into several peaks at
# every refinement level, and the search then grows geometrically
# (bench/bench_search.py measures it). The fuzzing leaves such stacks out.
DAMPING_EXPONENT = 16.0

TE, TM = Polarization.TE, Polarization.TM
Z0 = 376.73031346177066
InternalError = internal_error_class()
MODE_MESSAGE = re.compile(r"Mode (\d+) not found\. Only (\d+) modes \(0->(\d+)\) available\.")
BORROWED = {"Already borrowed", "Already mutably borrowed"}
FAILS = object()  # a conversion that fails


class HookFailure(Exception):
    """Raised by the generated objects' own methods; it must pass unchanged."""


# ---- what the module computes, modelled in Python floats -----------------------


def number_text(x):
    """The text of a number in Layer's form: the shortest digits that convert
    back (those of Python's repr), written positionally."""
    if x != x:
        return "NaN"
    sign = "-" if math.copysign(1.0, x) < 0 else ""
    x = abs(x)
    if x == math.inf:
        return sign + "inf"
    if x == 0:
        return sign + "0"
    _, digit_tuple, exponent = decimal.Decimal(repr(x)).as_tuple()
    digits = "".join(map(str, digit_tuple)).rstrip("0")
    point = len(digit_tuple) + exponent  # digits before the decimal point
    if point <= 0:
        return sign + "0." + "0" * -point + digits
    if point < len(digits):
        return sign + digits[:point] + "." + digits[point:]
    return sign + digits + "0" * (point - len(digits))


def divide(a, b):
    """a / b in IEEE arithmetic, where Python refuses a zero divisor."""
    if b != 0:
        return a / b
    if a == 0 or a != a:
        return math.nan
    return math.copysign(math.inf, a) * math.copysign(1.0, b)


def sample_count(extent, step):
    """ceil(extent / step) as the module counts samples; None where it fails."""
    q = divide(extent, step)
    if math.isnan(q) or math.isinf(q):
        return None
    q = math.ceil(q)
    return q if -1 < q < 2**32 else None


def grid_samples(layers, step):
    if not layers:
        return None
    d0 = layers[0][1]
    total = 0.0
    for _, d in layers:
        total = total + d
    return sample_count((total - d0) + d0, step)


def first_level_samples(layers, omega):
    if not layers:
        return None
    lowest = highest = layers[0][0]
    for n, _ in layers:
        lowest = n if n < lowest else lowest
        highest = n if n > highest else highest
    lo = lowest * omega + 1e-9
    hi = highest * omega - 1e-9
    if math.isfinite(lo) and math.isfinite(hi) and hi <= lo:
        return 0
    return sample_count(hi - lo, 0.01)


def damping_exponent(layers, omega):
    """How far the inner layers can damp a wave at most: the sum of kappa*|d|
    at the top of the search range."""
    top = max((n for n, _ in layers if n == n), default=0.0) * omega
    total = 0.0
    for n, d in layers[1:-1]:
        k = n * omega
        if abs(k) < abs(top):
            total += abs(d) * math.sqrt(top * top - k * k)
    return total


def search_is_affordable(layers, omega):
    samples = first_level_samples(layers, omega)
    if samples is None:
        return True  # fails before it scans
    damping = damping_exponent(layers, omega)
    return samples <= SEARCH_SAMPLES and (damping <= DAMPING_EXPONENT or not math.isfinite(damping))


def grid_is_affordable(layers, step):
    samples = grid_samples(layers, step)
    return samples is None or samples <= GRID_SAMPLES


def packed(values):
    """Bit patterns, so that NaN equals NaN and -0.0 differs from 0.0."""
    flat = []
    for value in values:
        if isinstance(value, complex):
            flat += [value.real, value.imag]
        else:
            flat.append(value)
    return struct.pack(f"{len(flat)}d", *flat)


def outcome(call):
    try:
        result = call()
    except BaseException as error:  # noqa: B036 - InternalError derives from BaseException
        return ("raised", type(error), str(error))
    if isinstance(result, IndexData):
        return ("IndexData", packed(result.x), packed(result.n))
    if isinstance(result, FieldData):
        return ("FieldData",) + tuple(packed(getattr(result, name)) for name in FIELD_LISTS)
    return ("value", packed([result]) if isinstance(result, float) else result)


FIELD_LISTS = ["x", "Ex", "Ey", "Ez", "Hx", "Hy", "Hz"]


# ---- generated arguments ----------------------------------------------------------


class Arg:
    """A generated argument: how to make it for a stack, and what the real-number
    and the index conversions make of it (a value, or FAILS with the class of
    the exception they raise)."""

    def __init__(self, label, make, real, index, real_error=TypeError, index_error=TypeError,
                 touches_stack=False, absent=False):
        self.label, self.make, self.absent = label, make, absent
        self.real, self.index = real, index
        self.real_error, self.index_error = real_error, index_error
        self.touches_stack = touches_stack

    def __repr__(self):
        return self.label


def plain(value, label=None):
    label = label or repr(value)
    if isinstance(value, float):
        return Arg(label, lambda stack: value, value, FAILS)
    if isinstance(value, int):
        try:
            real = float(value)
        except OverflowError:
            return Arg(label, lambda stack: value, FAILS, value, real_error=OverflowError)
        return Arg(label, lambda stack: value, real, value)
    return Arg(label, lambda stack: value, FAILS, FAILS, absent=value is None)


class IndexOnly:
    def __init__(self, value):
        self.value = value

    def __index__(self):
        return self.value


class FloatLike:
    def __init__(self, value):
        self.value = value

    def __float__(self):
        return self.value


class FloatAndIndex(FloatLike):
    def __init__(self, value, integer):
        super().__init__(value)
        self.integer = integer

    def __index__(self):
        return self.integer


class FloatSubclass(float):
    def __float__(self):
        return 9.0


class IntSubclass(int):
    def __float__(self):
        return 9.0


class Raises:
    def __float__(self):
        raise HookFailure("__float__")

    def __index__(self):
        raise HookFailure("__index__")


class ReturnsWrongTypes:
    def __float__(self):
        return "1.5"

    def __index__(self):
        return 1.5


class SetsStep:
    """Converts after setting the stack's plot_step: refused while the stack is read."""

    def __init__(self, stack, value, catch):
        self.stack, self.value, self.catch = stack, value, catch

    def __float__(self):
        try:
            self.stack.plot_step = 0.125
        except RuntimeError:
            if not self.catch:
                raise
        return self.value

    __index__ = None


class ReadsStack:
    """Converts after reading the stack, which a conversion may do."""

    def __init__(self, stack, value):
        self.stack, self.value = stack, value

    def __float__(self):
        self.stack.plot_step
        return self.value

    def __index__(self):
        self.stack.plot_step
        return int(self.value) if math.isfinite(self.value) else 0


def index_arg(value):
    try:
        real = float(value)
    except OverflowError:
        return Arg(f"IndexOnly({value})", lambda stack: IndexOnly(value), FAILS, value,
                   real_error=OverflowError)
    return Arg(f"IndexOnly({value})", lambda stack: IndexOnly(value), real, value)


def hook_args(x):
    """Objects whose own methods run during the conversion, around a value x."""
    return [
        Arg(f"FloatLike({x!r})", lambda stack: FloatLike(x), x, FAILS),
        Arg(f"FloatAndIndex({x!r}, 1)", lambda stack: FloatAndIndex(x, 1), x, 1),
        Arg(f"FloatSubclass({x!r})", lambda stack: FloatSubclass(x), x, FAILS),
        Arg("IntSubclass(1)", lambda stack: IntSubclass(1), 9.0, 1),
        Arg("Raises()", lambda stack: Raises(), FAILS, FAILS, HookFailure, HookFailure),
        Arg("ReturnsWrongTypes()", lambda stack: ReturnsWrongTypes(), FAILS, FAILS),
        Arg(f"SetsStep({x!r})", lambda stack: SetsStep(stack, x, False), x, FAILS, touches_stack=True),
        Arg(f"SetsStep({x!r}, caught)", lambda stack: SetsStep(stack, x, True), x, FAILS),
        Arg(f"ReadsStack({x!r})", lambda stack: ReadsStack(stack, x), x,
            int(x) if math.isfinite(x) else 0),
    ]


SPECIAL_FLOATS = [0.0, -0.0, math.nan, math.inf, -math.inf, 1e308, -1e308, 5e-324, 1e-300,
                  1.0, -1.0, 2.0**52, 1.7976931348623157e308]
any_float = st.one_of(st.floats(), st.sampled_from(SPECIAL_FLOATS), st.floats(-10, 10))
moderate_float = st.floats(0.05, 20.0)
OTHER_OBJECTS = [None, "1.5", b"1", 1j, [], (), {}, set(), object(), Layer(1.5, 1.0),
                 TE, TM, BackEnd.Transfer, MultiLayer([])]
numbers = st.one_of(st.integers(-3, 5), st.sampled_from([2**31, 2**32 - 1, 2**32, 2**63, 2**64, 2**1100,
                                                          -(2**1100)]))
integers = st.one_of(numbers, st.booleans())


@st.composite
def any_arg(draw, value=any_float):
    x = draw(value)
    return draw(st.one_of(
        st.just(plain(x)),
        integers.map(plain),
        numbers.map(index_arg),
        st.sampled_from(hook_args(x)),
        st.sampled_from(OTHER_OBJECTS).map(plain),
    ))


polarization_arg = st.one_of(
    st.sampled_from([TE, TM, None]),
    st.sampled_from([BackEnd.Transfer, 0, 1, "TE", 1.0, FloatLike(0.0), IndexOnly(0)]),
)


# ---- the outcome of a call ---------------------------------------------------------


def check_mode_message(error, mode=None):
    match = MODE_MESSAGE.fullmatch(str(error))
    assert match, str(error)
    requested, count, last = (int(group) for group in match.groups())
    assert last == (count - 1) % 2**32
    assert requested >= count
    if mode is not None:
        assert requested == mode


def check_documented(error, names=()):
    """Fails unless the exception is one the module documents, or the caller's own."""
    if isinstance(error, HookFailure):
        return
    kind = type(error)
    if kind is TypeError:
        text = str(error)
        if text.startswith("argument '"):
            assert text.split("'")[1] in names, text
            assert type(error.__cause__) is TypeError
        return
    if kind in (OverflowError, MemoryError, InternalError):
        return
    if kind is RuntimeError:
        assert str(error) in BORROWED
        return
    if kind is Exception:
        check_mode_message(error)
        return
    raise AssertionError(f"undocumented {kind.__name__}: {error}") from error


# ---- Layer ----------------------------------------------------------------------


@slow_under_pypy
@FUZZ
@given(n=any_arg(), d=any_arg(), keywords=st.booleans())
def test_a_layer_holds_the_converted_numbers_or_names_the_failing_argument(n, d, keywords):
    scratch = MultiLayer([])
    arguments = [n.make(scratch), d.make(scratch)]
    note(f"Layer({n}, {d})")
    try:
        layer = Layer(n=arguments[0], d=arguments[1]) if keywords else Layer(*arguments)
    except BaseException as error:  # noqa: B036
        check_documented(error, ("n", "d"))
        failing = n if n.real is FAILS else d
        assert failing.real is FAILS, "both arguments convert"
        if failing.real_error is TypeError:
            assert type(error) is TypeError
            name = "n" if failing is n else "d"
            assert str(error).startswith(f"argument '{name}': ")
        else:
            assert type(error) is failing.real_error
        return
    assert n.real is not FAILS and d.real is not FAILS
    text = f"Layer(n={number_text(n.real)}, d={number_text(d.real)})"
    assert str(layer) == repr(layer) == text


# ---- MultiLayer -----------------------------------------------------------------


class Claims:
    """A sequence with item access, a claimed length and a failure of its own."""

    def __init__(self, items, length, fail_at):
        self.items, self.length, self.fail_at = items, length, fail_at

    def __len__(self):
        if self.length is None:
            raise HookFailure("__len__")
        return self.length

    def __getitem__(self, index):
        if index == self.fail_at:
            raise HookFailure("__getitem__")
        return self.items[index]


LAYERS = [Layer(1.0, 1.0), Layer(1.5, 0.5), Layer(2.0, 0.25)]
layer_items = st.lists(st.one_of(st.sampled_from(LAYERS), st.sampled_from([1, None, "x", TE])), max_size=6)


@st.composite
def layer_sequences(draw):
    items = draw(layer_items)
    kind = draw(st.sampled_from(["list", "tuple", "claims", "iterator", "dict", "str", "bytes", "range"]))
    if kind == "claims":
        length = draw(st.one_of(st.none(), st.integers(0, 2**62)))
        fail_at = draw(st.one_of(st.none(), st.integers(0, 6)))
        return kind, items, Claims(items, length, fail_at), fail_at
    made = {"list": list, "tuple": tuple, "iterator": iter, "dict": lambda i: dict(enumerate(i)),
            "str": lambda i: "ab", "bytes": lambda i: b"ab", "range": lambda i: range(3)}[kind](items)
    return kind, items, made, None


@FUZZ
@given(sequence=layer_sequences())
def test_a_stack_copies_the_layers_of_any_sequence_or_refuses_it(sequence):
    kind, items, layers, fail_at = sequence
    before = [str(layer) for layer in LAYERS]
    reached = items if fail_at is None else items[:fail_at]
    fails_itself = fail_at is not None and fail_at <= len(items) and kind == "claims"
    try:
        stack = MultiLayer(layers)
    except BaseException as error:  # noqa: B036
        check_documented(error, ("layers",))
        assert isinstance(error, (TypeError, HookFailure))
        assert kind in ("iterator", "dict", "str", "bytes", "range") or fails_itself or not all(
            isinstance(item, Layer) for item in reached)
    else:
        assert kind in ("list", "tuple", "claims") and not fails_itself
        assert all(isinstance(item, Layer) for item in reached)
        copied = reached if kind == "claims" else items
        stack.plot_step = 0.25
        if copied:
            expected = MultiLayer(list(copied))
            expected.plot_step = 0.25
            assert outcome(stack.index) == outcome(expected.index)
    assert [str(layer) for layer in LAYERS] == before


# ---- the stack's methods and property --------------------------------------------


layer_values = st.tuples(st.one_of(any_float, st.floats(1.0, 4.0)), st.one_of(any_float, st.floats(0.0, 2.0)))
any_stack = st.lists(layer_values, min_size=0, max_size=60)


def observe(stack, layers):
    """Everything a stack shows: its step and, when affordable, its profile."""
    step = stack.plot_step
    profile = outcome(stack.index) if grid_is_affordable(layers, step) else None
    return packed([step]), profile


def build(layers, step):
    stack = MultiLayer([Layer(n, d) for n, d in layers])
    stack.plot_step = step
    return stack


def expected_failure(omega, polarization, mode):
    """The exception that the first failing conversion raises, with its
    parameter's name, or None when every conversion succeeds."""
    if omega.touches_stack:
        return RuntimeError, "omega"
    if omega.real is FAILS:
        return omega.real_error, "omega"
    if not (polarization is None or polarization is TE or polarization is TM):
        return TypeError, "polarization"
    if mode is None or mode.absent:
        return None
    if mode.index is FAILS:
        return mode.index_error, "mode"
    if not 0 <= mode.index < 2**32:
        return OverflowError, "mode"
    return None


@st.composite
def method_inputs(draw):
    """A stack, its plot_step and the arguments: either anything at all, or a
    guided stack with, now and then, the omega and plot_step that suit it."""
    any_omega = any_arg(st.one_of(any_float, moderate_float))
    if draw(st.booleans()):
        layers, omega, step = draw(guided_stacks())
        omega = draw(st.one_of(st.just(plain(omega)), any_omega))
        step = draw(st.one_of(st.just(step), any_float))
    else:
        layers = draw(any_stack)
        omega = draw(st.one_of(any_omega, moderate_float.map(plain)))
        step = draw(st.one_of(any_float, st.floats(0.001, 1.0)))
    polarization = draw(st.one_of(polarization_arg, st.sampled_from([TE, TM, None])))
    mode = draw(st.one_of(st.none(), st.integers(0, 3).map(plain), any_arg(st.floats(-2, 4))))
    return layers, step, omega, polarization, mode


@slow_under_pypy
@FUZZ
@given(
    inputs=method_inputs(),
    method=st.sampled_from(["neff", "field", "index"]),
    form=st.sampled_from(["positional", "keywords", "mixed", "surplus"]),
)
def test_a_method_returns_a_valid_result_or_a_documented_failure_and_changes_nothing(inputs, method, form):
    layers, step, omega, polarization, mode = inputs
    stack = build(layers, step)
    before = observe(stack, layers)
    note(f"{method}({omega}, {polarization!r}, {mode}) as {form}")
    if method == "index":
        call = (lambda: stack.index(1)) if form == "surplus" else stack.index
        failure = (TypeError, None) if form == "surplus" else None
        affordable = grid_is_affordable(layers, step)
    else:
        args = [omega.make(stack), polarization, None if mode is None else mode.make(stack)]
        params = ("omega", "polarization", "mode")
        if form == "positional":
            call = lambda: getattr(stack, method)(*args)  # noqa: E731
        elif form == "keywords":
            call = lambda: getattr(stack, method)(**dict(zip(params, args)))  # noqa: E731
        elif form == "mixed":
            call = lambda: getattr(stack, method)(args[0], mode=args[2], polarization=args[1])  # noqa: E731
        else:
            call = lambda: getattr(stack, method)(*args, None)  # noqa: E731
        failure = (TypeError, None) if form == "surplus" else expected_failure(omega, polarization, mode)
        affordable = failure is not None or search_is_affordable(layers, omega.real) and (
            method == "neff" or grid_is_affordable(layers, step))
    assume(affordable)
    try:
        result = call()
    except BaseException as error:  # noqa: B036
        event(f"{method}: {type(error).__name__}")
        check_documented(error, ("omega", "polarization", "mode"))
        if failure is None:
            assert type(error) in (Exception, InternalError, MemoryError), error
            if type(error) is Exception:
                check_mode_message(error, 0 if mode is None or mode.absent else mode.index)
        else:
            kind, name = failure
            assert type(error) is kind, (error, failure)
            if kind is TypeError and name is not None:
                assert str(error).startswith(f"argument '{name}': ")
    else:
        event(f"{method}: result")
        assert failure is None
        check_result(method, result, layers, step)
    assert observe(stack, layers) == before
    stack.plot_step = step  # the call released its access
    assert observe(stack, layers) == before


def check_result(method, result, layers, step):
    if method == "neff":
        assert type(result) is float
        return
    samples = grid_samples(layers, step)
    expected_x = [-layers[0][1] + step * i for i in range(samples)]
    if method == "index":
        assert type(result) is IndexData
        assert packed(result.x) == packed(expected_x)
        indices = {packed([n]) for n, _ in layers}
        assert all(packed([n]) in indices for n in result.n)
        assert len(result.n) == samples
        return
    assert type(result) is FieldData
    assert packed(result.x) == packed(expected_x)
    for name in FIELD_LISTS[1:]:
        values = getattr(result, name)
        assert len(values) == samples and all(type(value) is complex for value in values)


@FUZZ
@given(layers=st.lists(layer_values, min_size=1, max_size=5), value=any_arg())
def test_plot_step_holds_the_converted_value_or_stays(layers, value):
    stack = build(layers, 0.5)
    note(f"plot_step = {value}")
    before = packed([stack.plot_step])
    try:
        stack.plot_step = value.make(stack)
    except BaseException as error:  # noqa: B036
        check_documented(error, ("plot_step",))
        assert value.real is FAILS
        assert type(error) is value.real_error
        assert packed([stack.plot_step]) == before
    else:
        assert value.real is not FAILS
        assert packed([stack.plot_step]) == packed([value.real])


# ---- enumerations and receivers ----------------------------------------------------


@FUZZ
@given(member=st.sampled_from([TE, TM, BackEnd.Scattering, BackEnd.Transfer]), other=any_arg())
def test_a_member_compares_by_its_integer_value_and_never_raises_on_equality(member, other):
    obj = other.make(MultiLayer([]))
    value = int(member)
    if isinstance(obj, (Polarization, BackEnd)):
        expected = type(obj) is type(member) and int(obj) == value
    elif other.index is not FAILS and not other.touches_stack:
        expected = -(2**31) <= other.index < 2**31 and other.index == value
    else:
        expected = obj is member
    assert (member == obj) is expected
    assert (member != obj) is (not expected)
    with pytest.raises(TypeError):
        member < obj  # noqa: B015


SLAB = MultiLayer([Layer(1.0, 1.0), Layer(1.5, 2.0), Layer(1.0, 1.0)])
SLAB.plot_step = 0.2
RECEIVERS = [Layer(1.5, 1.0), SLAB, SLAB.index(), SLAB.field(2.0), TE, BackEnd.Transfer,
             None, 1.5, "x", object()]
UNBOUND = {
    "MultiLayer.neff": (MultiLayer, lambda r: MultiLayer.neff(r, 1.0)),
    "MultiLayer.field": (MultiLayer, lambda r: MultiLayer.field(r, 1.0, None, 7)),
    "MultiLayer.index": (MultiLayer, lambda r: MultiLayer.index(r)),
    "plot_step get": (MultiLayer, lambda r: MultiLayer.plot_step.__get__(r)),
    "plot_step set": (MultiLayer, lambda r: MultiLayer.plot_step.__set__(r, 0.5)),
    "IndexData.x": (IndexData, lambda r: IndexData.x.__get__(r)),
    "FieldData.Hy": (FieldData, lambda r: FieldData.Hy.__get__(r)),
    "Layer.__str__": (Layer, lambda r: Layer.__str__(r)),
    "Polarization.__repr__": (Polarization, lambda r: Polarization.__repr__(r)),
    "Polarization.__int__": (Polarization, lambda r: Polarization.__int__(r)),
    "BackEnd.__eq__": (BackEnd, lambda r: BackEnd.__eq__(r, 1)),
}


@FUZZ
@given(entry=st.sampled_from(sorted(UNBOUND)), receiver=st.sampled_from(RECEIVERS))
def test_an_entry_point_called_on_a_foreign_receiver_refuses_it(entry, receiver):
    cls, call = UNBOUND[entry]
    try:
        result = call(receiver)
    except BaseException as error:  # noqa: B036
        if isinstance(receiver, cls):
            assert type(error) in (Exception, InternalError), error  # no mode 7, for instance
        else:
            assert type(error) is TypeError, error
    else:
        # PyPy lets a comparison answer NotImplemented instead of refusing
        assert isinstance(receiver, cls) or result is NotImplemented


# ---- guided stacks -----------------------------------------------------------------


@st.composite
def guided_stacks(draw):
    """Finite stacks between two claddings, with at least one layer of a higher
    index, whose search and grid stay affordable: omega is lowered to fit."""
    cladding = [draw(st.floats(1.0, 2.0)), draw(st.floats(1.0, 2.0))]
    top = max(cladding)
    count = draw(st.integers(1, 58))
    indices = st.floats(1.0, top + 2.0)
    inner = draw(st.lists(st.tuples(indices, st.floats(0.01, 2.0)), min_size=count, max_size=count))
    if all(n <= top for n, _ in inner):
        core = draw(st.integers(0, count - 1))
        inner[core] = (top + draw(st.floats(0.05, 2.0)), inner[core][1])
    layers = [(cladding[0], draw(st.floats(0.1, 2.0)))] + inner + [(cladding[1], draw(st.floats(0.1, 2.0)))]
    omega = draw(st.floats(0.2, 10.0))
    span = max(n for n, _ in layers) - min(n for n, _ in layers)
    omega = min(omega, 0.999 * SEARCH_SAMPLES * 0.01 / span,
                0.999 * DAMPING_EXPONENT / max(damping_exponent(layers, 1.0), 1e-9))
    assume(search_is_affordable(layers, omega))
    extent = sum(d for _, d in layers)
    step = draw(st.floats(extent / GRID_SAMPLES * 1.01, extent / 4))
    return layers, omega, step


def mode_count(stack, omega, polarization):
    try:
        stack.neff(omega, polarization, 2**32 - 1)
    except Exception as error:  # noqa: BLE001 - no such mode
        check_mode_message(error, 2**32 - 1)
        return int(MODE_MESSAGE.fullmatch(str(error)).group(2))
    raise AssertionError("a mode 4294967295")


def power(fields):
    flow = [ex * hy.conjugate() - ey * hx.conjugate()
            for ex, ey, hx, hy in zip(fields.Ex, fields.Ey, fields.Hx, fields.Hy)]
    total = complex(math.fsum(f.real for f in flow), math.fsum(f.imag for f in flow))
    return (total - (flow[0] + flow[-1]) * 0.5) * (fields.x[1] - fields.x[0])


@FUZZ_GUIDED
@given(guided=guided_stacks(), polarization=st.sampled_from([TE, TM]), pick=st.integers(0, 2**16))
def test_guided_modes_descend_within_the_index_range_and_carry_unit_power(guided, polarization, pick):
    layers, omega, step = guided
    stack = build(layers, step)
    note(f"omega {omega!r}")
    count = mode_count(stack, omega, polarization)
    event(f"modes: {min(count, 10)}{'+' if count >= 10 else ''}")
    if count == 0:
        return
    picked = sorted({0, min(1, count - 1), pick % count, count - 1})
    modes = [stack.neff(omega, polarization, k) for k in picked]
    indices = [n for n, _ in layers]
    # each window of the search lies inside the range it refines
    assert all(min(indices) <= neff <= max(indices) for neff in modes), modes
    assert modes == sorted(modes, reverse=True)
    mode = pick % count
    n_eff = modes[picked.index(mode)]
    fields = stack.field(omega, polarization, mode)
    x = stack.index().x
    assert fields.x == x
    lists = {name: getattr(fields, name) for name in FIELD_LISTS[1:]}  # each read builds a list
    assert all(len(values) == len(x) for values in lists.values())
    vanishing = ["Ex", "Ez", "Hy"] if polarization == TE else ["Ey", "Hx", "Hz"]
    assert all(value == 0 for name in vanishing for value in lists[name])
    if all(cmath.isfinite(value) for values in lists.values() for value in values):
        assert abs(power(fields) - 1) < 1e-9
        if polarization == TE:
            # Hx = -n_eff Ey / Z0, with the n_eff that neff() returns
            ey, hx = lists["Ey"], lists["Hx"]
            peak = max(range(len(x)), key=lambda i: abs(ey[i]))
            assert abs(hx[peak] + n_eff * ey[peak] / Z0) <= 1e-9 * abs(hx[peak])
