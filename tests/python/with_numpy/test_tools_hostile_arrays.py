"""The companion's entry points fed with arrays in every layout and type, and
with sequences whose protocols misbehave.

Layout: a big-endian, strided, reversed, Fortran-ordered, unaligned or
read-only array gives the result of its native contiguous copy bit for bit,
or the same exception with the same message. Type: integers and smaller
floats give the result of the same values as float64; a complex value where a
real number is due is a TypeError naming the argument, never its real part.
Protocols: a sequence whose __len__ lies or raises, whose iteration gives
other items the second time, or whose items' __float__ drifts is read once;
its own exception passes unchanged, and nothing else escapes (no
MemoryError from a claimed length, no OverflowError).
"""
import importlib.util
import math
import re
import struct
import warnings

import numpy as np
import pytest

hypothesis = pytest.importorskip("hypothesis")
from hypothesis import event, given, note  # noqa: E402
from hypothesis import strategies as st  # noqa: E402

from ondulo import Polarization  # noqa: E402
from ondulo_tools import (InternalError, _native, LabelledSweep, Stack, audit, coupling_angles, find_modes,  # noqa: E402
                          guided_modes, illuminated_field, load_sweep, reflectance, search_modes, sweep)
from ondulo_tools.materials import Au, Cauchy, DatabaseFormula, DrudeLorentz, Sellmeier, SiO2, Tabulated  # noqa: E402
from fuzz_budget import examples  # noqa: E402
from tools_fuzz_inputs import FUZZ, Drifts, FloatLike, HookFailure, IndexOnly  # noqa: E402

TE, TM = Polarization.TE, Polarization.TM
# Each example costs a millisecond or two, and the cases are many: four
# times the companion's default budget.
ARRAYS = hypothesis.settings(FUZZ, max_examples=examples(400))
SLAB = [(1.444, 1.0), (2.0, 1.5), (1.0, 1.0)]
MODE = find_modes(SLAB, wavelength=1.55)[0]
LOSSY_MODE = find_modes([(1.444, 1.0), (2.0 + 1e-3j, 1.5), (1.0, 1.0)], wavelength=1.55)[0]
TABLE = Tabulated([1.0, 1.5, 2.0], [1.50, 1.48, 1.47], [0.0, 1e-3, 2e-3], name="film")


def bits(value):
    """Everything a result shows, as comparable bits: arrays by type, shape
    and bytes in native order, floats by their bit pattern (NaN alike)."""
    if isinstance(value, np.ndarray):
        native = np.ascontiguousarray(value, dtype=value.dtype.newbyteorder("="))
        return ("array", native.dtype.str, native.shape, native.tobytes())
    if isinstance(value, (bool, int, str, type(None), Polarization)):
        return value
    if isinstance(value, float):
        return ("float", struct.pack("<d", math.nan if value != value else value))
    if isinstance(value, complex):
        return ("complex", bits(value.real), bits(value.imag))
    if isinstance(value, (np.floating, np.complexfloating)):
        return bits(np.asarray(value))
    if isinstance(value, Stack):
        return ("Stack", bits(value.layers))
    if isinstance(value, LabelledSweep):
        return ("LabelledSweep", value.dims, bits(list(value.coords.values())),
                bits([value[name] for name in value.quantities]))
    if isinstance(value, (tuple, list)):
        return (type(value).__name__, tuple(bits(part) for part in value))
    if hasattr(value, "__dataclass_fields__"):
        return (type(value).__name__, tuple(bits(getattr(value, name)) for name in value.__dataclass_fields__))
    if hasattr(value, "beta") and hasattr(value, "polarization"):   # a Mode or ComplexMode
        return ("mode", bits(value.beta), bits(value.omega), value.polarization, value.order)
    raise AssertionError(f"no bits for {type(value).__name__}")


def outcome(call):
    """The bits of a call's result, or its exception's class and message."""
    try:
        with warnings.catch_warnings():
            # a complex value cast to a real one must fail, not warn
            warnings.simplefilter("error", np.exceptions.ComplexWarning
                                  if hasattr(np, "exceptions") else np.ComplexWarning)
            warnings.simplefilter("ignore", UserWarning)   # range warnings of the materials
            return "result", bits(call())
    except BaseException as error:  # noqa: B036 - InternalError derives from BaseException
        return type(error), str(error)


# ---- the arguments that take arrays ------------------------------------------------------
# name: (the argument's name in messages, a call of the array, the values it is
# drawn from). Values include what each argument refuses, so that refusals are
# compared too.

def labelled(wavelength):
    return sweep(lambda t: [(1.444, 1.0), (2.0, t), (1.0, 1.0)], wavelength=wavelength, t=[1.5])


def lit(wavelength, angle):
    return illuminated_field(SLAB, wavelength, angle, plot_step=0.25)


positions = st.one_of(st.floats(-3.0, 5.0), st.sampled_from([0.0, -0.0, 1.0, math.nan, math.inf, -math.inf, 1e300]))
wavelengths = st.one_of(st.floats(0.4, 3.0), st.sampled_from([1.55, 0.0, -0.0, -1.0, math.nan, math.inf, 1e-300]))
angles = st.one_of(st.floats(-1.5, 1.5), st.sampled_from([0.0, -0.0, math.pi / 2, math.nan, math.inf]))
slopes = st.one_of(st.floats(-1.0, 1.0), st.sampled_from([0.0, -0.0, math.nan, math.inf, 1e300]))
indices = st.one_of(st.floats(1.0, 3.5), st.sampled_from([1.444, 0.0, -0.0, math.nan, math.inf]))
thicknesses = st.one_of(st.floats(0.0, 2.0), st.sampled_from([0.0, -0.0, math.nan, math.inf]))

ARRAY_CALLS = {
    "Mode.fields": ("x", lambda a: MODE.fields(a), positions, None),
    "ComplexMode.fields": ("x", lambda a: LOSSY_MODE.fields(a), positions, None),
    "Mode.group_index": ("dn_dlambda", lambda a: MODE.group_index(a), slopes, 3),
    "reflectance wavelength": ("wavelength", lambda a: reflectance(SLAB, a, 0.3, "p"), wavelengths, None),
    "reflectance angle": ("angle", lambda a: reflectance(SLAB, 1.55, a, "s"), angles, None),
    "reflectance tangential index": ("tangential_index",
                                     lambda a: reflectance(SLAB, 1.55, tangential_index=a), angles, None),
    "illuminated_field wavelength": ("wavelength", lambda a: lit(a, 0.3), wavelengths, ()),
    "illuminated_field angle": ("angle", lambda a: lit(1.55, a), angles, ()),
    "SiO2.n": ("wavelength", lambda a: SiO2.n(a), wavelengths, None),
    "Au.dn_dwavelength": ("wavelength", lambda a: Au.dn_dwavelength(a, unit="nm"), wavelengths, None),
    "Tabulated.group_index": ("wavelength", lambda a: TABLE.group_index(a), wavelengths, None),
    "guided_modes omega": ("omega", lambda a: guided_modes(SLAB, a), wavelengths, ()),
    "find_modes wavelength": ("wavelength", lambda a: find_modes(SLAB, wavelength=a), wavelengths, ()),
    "search_modes omega": ("omega", lambda a: search_modes(SLAB, a), wavelengths, ()),
    "audit wavelength": ("wavelength", lambda a: audit(SLAB, wavelength=a).guided, wavelengths, ()),
    "sweep wavelengths": ("wavelengths", lambda a: sweep(SLAB, a), wavelengths, 1),
    "labelled sweep wavelength": ("wavelength", labelled, wavelengths, 1),
    "coupling_angles": ("effective_indices", lambda a: coupling_angles(a, 1.5), indices, None),
    "Stack of an (N, 2) array": ("layers", lambda a: Stack(a), indices, "pairs"),
    "guided_modes of an (N, 2) array": ("layers", lambda a: guided_modes(a, 3.0), indices, "pairs"),
    "reflectance of an (N, 2) array": ("layers", lambda a: reflectance(a, 1.55, 0.2).r, indices, "pairs"),
    "Stack of a complex (N, 2) array": ("layers", lambda a: Stack(a), indices, "complex pairs"),
    "reflectance of a complex (N, 2) array": ("layers", lambda a: reflectance(a, 1.55, 0.2).r, indices,
                                              "complex pairs"),
    "lossy find_modes of a complex (N, 2) array": ("layers", lambda a: find_modes(a, 4.0), indices,
                                                   "complex pairs"),
}


@st.composite
def arrays_for(draw, name):
    """Values for the argument and the shape they take: any shape for
    arguments that broadcast, one dimension, or 0-d for scalars."""
    _, _, values, shape = ARRAY_CALLS[name]
    if shape == ():
        return np.array(draw(values))
    if shape in ("pairs", "complex pairs"):
        count = draw(st.integers(2, 5))
        n = [draw(values) for _ in range(count)]
        d = [draw(st.one_of(thicknesses, st.floats(0.0, 2.0))) for _ in range(count)]
        if shape == "complex pairs":   # absorbing inner layers; the first medium stays lossless
            n = [n[0]] + [complex(value, draw(st.sampled_from([0.0, 1e-3, 0.5]))) for value in n[1:]]
        return np.array([n, d]).T.copy()
    if shape is None:
        shape = draw(st.sampled_from([(), (1,), (4,), (2, 3), (3, 1), (0,), (0, 3)]))
    elif isinstance(shape, int):
        shape = (draw(st.integers(0, 4)),) if shape == 1 else (shape,)
    flat = [draw(values) for _ in range(int(np.prod(shape, dtype=np.int64)))]
    return np.array(flat, dtype=np.float64).reshape(shape)


def strided(array):
    """The same values, every other element of a larger array, the gaps NaN."""
    if array.ndim == 0:
        return array
    wide = np.full(array.shape[:-1] + (2 * array.shape[-1],), np.nan, dtype=array.dtype)
    wide[..., ::2] = array
    return wide[..., ::2]


def unaligned(array):
    """The same values at an odd address."""
    raw = np.zeros(array.nbytes + 1, dtype=np.uint8)
    view = raw[1:].view(array.dtype).reshape(array.shape) if array.nbytes else array.copy()
    view[...] = array
    return view


def read_only(array):
    copy = array.copy()
    copy.setflags(write=False)
    return copy


LAYOUTS = {
    "big-endian": lambda a: a.astype(a.dtype.newbyteorder(">")),
    "strided": strided,
    "reversed twice": lambda a: a[tuple(slice(None, None, -1) for _ in a.shape)].copy()[
        tuple(slice(None, None, -1) for _ in a.shape)],
    "Fortran order": lambda a: np.asfortranarray(a) if a.ndim else a,   # NumPy makes a 0-d array 1-d
    "unaligned": unaligned,
    "read-only": read_only,
    "big-endian, strided and read-only": lambda a: read_only(strided(a.astype(a.dtype.newbyteorder(">")))),
}


@ARRAYS
@given(data=st.data(), name=st.sampled_from(sorted(ARRAY_CALLS)), layout=st.sampled_from(sorted(LAYOUTS)))
def test_an_array_in_any_layout_gives_what_its_native_copy_gives(data, name, layout):
    argument, call, _, _ = ARRAY_CALLS[name]
    native = data.draw(arrays_for(name))
    given_array = LAYOUTS[layout](native)
    assert np.array_equal(given_array, native, equal_nan=True) and given_array.shape == native.shape
    note(f"{name}: {layout} {given_array!r}")
    expected = outcome(lambda: call(native.copy()))
    got = outcome(lambda: call(given_array))
    event(f"{name}: {'result' if expected[0] == 'result' else expected[0].__name__}")
    assert got == expected
    if expected[0] != "result":
        # a refusal is a documented one, naming the argument; search_modes
        # takes any omega, as MultiLayer.neff does, and its search fails on a
        # NaN or infinite one with the core's InternalError
        if expected[0] is InternalError:
            assert name == "search_modes omega" and "Cannot sample" in expected[1], expected
            return
        assert expected[0] in (TypeError, ValueError), expected
        # or the point of a sweep ("at t=1.5, wavelength=1e-300, polarization=TE: ..."), or the
        # omega that a wavelength gives ("omega must be a finite number between 1e-50 and 1e50")
        assert any(words in expected[1] for words in (f"'{argument}'", "positive and finite", "layer",
                                                      "free-space wave number", f"{argument}=",
                                                      "omega must be")), expected
    # the caller's array is left as it was
    assert np.array_equal(given_array, native, equal_nan=True)


# ---- types: integers, smaller floats, complex, objects, text --------------------------------

def as_type(array, kind):
    """``array`` converted to another type, and whether that type holds the
    same real values (so that the result must be that of float64)."""
    if kind == "complex, zero imaginary part":
        return array.astype(np.complex128), "maybe"
    if kind == "complex64 with 0.5j added":
        return (array + 0.5j).astype(np.complex64), "refused"
    if kind == "complex128 with 0.5j added":
        return array + 0.5j, "refused"
    if kind == "objects that are floats":
        return array.astype(object), "maybe"
    if kind == "objects with __float__":
        return np.array([FloatLike(float(v)) for v in array.reshape(-1)] or [], dtype=object).reshape(
            array.shape), "maybe"
    if kind == "text":
        return array.astype(str), "refused"
    if kind == "None among the values":
        objects = array.astype(object)
        objects.reshape(-1)[-1:] = None
        return objects, ("refused" if objects.size else "maybe")
    rounded = np.asarray(array, dtype=np.float64)
    target = np.dtype(kind)
    with np.errstate(invalid="ignore", over="ignore"):
        converted = rounded.astype(target)
    return converted, ("same" if np.array_equal(converted.astype(np.float64), rounded, equal_nan=True) else "skip")


TYPES = ["int64", "int8", "uint16", "float32", "float16", "complex, zero imaginary part",
         "complex64 with 0.5j added", "complex128 with 0.5j added", "objects that are floats",
         "objects with __float__", "text", "None among the values"]
# the arguments whose values must be real: every one but the stack's
REAL_ARGUMENTS = sorted(name for name in ARRAY_CALLS if ARRAY_CALLS[name][3] not in ("pairs", "complex pairs"))


@ARRAYS
@given(data=st.data(), name=st.sampled_from(REAL_ARGUMENTS), kind=st.sampled_from(TYPES),
       integral=st.booleans())
def test_an_array_of_another_type_gives_the_float64_result_or_names_the_argument(data, name, kind, integral):
    argument, call, _, _ = ARRAY_CALLS[name]
    native = data.draw(arrays_for(name))
    if integral:   # values that integers hold exactly
        native = np.where(np.isfinite(native), np.round(native), 1.0)
    converted, relation = as_type(native, kind)
    if relation == "skip":   # the type rounds the values: nothing to compare with
        return
    note(f"{name}: {converted!r}")
    got = outcome(lambda: call(converted))
    event(f"{name} {kind}: {'result' if got[0] == 'result' else got[0].__name__}")
    if relation == "refused" and converted.size == 0:
        relation = "maybe"   # no value of the wrong type: it may pass as an empty array of numbers
    if relation == "refused":
        assert got[0] is TypeError, got
        assert f"'{argument}'" in got[1], got
        return
    same_values = native if kind == "objects with __float__" else np.real(converted).astype(np.float64)
    expected = outcome(lambda: call(same_values))
    if relation == "same" or got[0] == "result":
        assert got == expected
    elif got != expected:   # a type it may take or refuse: a refusal of the type names the argument
        assert got[0] is TypeError and f"'{argument}'" in got[1], got


@pytest.mark.parametrize("call, argument", [
    (lambda v: guided_modes(SLAB, v), "omega"),
    (lambda v: find_modes(SLAB, wavelength=v), "wavelength"),
    (lambda v: search_modes(SLAB, v), "omega"),
    (lambda v: audit(SLAB, v), "omega"),
    (lambda v: reflectance(SLAB, v, 0.2), "wavelength"),
    (lambda v: illuminated_field(SLAB, 1.55, v), "angle"),
    (lambda v: SiO2.n(v), "wavelength"),
    (lambda v: MODE.group_index([v, 0.0, 0.0]), "dn_dlambda"),
    (lambda v: sweep(SLAB, [1.5, v]), "wavelengths"),
    (lambda v: find_modes(SLAB, 4.0, region=(1.1, 1.9, v, 0.1)), "region"),
    (lambda v: coupling_angles([1.2], v), "incident_index"),
    (lambda v: SiO2.n(1.55, unit=v), "unit"),
    (lambda v: LOSSY_MODE.loss_db(v), "length"),
], ids=["guided_modes", "find_modes", "search_modes", "audit", "reflectance", "illuminated_field",
        "material", "group_index", "sweep", "region", "coupling_angles", "unit", "loss_db"])
@pytest.mark.parametrize("value", [np.complex64(4 + 1j), np.array(4 + 1j), np.complex128(4 + 1j),
                                   np.array([4 + 1j])[0], np.clongdouble(4 + 1j)],
                         ids=["complex64", "0-d complex array", "complex128", "array item", "clongdouble"])
def test_a_complex_number_for_a_real_argument_is_refused_not_cut_to_its_real_part(call, argument, value):
    got = outcome(lambda: call(value))
    assert got[0] is TypeError and f"'{argument}'" in got[1], got


@pytest.mark.parametrize("call", [
    lambda v, u: SiO2.n(v, unit=u),
    lambda v, u: Au.dn_dwavelength(v, unit=u),
    lambda v, u: TABLE.n(np.array([1.5, v]), unit=u),
    lambda v, u: Stack([("SiO2", 1.0), ("Si", 0.22), (1.0, 1.0)], unit=u).at(v),
], ids=["n", "dn_dwavelength", "array", "Stack.at"])
@pytest.mark.parametrize("value, unit", [(1e303, "m"), (1e-322, "nm"), (5e-324, 1e-3), (1e300, 1e10)],
                         ids=["overflows", "underflows", "underflows by a number", "overflows by a number"])
def test_a_wavelength_that_its_unit_makes_zero_or_infinite_is_refused(call, value, unit):
    """Positive and finite as given, but not once converted to um: the model
    must not be evaluated at 0 or at infinity."""
    got = outcome(lambda: call(value, unit))
    assert got[0] is ValueError and "'wavelength'" in got[1], got


@pytest.mark.parametrize("unit", [np.float32(0.5), np.int64(2), np.uint8(2), np.array(0.5, ">f8"),
                                  FloatLike(0.5)], ids=["float32", "int64", "uint8", "0-d big-endian", "__float__"])
def test_a_unit_given_as_any_real_number_is_that_length(unit):
    length = float(unit)
    for call in (lambda u: SiO2.n(np.array([1.3, 1.55]) / length * 1.0, unit=u),
                 lambda u: Au.dn_dwavelength(1.55 / length, unit=u)):
        assert outcome(lambda: call(unit)) == outcome(lambda: call(length))


# ---- sequences whose protocols misbehave ------------------------------------------------

class Claims:
    """A sequence of ``items`` whose __len__ gives ``length`` (or raises it,
    when an exception) and whose iteration gives ``items`` the first time and
    ``later`` every other time; ``indexable`` adds __getitem__ (raising
    HookFailure at ``broken_index``)."""

    def __init__(self, items, length=None, later=None, broken_index=None):
        self.items, self.length, self.later, self.broken_index = list(items), length, later, broken_index
        self.iterations = 0

    def __len__(self):
        if isinstance(self.length, BaseException):
            raise self.length
        return len(self.items) if self.length is None else self.length

    def __iter__(self):
        self.iterations += 1
        if self.iterations > 1 and self.later is not None:
            return iter(self.later)
        return iter(self.items)

    def __getitem__(self, index):
        if index == self.broken_index:
            raise HookFailure("__getitem__")
        values = self.items if self.iterations == 0 or self.later is None else self.later
        return values[index]


class IterationFails:
    """A sequence whose iteration gives its first item, then raises."""

    def __init__(self, items):
        self.items = list(items)

    def __iter__(self):
        yield self.items[0]
        raise HookFailure("__iter__")

    def __len__(self):
        return len(self.items)

    def __getitem__(self, index):
        return self.items[index]


def hostile_sequences(items):
    """(label, the object) for ``items``, each of which must give the result of
    ``list(items)`` or let its own HookFailure pass."""
    return [
        ("__len__ raises", Claims(items, length=HookFailure("__len__"))),
        ("__len__ claims 2**62", Claims(items, length=2**62)),
        ("__len__ claims 2**31", Claims(items, length=2**31)),
        ("__len__ claims 0", Claims(items, length=0)),
        ("a second iteration gives other items", Claims(items, later=list(items)[:1])),
        ("a second iteration gives nothing", Claims(items, later=[])),
        ("__getitem__ raises", Claims(items, broken_index=1)),
        ("iteration raises", IterationFails(items)),
    ]


# The arguments that NumPy turns into an array: its own discovery of the
# array's shape may swallow the object's exception, and then the argument is
# refused by name.
THROUGH_NUMPY = {"grid of a labelled sweep": "grid 't'", "wavelengths of a material": "argument 'wavelength'",
                 "positions of Mode.fields": "argument 'x'", "positions of ComplexMode.fields": "argument 'x'",
                 "wavelengths of reflectance": "argument 'wavelength'",
                 "effective indices of coupling_angles": "argument 'effective_indices'"}
SEQUENCE_ARGUMENTS = {
    # name: (the call, well-formed items)
    "layers of Stack": (lambda s: Stack(s), SLAB),
    "layers of guided_modes": (lambda s: guided_modes(s, 3.0), SLAB),
    "layers of find_modes": (lambda s: find_modes(s, 3.0), SLAB),
    "layers of a lossy find_modes": (lambda s: find_modes(s, 3.0, kinds=("guided", "leaky")), SLAB),
    "layers of reflectance": (lambda s: reflectance(s, 1.55, 0.2), SLAB),
    "wavelengths of sweep": (lambda s: sweep(SLAB, s), [1.5, 1.55, 1.6]),
    "parameters of sweep": (lambda s: sweep(lambda t: [(1.444, 1.0), (2.0, t), (1.0, 1.0)], [1.55], parameters=s),
                            [0.5, 1.0, 1.5]),
    "grid of a labelled sweep": (lambda s: labelled_grid(s), [0.5, 1.0, 1.5]),
    "kinds": (lambda s: find_modes(SLAB, 3.0, kinds=s), ["guided", "leaky"]),
    "region": (lambda s: find_modes(SLAB, 3.0, region=s), [1.05, 1.95, -0.1, 0.1]),
    "dn_dlambda": (lambda s: MODE.group_index(s), [0.01, -0.02, 0.0]),
    "wavelengths of a material": (lambda s: SiO2.n(s), [1.3, 1.55, 1.6]),
    "positions of Mode.fields": (lambda s: MODE.fields(s), [-0.5, 0.0, 1.0]),
    "positions of ComplexMode.fields": (lambda s: LOSSY_MODE.fields(s), [-0.5, 0.0, 1.0]),
    "wavelengths of reflectance": (lambda s: reflectance(SLAB, s, 0.2), [1.3, 1.55, 1.6]),
    "effective indices of coupling_angles": (lambda s: coupling_angles(s, 1.5), [1.2, 1.3, 1.6]),
}


def labelled_grid(grid):
    return sweep(lambda t: [(1.444, 1.0), (2.0, t), (1.0, 1.0)], wavelength=[1.55], t=grid)


CASES = [(argument, label) for argument in sorted(SEQUENCE_ARGUMENTS)
         for label, _ in hostile_sequences(SEQUENCE_ARGUMENTS[argument][1])]


@pytest.mark.parametrize("argument, label", CASES, ids=[f"{a}: {b}" for a, b in CASES])
def test_a_sequence_is_read_once_and_its_own_failure_passes(argument, label):
    call, items = SEQUENCE_ARGUMENTS[argument]
    hostile = dict(hostile_sequences(items))[label]
    expected = outcome(lambda: call(list(items)))
    assert expected[0] == "result", expected
    got = outcome(lambda: call(hostile))
    if got[0] is HookFailure:
        return
    claimed = getattr(hostile, "length", None)
    if argument.startswith("layers of") and isinstance(claimed, int) and claimed > _native.MAX_LAYERS:
        # A stack's length is checked against the limit before any layer is
        # read, so a length past it is refused as claimed.
        assert got == (ValueError, f"argument 'layers': a stack of {claimed} layers, more than the "
                                   f"{_native.MAX_LAYERS} that a stack may have"), got
        return
    if argument in THROUGH_NUMPY and got[0] in (TypeError, ValueError):
        assert THROUGH_NUMPY[argument] in got[1], got
        return
    assert got == expected


ELEMENTS = [
    ("__float__ drifts", lambda v: Drifts([v, math.nan, -1.0])),
    ("__float__ only", lambda v: FloatLike(v)),
    ("NumPy scalar", np.float64),
    ("big-endian 0-d array", lambda v: np.array(v, dtype=">f8")),
    ("float32 that holds the value", lambda v: np.float32(v)),
]
ELEMENT_ARGUMENTS = ["wavelengths of sweep", "region", "dn_dlambda", "wavelengths of a material",
                     "layers of guided_modes", "layers of reflectance"]


@pytest.mark.parametrize("argument", ELEMENT_ARGUMENTS)
@pytest.mark.parametrize("label", [label for label, _ in ELEMENTS])
def test_each_number_in_a_sequence_is_read_once(argument, label):
    call, items = SEQUENCE_ARGUMENTS[argument]
    make = dict(ELEMENTS)[label]
    # values that float32 holds exactly, so that every form means the same numbers
    exact = [(float(np.float32(n)), float(np.float32(d))) if isinstance(n, float) else n
             for n, d in items] if isinstance(items[0], tuple) else [float(np.float32(v)) for v in items]
    if isinstance(exact[0], tuple):
        hostile = [(make(n), make(d)) for n, d in exact]
    else:
        hostile = [make(v) for v in exact]
    expected = outcome(lambda: call(exact))
    assert expected[0] == "result", expected
    assert outcome(lambda: call(hostile)) == expected


def test_an_index_only_number_and_a_bool_in_a_wavelength_list_are_the_numbers_they_stand_for():
    assert outcome(lambda: sweep(SLAB, [IndexOnly(2), 1.5])) == outcome(lambda: sweep(SLAB, [2.0, 1.5]))
    assert outcome(lambda: SiO2.n([1, 2])) == outcome(lambda: SiO2.n([1.0, 2.0]))


# ---- numbers in messages ------------------------------------------------------------------

LONG_NUMBER = r"\d{21,}"


@pytest.mark.parametrize("call, error, argument", [
    (lambda: guided_modes(SLAB, 1e300), ValueError, "omega"),
    (lambda: guided_modes(SLAB, wavelength=1e-300), ValueError, "omega"),
    (lambda: guided_modes([(1.444, 1.0), (1e-300, 1.0), (1.0, 1.0)], 3.0), ValueError, "index"),
    (lambda: guided_modes([(1.444, 1.0), (2.0, -1e300), (1.0, 1.0)], 3.0), ValueError, "thickness"),
    (lambda: find_modes(SLAB, 1e-300), ValueError, "omega"),
    (lambda: labelled([1e-300]), ValueError, "wavelength=1e-300"),
    (lambda: reflectance([(1.444, 1.0), (2.0, -1e300), (1.0, 1.0)], 1.55, 0.2), ValueError, "layers"),
    (lambda: illuminated_field(SLAB, 1.55, 0.2, plot_step=1e-300), ValueError, "plot_step"),
    (lambda: MODE.power_fraction(10**300), IndexError, "layer"),
    (lambda: MODE.power_fraction(-10**5000), IndexError, "layer"),
    (lambda: SiO2.n(1e300, unit=1e10), ValueError, "wavelength"),
], ids=["omega", "wavelength", "index", "thickness", "find_modes", "labelled sweep", "reflectance",
        "plot_step", "layer", "layer of 5000 digits", "unit"])
def test_a_refusal_shows_numbers_short(call, error, argument):
    """A message that spells out 1e300 in 300 digits says nothing more."""
    with pytest.raises(error) as caught:
        call()
    assert argument in str(caught.value)
    assert not re.search(LONG_NUMBER, str(caught.value)), str(caught.value)


# ---- a labelled result built from arrays of any layout and type ---------------------------

COORDINATES = {
    "big-endian": np.array([1.3, 1.5], ">f8"),
    "strided": np.linspace(1.3, 1.6, 4)[::2],
    "read-only": read_only(np.array([1.3, 1.5])),
    "unaligned": unaligned(np.array([1.3, 1.5])),
    "big-endian integers": np.array([3, 5], ">i4"),
    "float32": np.array([1.25, 1.5], np.float32),
    "float16": np.array([1.25, 1.5], np.float16),
    "uint8": np.array([1, 2], np.uint8),
    "bools": np.array([True, False]),
    "text": np.array(["a", "bc"]),
    "big-endian text": np.array(["a", "bc"], ">U2"),
    "bytes": np.array([b"a", b"b"]),
    "objects": np.array([1.3, "a"], dtype=object),
    "complex": np.array([1.3 + 1j, 1.5]),
    "dates": np.array(["2001-01-01", "2001-01-02"], dtype="datetime64[D]"),
}
FORMATS = ["npz", pytest.param("netcdf", marks=pytest.mark.skipif(
    importlib.util.find_spec("xarray") is None or importlib.util.find_spec("netCDF4") is None,
    reason="NetCDF needs xarray and netCDF4, which PyPy lacks"))]


@pytest.mark.parametrize("format", FORMATS)
@pytest.mark.parametrize("coordinate", sorted(COORDINATES))
def test_a_result_from_any_coordinate_array_saves_and_loads_as_it_is_or_is_refused_when_built(
        tmp_path, coordinate, format):
    """What LabelledSweep takes, both formats give back equal, of the same
    type; what a file cannot hold back is refused when the result is built,
    not when the file is loaded."""
    given = COORDINATES[coordinate]
    values = np.arange(4.0).reshape(1, 2, 2).astype(">f8")[:, :, ::-1]
    try:
        result = LabelledSweep({"neff": values}, {"polarization": ["TE"], "wavelength": given, "mode": [0, 1]},
                               ("polarization", "wavelength", "mode"))
    except TypeError as error:
        assert "coordinate 'wavelength'" in str(error)
        assert given.dtype.kind not in "biufU", "a coordinate of numbers or text was refused"
        return
    assert given.dtype.kind in "biufU", f"a coordinate of {given.dtype} was taken"
    assert result.coords["wavelength"].tolist() == given.tolist()
    assert result["neff"].tobytes() == np.ascontiguousarray(values, dtype="<f8").tobytes()
    try:
        result.save(tmp_path / "sweep", format=format)
    except (TypeError, ValueError) as error:   # a type the format has no room for, refused by its writer
        assert format == "netcdf" and given.dtype.itemsize < 4, error
        return
    loaded = load_sweep(tmp_path / "sweep")
    assert loaded == result
    assert loaded.coords["wavelength"].dtype == result.coords["wavelength"].dtype


# ---- the parameters of a dispersion model ----------------------------------------------------

@pytest.mark.parametrize("make, argument", [
    (lambda v: Sellmeier([0.7, v], [0.005, 0.01]), "B"),
    (lambda v: Sellmeier([0.7], [v]), "C"),
    (lambda v: Sellmeier([0.7], [0.005], A=v), "A"),
    (lambda v: Sellmeier([0.7], [0.005], D=v), "D"),
    (lambda v: Sellmeier.from_resonances([0.7], [v]), "resonances"),
    (lambda v: Cauchy([1.5, v]), "coefficients"),
    (lambda v: DrudeLorentz(v, 0.05), "plasma_energy"),
    (lambda v: DrudeLorentz(9.0, 0.05, eps_inf=v), "eps_inf"),
    (lambda v: DrudeLorentz(9.0, 0.05, oscillators=[(0.1, v, 0.2)]), "oscillators"),
    (lambda v: DatabaseFormula(1, [0, 0.7, v]), "coefficients"),
    (lambda v: Tabulated([1.0, 2.0], [1.5, v]), "n"),
    (lambda v: Tabulated([1.0, 2.0], [1.5, 1.4], [0.1, v]), "k"),
    (lambda v: Tabulated(np.array([1.0, v]), [1.5, 1.4]), "wavelength"),
], ids=["B", "C", "A", "D", "resonances", "Cauchy", "plasma energy", "eps_inf", "oscillator",
        "database formula", "table of n", "table of k", "table's wavelengths"])
@pytest.mark.parametrize("value, error", [(math.nan, ValueError), (math.inf, ValueError), (-math.inf, ValueError),
                                          (np.complex64(0.3 + 0.5j), TypeError), (0.3 + 0.5j, TypeError),
                                          ("0.3", TypeError)],
                         ids=["NaN", "inf", "-inf", "NumPy complex", "complex", "text"])
def test_a_model_refuses_a_parameter_that_is_no_finite_real_number(make, argument, value, error):
    """Such a model would give NaN at every wavelength, or the real part of
    what was meant."""
    got = outcome(lambda: make(value))
    assert got[0] is error and f"'{argument}'" in got[1], got


# ---- -0.0 is 0.0 ---------------------------------------------------------------------------

def values_of(value):
    """The numbers a result shows, flattened, to compare by value (-0.0 == 0.0)."""
    if isinstance(value, np.ndarray):
        return value.astype(np.complex128).ravel().tolist()
    if isinstance(value, (int, float, complex)):
        return [complex(value)]
    if isinstance(value, (tuple, list)):
        return [number for part in value for number in values_of(part)]
    if hasattr(value, "__dataclass_fields__"):
        return values_of([getattr(value, name) for name in value.__dataclass_fields__])
    if hasattr(value, "beta"):
        return values_of([value.beta, value.omega])
    raise AssertionError(type(value).__name__)


def same_values(a, b):
    return len(a) == len(b) and all(x == y or (x != x and y != y) for x, y in zip(a, b))


@pytest.mark.parametrize("call", [
    lambda z: guided_modes([(1.444, 1.0), (2.0, 1.5), (1.7, z), (1.0, 1.0)], 3.0),
    lambda z: find_modes([(1.444, 1.0), (2.0, 1.5), (1.7, z), (1.0, 1.0)], 3.0, TM)[0].power_fractions(),
    lambda z: reflectance([(1.444, 1.0), (2.0, 0.5), (1.7, z), (1.0, 1.0)], 1.55, 0.3),
    lambda z: reflectance(SLAB, 1.55, z, "p"),
    lambda z: reflectance(SLAB, 1.55, tangential_index=z),
    lambda z: illuminated_field(SLAB, 1.55, z, plot_step=0.25),
    lambda z: MODE.fields(np.array([z, 1.5])),
    lambda z: LOSSY_MODE.fields(np.array([z])),
    lambda z: MODE.group_index([z, 0.01, z]),
    lambda z: MODE.fields(np.array([1.5 + z])),
    lambda z: Stack([(1.444, 1.0), (2.0, z), (1.0, 1.0)]).layers,
], ids=["thickness: guided_modes", "thickness: power fractions", "thickness: reflectance", "angle",
        "tangential index", "angle of the lit field", "position on the first interface",
        "position of a lossy mode", "dn/dlambda", "position inside", "Stack"])
def test_minus_zero_gives_what_zero_gives(call):
    """A position -0.0 is the interface at 0, whose sample belongs to the far
    layer; a thickness, an angle or a slope of -0.0 is none."""
    assert same_values(values_of(call(-0.0)), values_of(call(0.0)))


# ---- integers read through __index__ ---------------------------------------------------------

class DriftingIndex:
    """An integer whose __index__ gives another value at every call."""

    def __init__(self, values):
        self.values, self.calls = list(values), 0

    def __index__(self):
        value = self.values[min(self.calls, len(self.values) - 1)]
        self.calls += 1
        return value


class IndexRaises:
    def __index__(self):
        raise HookFailure("__index__")


INTEGER_ARGUMENTS = {
    "max_modes of guided_modes": (lambda v: guided_modes(SLAB, 3.0, max_modes=v), 5),
    "max_modes of audit": (lambda v: audit(SLAB, 3.0, max_modes=v).guided, 5),
    "max_modes of sweep": (lambda v: sweep(SLAB, [1.5, 1.6], max_modes=v), 5),
    "chunk_size of sweep": (lambda v: sweep(SLAB, [1.5, 1.6, 1.7], chunk_size=v, workers=2), 1),
    "workers of sweep": (lambda v: sweep(SLAB, [1.5, 1.6, 1.7], workers=v), 2),
    "layer of power_fraction": (lambda v: MODE.power_fraction(v), 1),
}


@pytest.mark.parametrize("argument", sorted(INTEGER_ARGUMENTS))
def test_an_integer_argument_is_read_once(argument):
    call, value = INTEGER_ARGUMENTS[argument]
    expected = outcome(lambda: call(value))
    assert expected[0] == "result", expected
    # the first reading holds; later ones would refuse or change the result
    assert outcome(lambda: call(DriftingIndex([value, -1, 0, 10**30]))) == expected
    assert outcome(lambda: call(IndexRaises()))[0] is HookFailure


@pytest.mark.parametrize("slopes, error", [
    ([math.nan, 0.0, 0.0], ValueError), ([0.0, -math.inf, 0.0], ValueError),
    ([np.str_("0.01"), 0.0, 0.0], TypeError), (["0.01", 0.0, 0.0], TypeError), ([0.0, None, 0.0], TypeError),
    ([0.0, 0.0], ValueError),
], ids=["NaN", "infinite", "NumPy text", "text", "None", "one too few"])
@pytest.mark.parametrize("mode", [MODE, LOSSY_MODE], ids=["lossless mode", "lossy mode"])
def test_a_group_index_refuses_slopes_that_are_no_finite_numbers(mode, slopes, error):
    """Both kinds of mode alike: not a NaN group index, nor text read as a number."""
    got = outcome(lambda: mode.group_index(slopes))
    assert got[0] is error and "'dn_dlambda'" in got[1], got


@pytest.mark.parametrize("argument", sorted(THROUGH_NUMPY))
@pytest.mark.parametrize("mapping", [{}, {1.3: 1.3, 1.55: 1.55}], ids=["empty", "numbers"])
def test_a_mapping_is_no_sequence_of_its_keys(argument, mapping):
    """Read as a sequence, a dict would give its keys, and an empty one an empty result."""
    call, _ = SEQUENCE_ARGUMENTS[argument]
    got = outcome(lambda: call(mapping))
    assert got[0] in (TypeError, ValueError) and THROUGH_NUMPY[argument] in got[1], got
