"""Generated inputs for the property-based tests of ondulo_tools: stacks in
every form the companion takes and in forms it must refuse, each with what a
conversion makes of it, and guided slabs with their mode counts in closed form.
"""
import math

from hypothesis import HealthCheck, settings
from hypothesis import strategies as st

from fuzz_budget import LONG, examples
from ondulo import Layer, Polarization

TE, TM = Polarization.TE, Polarization.TM
FAILS = object()

# A hundred examples by default; ONDULO_FUZZ chooses another budget (fuzz_budget.py).
FUZZ = settings(
    max_examples=examples(100), derandomize=not LONG, database=None, deadline=None,
    suppress_health_check=[HealthCheck.too_slow, HealthCheck.filter_too_much])
# the calls that compute every mode of a stack cost the most: half as many by default
FUZZ_GUIDED = settings(FUZZ, max_examples=examples(50))


class HookFailure(Exception):
    """Raised by the generated objects' own methods; it must pass unchanged."""


class FloatLike:
    def __init__(self, value):
        self.value = value

    def __float__(self):
        return self.value


class IndexOnly:
    def __init__(self, value):
        self.value = value

    def __index__(self):
        return self.value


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

SPECIAL_FLOATS = [0.0, -0.0, math.nan, math.inf, -math.inf, 1e308, -1e308, 5e-324, 1e-300, 1.0,
                  -1.0, 2.0**52, 1.7976931348623157e308]
hostile_float = st.one_of(st.floats(), st.sampled_from(SPECIAL_FLOATS), st.floats(-10, 10))
index_value = st.one_of(hostile_float, st.floats(1.0, 4.0), st.floats(1.0, 4.0))
thickness_value = st.one_of(hostile_float, st.floats(0.0, 2.0), st.floats(0.0, 2.0))


class Drifts:
    """A number whose __float__ gives another value at every call: a function
    that reads it once sees only the first."""

    def __init__(self, values):
        self.values = list(values)
        self.calls = 0

    def __float__(self):
        value = self.values[min(self.calls, len(self.values) - 1)]
        self.calls += 1
        return value


class Item:
    """A generated item of a stack: the object, and what the real and the
    complex conversion of the companion make of it: an (n, d) pair, or
    FAILS with the class of the exception raised."""

    def __init__(self, label, make, real, complex_pair=None, error=TypeError, complex_error=None):
        self.label, self.make = label, make
        self.real = real
        self.complex = complex_pair if complex_pair is not None else (
            FAILS if real is FAILS else (complex(real[0]), real[1]))
        self.error = error
        self.complex_error = complex_error or error

    def __repr__(self):
        return self.label


@st.composite
def stack_items(draw):
    n, d = draw(index_value), draw(thickness_value)
    kind = draw(st.sampled_from(
        ["tuple", "tuple", "list", "Layer", "float-like", "drifting", "int", "huge int", "index only",
         "complex", "complex row", "complex thickness", "raises", "wrong float", "not a pair"]))
    if kind == "tuple":
        return Item(f"({n!r}, {d!r})", lambda: (n, d), (n, d))
    if kind == "list":
        return Item(f"[{n!r}, {d!r}]", lambda: [n, d], (n, d))
    if kind == "Layer":
        return Item(f"Layer({n!r}, {d!r})", lambda: Layer(n, d), (n, d))
    if kind == "float-like":
        return Item(f"(FloatLike({n!r}), {d!r})", lambda: (FloatLike(n), d), (n, d))
    if kind == "drifting":
        return Item(f"(Drifts({n!r}, nan), {d!r})", lambda: (Drifts([n, math.nan, -1.0]), d), (n, d))
    if kind == "int":
        i = draw(st.integers(-3, 5))
        return Item(f"({i}, 1)", lambda: (i, 1), (float(i), 1.0))
    if kind == "huge int":
        return Item("(2**1100, 1.0)", lambda: (2**1100, 1.0), FAILS, error=OverflowError)
    if kind == "index only":
        return Item("(IndexOnly(2), 1.0)", lambda: (IndexOnly(2), 1.0), (2.0, 1.0))
    if kind == "complex":
        # an imaginary part of zero is a real index; any other makes a lossy stack
        k = complex(n, draw(st.one_of(st.just(0.0), hostile_float)))
        return Item(f"({k!r}, {d!r})", lambda: (k, d), (k.real, d) if k.imag == 0.0 else FAILS,
                    complex_pair=(k, d))
    if kind == "complex row":  # a row of a complex array: the thickness is complex with a zero imaginary value
        k = complex(n, draw(st.floats(0.0, 2.0)))
        return Item(f"({k!r}, {complex(d)!r})", lambda: (k, complex(d, 0.0)), FAILS, complex_pair=(k, d))
    if kind == "complex thickness":
        return Item(f"({n!r}, 1j)", lambda: (n, 1j), FAILS)
    if kind == "raises":
        return Item("(Raises(), 1.0)", lambda: (Raises(), 1.0), FAILS, error=HookFailure)
    if kind == "wrong float":
        return Item("(ReturnsWrongTypes(), 1.0)", lambda: (ReturnsWrongTypes(), 1.0), FAILS)
    other = draw(st.sampled_from([1.5, "ab", b"ab", None, (1.0,), (1.0, 2.0, 3.0), TE, {}, {1.0, 2.0}]))
    return Item(f"{other!r}", lambda: other, FAILS)


class Refused:
    """A conversion that fails, with the class of its exception."""

    def __init__(self, error):
        self.error = error

    def __repr__(self):
        return f"Refused({self.error.__name__})"


class Container:
    """How the items are handed over: a list or a tuple, which every function
    takes, or something that is no sequence of layers."""

    def __init__(self, kind, items):
        self.kind, self.items = kind, items

    def make(self):
        made = [item.make() for item in self.items]
        return {"list": list, "tuple": tuple, "iterator": iter, "set": lambda m: {0},
                "str": lambda m: "ab", "int": lambda m: 3, "None": lambda m: None}[self.kind](made)

    def expected(self, form):
        """The converted stack, or Refused with the exception of the first
        failure. Forms: "real" (plain_layers), "complex" (complex_layers) and
        "stack" (Stack: the complex conversion, an index whose imaginary part
        is zero kept as a float)."""
        if self.kind not in ("list", "tuple"):
            return Refused(TypeError)
        values = []
        for item in self.items:
            value = item.real if form == "real" else item.complex
            if value is FAILS:
                return Refused(item.error if form == "real" else item.complex_error)
            if form == "stack":
                n, d = value
                value = (n if n.imag != 0.0 else n.real, d)
            values.append(value)
        return tuple(values)

    def __repr__(self):
        return f"{self.kind}{self.items!r}"


hostile_stacks = st.builds(
    Container,
    st.sampled_from(["list"] * 6 + ["tuple"] * 3 + ["iterator", "set", "str", "int", "None"]),
    st.lists(stack_items(), max_size=6))


def physical(layers):
    """Whether the guided-mode method takes the stack: two layers or more,
    positive finite indices, finite non-negative inner thicknesses."""
    return len(layers) >= 2 and all(math.isfinite(n) and n > 0 for n, _ in layers) and all(
        math.isfinite(d) and d >= 0 for _, d in layers[1:-1])


# ---- slabs: three layers, whose mode counts are known in closed form -------------


@st.composite
def slabs(draw):
    """A film between two claddings (TE and TM counts known), at an omega
    whose mode count stays small."""
    cover, substrate = draw(st.floats(1.0, 2.5)), draw(st.floats(1.0, 2.5))
    film = draw(st.floats(0.5, 4.0))
    thickness = draw(st.one_of(st.floats(0.0, 3.0), st.sampled_from([0.0, 1e-9, 5e-324])))
    omega = draw(st.floats(0.05, 12.0))
    return [(cover, draw(st.floats(0.0, 2.0))), (film, thickness), (substrate, draw(st.floats(0.0, 2.0)))], omega


def slab_cutoffs(layers, omega, polarization):
    """The normalised frequency V of a three-layer slab and the V of its first
    cut-off: mode m is guided when V > m*pi + first (Kogelnik and Ramaswamy).
    None when the film is not above both claddings."""
    (nc, _), (nf, d), (ns, _) = layers
    nc, ns = min(nc, ns), max(nc, ns)
    if not nf > ns:
        return None
    asymmetry = (ns * ns - nc * nc) / (nf * nf - ns * ns)
    weight = (nf / nc) ** 2 if polarization == TM else 1.0
    return omega * d * math.sqrt(nf * nf - ns * ns), math.atan(weight * math.sqrt(asymmetry))


def slab_mode_count(layers, omega, polarization):
    """The number of guided modes, or None when V lies too near a cut-off for
    the closed form to tell."""
    cut = slab_cutoffs(layers, omega, polarization)
    if cut is None:
        return 0
    v, first = cut
    # a mode within a few ulps of its cut-off cannot be resolved: keep away
    margin = 1e-3 * max(1.0, v)
    if v <= first:
        return 0 if first - v > margin else None
    count = math.floor((v - first) / math.pi) + 1
    nearest = min(abs(v - (first + m * math.pi)) for m in (count - 1, count))
    return count if nearest > margin else None


# ---- guided stacks of a few layers ----------------------------------------------------


@st.composite
def guided_stacks(draw):
    """A lossless stack of up to ten layers with at least one guided mode
    likely, at an omega that keeps the mode count small."""
    cladding = [draw(st.floats(1.0, 2.0)), draw(st.floats(1.0, 2.0))]
    top = max(cladding)
    inner = draw(st.lists(st.tuples(st.floats(1.0, top + 2.0), st.floats(0.0, 2.0)), min_size=1, max_size=8))
    if all(n <= top for n, _ in inner):
        core = draw(st.integers(0, len(inner) - 1))
        inner[core] = (top + draw(st.floats(0.05, 2.0)), max(inner[core][1], 0.05))
    layers = [(cladding[0], draw(st.floats(0.0, 2.0)))] + inner + [(cladding[1], draw(st.floats(0.0, 2.0)))]
    highest = max(n for n, _ in layers)
    width = sum(d for _, d in inner)
    omega = draw(st.floats(0.2, 10.0))
    # about omega * width * NA / pi modes: at most about 30; and inner layers
    # that damp a wave by at most e^8 (see inner_damping)
    return layers, min(omega, 100.0 / max(width * highest, 1e-9),
                       DAMPING / max(inner_damping(layers, 1.0), 1e-300))


# How far the inner layers of the generated stacks may damp a guided wave,
# e^x at most. The mode profiles are carried from both outer media and keep
# the damped waves whatever x is; stacks with deep evanescent layers (up to
# 50 um of an outer medium's index) are the subject of
# test_tools_equivalent_stacks.py.
DAMPING = 8.0


def inner_damping(layers, omega):
    """How far the inner layers can damp a guided wave at most: the sum of
    kappa*d at the top of the index range."""
    top = max(n for n, _ in layers) * omega
    total = 0.0
    for n, d in layers[1:-1]:
        k = n * omega
        if k < top:
            total += d * math.sqrt(top * top - k * k)
    return total
