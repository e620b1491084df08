"""Property-based tests of ondulo_tools' stack functions: plain_layers,
complex_layers, Stack, guided_modes, find_modes, search_modes and audit, fed
with generated stacks (hostile values, wrong types, objects whose __float__
raises or drifts) and generated omega, wavelength, polarization and max_modes.

Every call returns a valid result or raises a documented exception (the
caller's own exception unchanged), with the argument's name where the
companion promises it; each argument is read once; results of physical
stacks obey the physics (the closed-form mode count of a slab, descending
effective indices between the outer light lines and the largest index) and
agree across functions bit for bit.
"""
import math
import pickle
import re
import struct

import pytest

hypothesis = pytest.importorskip("hypothesis")
from hypothesis import assume, event, given, note  # noqa: E402
from hypothesis import strategies as st  # noqa: E402

from ondulo import BackEnd, Layer, MultiLayer  # noqa: E402
from ondulo_tools import (InternalError, Stack, _native, audit, complex_layers,  # noqa: E402
                          find_modes, guided_modes, plain_layers, search_modes)
from tools_fuzz_inputs import (FAILS, FUZZ, FUZZ_GUIDED, TE, TM, Drifts, FloatLike,  # noqa: E402
                               HookFailure, IndexOnly, Raises, Refused, ReturnsWrongTypes,
                               hostile_float, hostile_stacks, inner_damping, physical, slab_mode_count,
                               slabs)

SLAB = ((1.444, 1.0), (2.0, 1.5), (1.0, 1.0))
MAX_MODES = 200  # a stack with more is refused before any work
TOO_MANY = re.compile(r"argument 'max_modes': the stack has (\d+) guided modes, more than "
                      r"max_modes=(\d+); pass max_modes=(\d+) or more to compute them all")


def bits(values):
    """The bit patterns of nested numbers: NaN equals NaN, -0.0 differs from 0.0."""
    flat = []

    def walk(value):
        if isinstance(value, (tuple, list)):
            for part in value:
                walk(part)
        elif isinstance(value, complex):
            walk((value.real, value.imag))
        else:
            flat.append(math.nan if value != value else value)  # every NaN alike

    walk(values)
    return struct.pack(f"{len(flat)}d", *flat)


def check_refusal(error, expected_class, argument):
    """The exception is the one expected; a TypeError of a conversion names the argument."""
    assert type(error) is expected_class, repr(error)
    if expected_class is TypeError:
        assert str(error).startswith(f"argument '{argument}': "), str(error)


# ---- conversions of a stack ----------------------------------------------------------


@FUZZ
@given(stack=hostile_stacks)
def test_a_stack_converts_each_item_once_or_names_the_argument(stack):
    note(repr(stack))
    for function, form in [(plain_layers, "real"), (Stack, "stack"), (complex_layers, "complex")]:
        expected = stack.expected(form)
        try:
            result = function(stack.make())
        except BaseException as error:  # noqa: B036 - InternalError derives from BaseException
            assert isinstance(expected, Refused), (function, error)
            check_refusal(error, expected.error, "layers")
            continue
        assert not isinstance(expected, Refused), function
        pairs = result.layers if function is Stack else result
        assert type(pairs) is tuple and all(type(pair) is tuple and len(pair) == 2 for pair in pairs)
        for (n, d), (expected_n, _) in zip(pairs, expected):
            assert type(n) is type(expected_n) and type(d) is float
        assert bits(pairs) == bits(expected)
        if function is Stack:
            check_stack_value(result, pairs)


def check_stack_value(stack, pairs):
    assert len(stack) == len(pairs) and tuple(stack) == stack.layers
    again = Stack(stack)
    assert bits(again.layers) == bits(pairs)
    # Python's own text of a complex is not an expression when a part is
    # infinite or NaN ("infj"), and it loses the sign of a zero part ("(-0-1j)")
    lossy = [n for n, _ in pairs if isinstance(n, complex)]
    rebuilt = stack
    if all(math.isfinite(n.real) and math.isfinite(n.imag) for n in lossy):
        rebuilt = eval(repr(stack), {"Stack": Stack, "nan": math.nan, "inf": math.inf})  # noqa: S307
        def unsigned(layers):
            return [(complex(n.real + 0.0, n.imag + 0.0) if isinstance(n, complex) else n, d)
                    for n, d in layers]

        assert bits(unsigned(rebuilt.layers)) == bits(unsigned(pairs))
    assert bits(pickle.loads(pickle.dumps(stack)).layers) == bits(pairs)
    if not any(value != value for pair in pairs for value in pair):
        assert rebuilt == stack and hash(rebuilt) == hash(stack)
    with pytest.raises(AttributeError):
        stack._layers = ()


# ---- guided modes of any stack ---------------------------------------------------------


@FUZZ
@given(stack=hostile_stacks, omega=st.floats(0.05, 20.0), polarization=st.sampled_from([TE, TM, None]))
def test_guided_modes_of_any_stack_are_valid_or_refused_with_a_documented_error(stack, omega, polarization):
    note(repr(stack))
    expected = stack.expected("real")
    try:
        modes = guided_modes(stack.make(), omega, polarization, max_modes=MAX_MODES)
    except BaseException as error:  # noqa: B036
        event(f"guided_modes: {type(error).__name__}")
        if isinstance(expected, Refused):
            check_refusal(error, expected.error, "layers")
            return
        assert type(error) in (ValueError, MemoryError), repr(error)
        too_many = TOO_MANY.fullmatch(str(error))
        if too_many:
            assert int(too_many.group(1)) > MAX_MODES and int(too_many.group(3)) == int(too_many.group(1))
        elif physical(expected):
            # a physical stack is refused only for too many modes, or an index
            # or omega outside the range whose wave numbers the count can hold
            assert any(word in str(error) for word in ("modes", "index", "omega")), str(error)
        return
    event(f"guided_modes: {min(len(modes), 5)}{'+' if len(modes) >= 5 else ''} modes")
    assert not isinstance(expected, Refused) and physical(expected), "an unphysical stack was accepted"
    check_guided(expected, omega, polarization, modes)


def check_guided(layers, omega, polarization, modes):
    """Descending, between the higher outer light line and the largest index,
    and find_modes gives the same values, bit for bit."""
    assert all(type(neff) is float for neff in modes)
    assert modes == sorted(modes, reverse=True)
    outer = max(layers[0][0], layers[-1][0])
    highest = max(n for n, _ in layers)
    betas, indices = _native.guided_modes(layers, omega, polarization, MAX_MODES)
    assert indices == modes
    for beta, neff in zip(betas, indices):
        assert beta > outer * omega and neff >= outer
        assert neff == beta / omega
        assert neff <= highest * (1 + 4 * 2.0**-52)
    objects = find_modes(layers, omega, polarization)
    assert bits([mode.neff for mode in objects]) == bits(modes)
    assert bits([mode.beta for mode in objects]) == bits(betas)
    assert [mode.order for mode in objects] == list(range(len(modes)))
    assert all(mode.polarization is (TM if polarization is TM else TE) for mode in objects)


@FUZZ_GUIDED
@given(slab=slabs(), polarization=st.sampled_from([TE, TM]))
def test_a_slab_has_the_closed_form_count_of_modes_and_every_function_agrees(slab, polarization):
    layers, omega = slab
    note(f"{layers}, omega {omega!r}")
    expected = slab_mode_count(layers, omega, polarization)
    assume(expected is not None)
    modes = guided_modes(layers, omega, polarization)
    event(f"modes: {min(len(modes), 5)}{'+' if len(modes) >= 5 else ''}")
    assert len(modes) == expected
    check_guided(layers, omega, polarization, modes)
    indices = [n for n, _ in layers]
    if (max(indices) - min(indices)) * omega > 15 or inner_damping(layers, omega) > 16:
        return  # a search of more than 1500 first samples, or of peaks too sharp to stay few
    # search_modes is neff, mode by mode, from one search
    searched = search_modes(layers, omega, polarization)
    stack = MultiLayer([Layer(n, d) for n, d in layers])
    with pytest.raises(Exception, match=rf"^Mode 4294967295 not found\. Only {len(searched)} modes "):
        stack.neff(omega, polarization, 2**32 - 1)
    assert bits(searched) == bits([stack.neff(omega, polarization, m) for m in range(len(searched))])
    report = audit(layers, omega, polarization)
    assert bits([mode.neff for mode in report.guided]) == bits(modes)
    assert [mode.number for mode in report.guided] == list(range(len(modes)))
    numbers = [mode.search_number for mode in report.found]
    numbers += [result.search_number for result in report.repeated + report.spurious]
    assert sorted(numbers) == list(range(len(searched))), "each search result is accounted for once"
    for mode in report.found:
        assert mode.search_neff == searched[mode.search_number]
        assert abs(mode.search_neff * report.omega - mode.beta) <= report.tolerance
    assert len(report.found) + len(report.missed) == len(modes)
    assert report.ok == (report.numbering_agrees and not report.missed)


# ---- omega, wavelength, polarization and max_modes -----------------------------------


class Arg:
    """A generated value of omega or wavelength: the object, and the float
    that one reading gives (or FAILS and the exception class)."""

    def __init__(self, label, make, value, error=TypeError):
        self.label, self.make, self.value, self.error = label, make, value, error

    def __repr__(self):
        return self.label


def plain_arg(value):
    return Arg(repr(value), lambda: value, float(value))


@st.composite
def frequency_args(draw):
    x = draw(st.one_of(hostile_float, st.floats(0.3, 8.0), st.floats(0.3, 8.0)))
    drifting = Arg(f"Drifts({x!r}, -1, nan)", lambda: Drifts([x, -1.0, math.nan]), x)
    return draw(st.sampled_from([
        plain_arg(x),
        plain_arg(x),
        Arg(f"FloatLike({x!r})", lambda: FloatLike(x), x),
        drifting,
        drifting,
        drifting,
        Arg(f"IndexOnly(3)", lambda: IndexOnly(3), 3.0),
        Arg("2", lambda: 2, 2.0),
        Arg("True", lambda: True, 1.0),
        Arg("2**1100", lambda: 2**1100, FAILS, OverflowError),
        Arg("Raises()", Raises, FAILS, HookFailure),
        Arg("ReturnsWrongTypes()", ReturnsWrongTypes, FAILS),
        Arg("'1.5'", lambda: "1.5", FAILS),
        Arg("1j", lambda: 1j, FAILS),
        Arg("[]", lambda: [], FAILS),
        Arg("TE", lambda: TE, FAILS),
    ]))


absent = st.just(None)
POLARIZATIONS = [TE, TM, None, 0, 1, "TE", 1.0, BackEnd.Transfer, FloatLike(0.0)]
MAX_MODES_VALUES = [None, 0, 1, 3, 10**6, 2**70, -1, True, 1.5, "3", IndexOnly(4), IndexOnly(-2)]


def positive_and_finite(value):
    return value > 0 and math.isfinite(value)


@FUZZ
@given(function=st.sampled_from(["guided_modes", "find_modes", "search_modes", "audit"]),
       omega=st.one_of(absent, frequency_args()), wavelength=st.one_of(absent, frequency_args()),
       polarization=st.sampled_from(POLARIZATIONS), max_modes=st.sampled_from(MAX_MODES_VALUES))
def test_frequency_polarization_and_max_modes_are_read_once_and_refused_by_name(
        function, omega, wavelength, polarization, max_modes):
    takes_max = function in ("guided_modes", "audit")
    keywords = {"wavelength": None if wavelength is None else wavelength.make()}
    if takes_max and max_modes is not None:
        keywords["max_modes"] = max_modes
    call = {"guided_modes": guided_modes, "find_modes": find_modes, "search_modes": search_modes,
            "audit": audit}[function]
    made_omega = None if omega is None else omega.make()
    expected = expected_outcome(function, omega, wavelength, polarization, keywords.get("max_modes"))
    if expected is None:  # every argument is valid: a result, computed from the first readings
        k0 = omega.value if wavelength is None else 2 * math.pi / wavelength.value
        # the slab has about k0 modes and the search k0 / 0.01 first samples
        assume(not math.isfinite(k0) or k0 <= 200)
    note(f"{function}(SLAB, {omega}, {polarization!r}, wavelength={wavelength}, max_modes={max_modes!r})")
    try:
        result = call(SLAB, made_omega, polarization, **keywords)
    except BaseException as error:  # noqa: B036
        event(f"{function}: {type(error).__name__}")
        if expected is None:
            # a valid call fails only as documented: too many modes, or a search that cannot run
            allowed = (InternalError,) if function == "search_modes" else (ValueError,)
            assert type(error) in allowed + (MemoryError,), repr(error)
            if type(error) is ValueError:
                assert "modes" in str(error) or "omega" in str(error), str(error)
            return
        kind, argument = expected
        assert type(error) is kind, (repr(error), expected)
        if argument is not None:
            assert f"argument '{argument}'" in str(error), str(error)
        return
    event(f"{function}: result")
    assert expected is None, f"expected {expected}"
    k0 = omega.value if wavelength is None else 2 * math.pi / wavelength.value
    member = TM if polarization is TM else TE
    if function == "guided_modes":
        assert bits(result) == bits(guided_modes(SLAB, k0, member, max_modes=10**6))
    elif function == "find_modes":
        assert bits([mode.neff for mode in result]) == bits(guided_modes(SLAB, k0, member))
        assert all(mode.omega == k0 for mode in result)
        if wavelength is not None:
            assert all(mode.wavelength == wavelength.value for mode in result)
    elif function == "search_modes":
        assert bits(result) == bits(search_modes(SLAB, k0, member))
    else:
        assert result.omega == k0 and result.polarization is member
        assert bits([mode.neff for mode in result.guided]) == bits(guided_modes(SLAB, k0, member))


def outcome_bits(function, result):
    """Everything a result shows, as bits."""
    if function == "find_modes":
        return [(bits([m.neff, m.beta, m.omega, m.wavelength]), m.order, m.polarization) for m in result]
    if function == "audit":
        return bits([result.omega] + [list(mode[1:3]) for mode in result.guided]), repr(result)
    return bits(result)


@FUZZ
@given(function=st.sampled_from(["guided_modes", "find_modes", "search_modes", "audit"]),
       name=st.sampled_from(["omega", "wavelength"]), x=st.floats(0.3, 8.0),
       polarization=st.sampled_from([TE, TM, None]))
def test_a_drifting_frequency_is_read_once(function, name, x, polarization):
    call = {"guided_modes": guided_modes, "find_modes": find_modes, "search_modes": search_modes,
            "audit": audit}[function]
    drifting = Drifts([x, -1.0, math.nan])
    result = call(SLAB, polarization=polarization, **{name: drifting})
    assert drifting.calls == 1
    assert outcome_bits(function, result) == outcome_bits(
        function, call(SLAB, polarization=polarization, **{name: x}))


def expected_outcome(function, omega, wavelength, polarization, max_modes):
    """(exception class, name the message holds or None), or None for a result."""
    if omega is None and wavelength is None or omega is not None and wavelength is not None:
        return ValueError, None
    name, given = ("omega", omega) if wavelength is None else ("wavelength", wavelength)
    # audit converts the stack, then the frequency, then the polarization;
    # the others the frequency in Python first, the rest in the native call
    if given.value is FAILS:
        return given.error, (name if given.error is TypeError else None)
    checked = name == "wavelength" or function != "search_modes"
    if checked and not positive_and_finite(given.value):
        return ValueError, name
    # guided_modes reads max_modes before its native part reads the
    # polarization; audit reads the polarization first
    refusals = [polarization_refusal(polarization)]
    if function in ("guided_modes", "audit"):
        refusals.insert(function == "audit", max_modes_refusal(max_modes))
    for refusal in refusals:
        if refusal is not None:
            return refusal
    if name == "omega" and function == "search_modes" and not math.isfinite(given.value):
        return InternalError, None
    return None


def polarization_refusal(polarization):
    if polarization is None or polarization is TE or polarization is TM:
        return None
    return TypeError, "polarization"


def max_modes_refusal(max_modes):
    if max_modes is None:
        return None
    if isinstance(max_modes, bool) or not isinstance(max_modes, (int, IndexOnly)):
        return TypeError, "max_modes"
    count = max_modes if isinstance(max_modes, int) else max_modes.value
    return (ValueError, "max_modes") if count < 0 else None
