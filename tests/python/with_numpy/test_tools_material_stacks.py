"""Stacks whose layers give materials in place of indices: the stack as a
value, its resolution at a wavelength, find_modes on it, and the group index
with the materials' dispersion, checked against central differences of
find_modes over wavelength with every material re-evaluated there."""
import math
import pickle
import warnings

import pytest

from ondulo import Polarization
from ondulo_tools import ComplexMode, Mode, Stack, find_modes
from ondulo_tools.materials import (Al2O3, Au, Combined, Constant, GaAs, Sellmeier, Si, Si3N4, SiO2,
                                    Tabulated, WavelengthRangeWarning)

TE, TM = Polarization.TE, Polarization.TM
WAVELENGTH = 1.55

# Made-up Sellmeier law with two terms, to show that user materials pickle by value.
GLASS = Sellmeier([1.0, 0.3], [0.01, 80.0], name="test glass", wavelength_range=(0.4, 3.0))

MATERIAL_STACKS = {
    "SOI": [(SiO2, 1.0), (Si, 0.22), (1.0, 1.0)],
    "nitride strip": [("SiO2", 1.0), ("Si3N4", 0.8), ("SiO2", 1.0)],
    "coupled sapphire and silicon": [(Al2O3, 1.0), (Si, 0.3), (SiO2, 0.4), (Si3N4, 0.6),
                                     (GLASS, 0.2), (1.0, 1.0)],
}
CASES = [pytest.param(name, polarization, id=f"{name} {'TM' if polarization == TM else 'TE'}")
         for name in MATERIAL_STACKS for polarization in (TE, TM)]


def neffs_at(stack, polarization, wavelength):
    return [mode.neff for mode in find_modes(stack, wavelength=wavelength,
                                             polarization=polarization)]


def derivative(function, at, h):
    """d/dt of every entry of function(t), central differences at steps h and
    2h combined by Richardson extrapolation (error of order h^4)."""
    def central(step):
        up, down = function(at + step), function(at - step)
        return [(u - d) / (2 * step) for u, d in zip(up, down)]

    fine, coarse = central(h), central(2 * h)
    return [(4 * f - c) / 3 for f, c in zip(fine, coarse)]


# ---- the stack as a value ---------------------------------------------------------------

def test_a_material_is_the_same_layer_as_an_object_and_by_name():
    by_object = Stack([(SiO2, 1), (Si, 0.22), (1.0, 1)])
    by_name = Stack([("SiO2", 1), ("si", 0.22), (1.0, 1)])
    assert by_object == by_name and hash(by_object) == hash(by_name)
    assert by_object.has_materials and by_object.unit == "um"
    assert by_object.layers == ((SiO2, 1.0), (Si, 0.22), (1.0, 1.0))
    assert all(type(d) is float for _, d in by_object) and type(by_object[2][0]) is float
    assert repr(by_object) == "Stack([('SiO2', 1.0), ('Si', 0.22), (1.0, 1.0)])"
    assert eval(repr(by_object)) == by_object  # noqa: S307 - the repr is the constructor call
    assert by_object != Stack([(SiO2, 1), (Si3N4, 0.22), (1.0, 1)])
    assert by_object != Stack([(1.444, 1), (3.476, 0.22), (1.0, 1)])


@pytest.mark.parametrize("name", MATERIAL_STACKS)
def test_a_stack_with_materials_pickles_and_comes_back_equal(name):
    stack = Stack(MATERIAL_STACKS[name])
    copy = pickle.loads(pickle.dumps(stack))
    assert copy == stack and hash(copy) == hash(stack) and repr(copy) == repr(stack)
    assert copy.at(WAVELENGTH) == stack.at(WAVELENGTH)
    # built-in materials come back as themselves, user materials as equal copies
    for (ours, _), (theirs, _) in zip(copy, stack):
        if theirs in (SiO2, Si, Si3N4, Al2O3):
            assert ours is theirs
    assert pickle.loads(pickle.dumps(GLASS)) == GLASS


def test_the_unit_belongs_to_stacks_with_materials_only():
    layers = [("SiO2", 1000), ("Si", 220), (1.0, 1000)]
    in_nm = Stack(layers, unit="nm")
    assert in_nm.unit == "nm" and in_nm != Stack(layers)
    assert repr(in_nm) == ("Stack([('SiO2', 1000.0), ('Si', 220.0), (1.0, 1000.0)], "
                           "unit='nm')")
    assert eval(repr(in_nm)) == in_nm and pickle.loads(pickle.dumps(in_nm)) == in_nm  # noqa: S307
    assert Stack(layers, unit=1e-3) == in_nm and Stack(in_nm) == in_nm
    assert Stack(layers, unit="µm") == Stack(layers)
    # a stack of numbers has no unit: its lengths are the wavelength's
    numbers = [(1.444, 1.0), (3.476, 0.22), (1.0, 1.0)]
    assert Stack(numbers, unit="nm") == Stack(numbers)
    assert Stack(numbers).unit is None and not Stack(numbers).has_materials
    assert repr(Stack(numbers, unit="nm")) == "Stack([(1.444, 1.0), (3.476, 0.22), (1.0, 1.0)])"
    with pytest.raises(ValueError, match="argument 'unit'"):
        Stack(numbers, unit="furlong")


@pytest.mark.parametrize("layers, error, message", [
    ([("SiO3", 1.0), (1.0, 1.0)], ValueError, "layer 0: no built-in material 'SiO3'"),
    ([(1.444, 1.0), (SiO2, "x")], TypeError, "argument 'layers'"),
    ([(SiO2, 1.0), (1.0, 1.0, 1.0)], TypeError, "an \\(n, d\\) pair has 2 items, not 3"),
])
def test_a_stack_refuses_unknown_materials_and_bad_layers(layers, error, message):
    with pytest.raises(error, match=message):
        Stack(layers)


# ---- resolution at a wavelength -------------------------------------------------------------

def test_at_a_wavelength_every_material_gives_its_index():
    stack = Stack(MATERIAL_STACKS["coupled sapphire and silicon"])
    numbers = stack.at(WAVELENGTH)
    assert not numbers.has_materials
    expected = [(n if isinstance(n, float) else n.n(WAVELENGTH), d) for n, d in stack]
    assert numbers.layers == tuple(expected)
    assert stack.dn_dwavelength(WAVELENGTH) == tuple(
        0.0 if isinstance(n, float) else n.dn_dwavelength(WAVELENGTH) for n, _ in stack)
    plain = Stack([(1.444, 1.0), (2.0, 0.5), (1.0, 1.0)])
    assert plain.at(WAVELENGTH) is plain and plain.dn_dwavelength(WAVELENGTH) == (0.0,) * 3


def test_a_stack_in_nanometres_is_resolved_at_wavelengths_in_nanometres():
    in_um = Stack([("SiO2", 1.0), ("Si", 0.22), (1.0, 1.0)])
    in_nm = Stack([("SiO2", 1000.0), ("Si", 220.0), (1.0, 1000.0)], unit="nm")
    for (n_um, _), (n_nm, _) in zip(in_um.at(1.55), in_nm.at(1550)):
        assert n_nm == pytest.approx(n_um, rel=1e-14)
    slopes_um, slopes_nm = in_um.dn_dwavelength(1.55), in_nm.dn_dwavelength(1550)
    assert slopes_nm == pytest.approx([s * 1e-3 for s in slopes_um], rel=1e-12)
    mode_um = find_modes(in_um, wavelength=1.55)[0]
    mode_nm = find_modes(in_nm, wavelength=1550)[0]
    assert mode_nm.neff == pytest.approx(mode_um.neff, abs=1e-12)
    assert mode_nm.group_index() == pytest.approx(mode_um.group_index(), abs=1e-10)


def test_lossy_materials_resolve_to_their_complex_index():
    stack = Stack([(SiO2, 1.0), (Au, 0.05), (1.0, 1.0)])
    resolved = stack.at(WAVELENGTH)
    assert resolved.lossy and resolved[1] == (Au.n(WAVELENGTH), 0.05)
    assert Stack([(SiO2, 1.0), (Constant(2 + 0.1j, "absorber"), 0.1), (1.0, 1.0)]).at(1.55)[1][0] == 2 + 0.1j
    # The glass-side plasmon of a gold film, as find_modes gives it for the numbers.
    modes = find_modes(stack, wavelength=WAVELENGTH, polarization=Polarization.TM)
    expected = find_modes(resolved, wavelength=WAVELENGTH, polarization=Polarization.TM)
    assert [m.neff for m in modes] == [m.neff for m in expected] and modes
    # A complex index given as a number beside a material.
    assert Stack([(SiO2, 1.0), (0.5 + 9j, 0.05), (1.0, 1.0)]).at(WAVELENGTH)[1] == (0.5 + 9j, 0.05)


@pytest.mark.parametrize("layers, message", [
    # inside the pole of this law at 0.1 um, n**2 < 0
    ([(1.0, 1.0), (Sellmeier([1.0], [0.0101], name="pole"), 0.1), (1.0, 1.0)],
     "layer 1: pole has no positive finite index"),
])
def test_materials_without_an_index_are_refused(layers, message):
    stack = Stack(layers)  # the stack is a valid value; it has no modes there
    wavelength = 0.1 if "pole" in message else WAVELENGTH
    for call in (lambda: stack.at(wavelength), lambda: find_modes(stack, wavelength=wavelength),
                 lambda: find_modes(stack, 2 * math.pi / wavelength)):
        with warnings.catch_warnings():
            warnings.simplefilter("ignore", WavelengthRangeWarning)
            with pytest.raises(ValueError, match=message):
                call()


@pytest.mark.parametrize("wavelength", [0.0, -1.55, math.inf, math.nan])
def test_at_refuses_a_wavelength_that_is_not_positive_and_finite(wavelength):
    with pytest.raises(ValueError, match="argument 'wavelength' must be positive and finite"):
        Stack(MATERIAL_STACKS["SOI"]).at(wavelength)


def test_a_wavelength_outside_a_range_warns_at_the_line_that_asked():
    stack = Stack([(SiO2, 1.0), (GaAs, 0.5), (1.0, 1.0)])
    for call in (lambda: stack.at(1.55), lambda: find_modes(stack, wavelength=1.55)):
        with pytest.warns(WavelengthRangeWarning, match="GaAs: wavelength 1.55 um outside") as caught:
            call()
        assert len(caught) == 1 and caught[0].filename == __file__


# ---- modes and their group index ------------------------------------------------------------

@pytest.mark.parametrize("name, polarization", CASES)
def test_find_modes_is_the_stack_at_the_wavelength_bit_for_bit(name, polarization):
    stack = Stack(MATERIAL_STACKS[name])
    numbers = stack.at(WAVELENGTH)
    ours = find_modes(stack, wavelength=WAVELENGTH, polarization=polarization)
    theirs = find_modes(numbers, wavelength=WAVELENGTH, polarization=polarization)
    assert ours and [m.beta for m in ours] == [m.beta for m in theirs]
    assert all(m.stack == numbers and m.material_stack == stack for m in ours)
    by_omega = find_modes(MATERIAL_STACKS[name], 2 * math.pi / WAVELENGTH, polarization)
    assert [m.neff for m in by_omega] == pytest.approx([m.neff for m in ours], abs=1e-13)


@pytest.mark.parametrize("name, polarization", CASES)
def test_the_group_index_includes_the_material_dispersion(name, polarization):
    stack = Stack(MATERIAL_STACKS[name])
    slope = derivative(lambda w: neffs_at(stack, polarization, w), WAVELENGTH, 1e-4)
    modes = find_modes(stack, wavelength=WAVELENGTH, polarization=polarization)
    assert len(slope) == len(modes)
    for mode in modes:
        expected = mode.neff - WAVELENGTH * slope[mode.order]
        assert mode.group_index() == pytest.approx(expected, abs=1e-7)
        # normal dispersion in every material raises the group index
        waveguide_only = mode.group_index([0.0] * len(stack))
        assert mode.group_index() > waveguide_only
        numbers = find_modes(mode.stack, wavelength=WAVELENGTH, polarization=polarization)
        assert waveguide_only == numbers[mode.order].group_index()
        explicit = mode.group_index(stack.dn_dwavelength(WAVELENGTH))
        assert explicit == mode.group_index()


@pytest.mark.parametrize("polarization", [TE, TM])
def test_constant_materials_give_the_group_index_without_dispersion(polarization):
    numbers = [(1.444, 1.0), (3.476, 0.22), (1.444, 0.5), (3.476, 0.22), (1.0, 1.0)]
    constants = Stack([(Constant(n, f"n={n}"), d) for n, d in numbers])
    ours = find_modes(constants, wavelength=WAVELENGTH, polarization=polarization)
    theirs = find_modes(numbers, wavelength=WAVELENGTH, polarization=polarization)
    assert [m.group_index() for m in ours] == [m.group_index() for m in theirs]
    assert [m.power_fractions().tolist() for m in ours] == [
        m.power_fractions().tolist() for m in theirs]


def test_a_mode_of_a_stack_with_materials_pickles_with_its_dispersion():
    for mode in find_modes(MATERIAL_STACKS["coupled sapphire and silicon"], wavelength=WAVELENGTH):
        copy = pickle.loads(pickle.dumps(mode))
        assert copy == mode and hash(copy) == hash(mode)
        assert copy.material_stack == mode.material_stack
        assert copy.group_index() == mode.group_index()
    # a Mode built on the stack with materials resolves it as find_modes does
    built = Mode(mode.material_stack, mode.omega, mode.polarization, mode.order, mode.beta,
                 mode.neff, wavelength=WAVELENGTH)
    assert built == mode and built.stack == mode.stack
    numeric = find_modes(mode.stack, wavelength=WAVELENGTH)[0]
    assert numeric.material_stack is None and numeric != find_modes(
        MATERIAL_STACKS["coupled sapphire and silicon"], wavelength=WAVELENGTH)[0]


# ---- the group index of complex modes -------------------------------------------------------

# An absorbing nitride: Si3N4's n with a k that falls with the wavelength, so
# that dn/dwavelength is complex.
ABSORBING_NITRIDE = Combined(Si3N4, Tabulated([1.4, 1.7], [0.0, 0.0], k=[3e-3, 1e-3]),
                             name="absorbing nitride")
COMPLEX_CASES = {
    "silver film TM": ([("SiO2", 1.0), ("Ag", 0.02), ("SiO2", 1.0)], TM),
    "SOI TE, lossless": (MATERIAL_STACKS["SOI"], TE),
    "absorbing nitride strip TE": ([("SiO2", 1.0), (ABSORBING_NITRIDE, 0.8), ("SiO2", 1.0)], TE),
    "absorbing nitride strip TM": ([("SiO2", 1.0), (ABSORBING_NITRIDE, 0.8), ("SiO2", 1.0)], TM),
}


def complex_modes_at(stack, polarization, omega):
    """The guided modes from the search in the complex plane, also for a lossless stack."""
    modes = find_modes(stack, omega, polarization, kinds=("guided", "leaky"))
    return [mode for mode in modes if isinstance(mode, ComplexMode) and mode.kind == "guided"]


@pytest.mark.parametrize("name", list(COMPLEX_CASES))
def test_the_group_index_of_complex_modes_includes_the_material_dispersion(name):
    # c*d(beta)/d(omega) by central differences of beta(omega) = omega*neff(omega),
    # every material re-evaluated at 2*pi/omega, each mode followed by its neff.
    layers, polarization = COMPLEX_CASES[name]
    stack = Stack(layers)
    omega = 2 * math.pi / WAVELENGTH
    modes = complex_modes_at(stack, polarization, omega)
    assert modes, name

    def betas(at):
        there = [mode.neff for mode in complex_modes_at(stack, polarization, at)]
        return [at * min(there, key=lambda neff: abs(neff - mode.neff)) for mode in modes]

    # The sum over the index sensitivities is exact; the differences carry
    # neff's rounding over the step, about 1e-15/1e-4, and an error of order
    # 1e-16 from the step itself after the extrapolation.
    slopes = derivative(betas, omega, 1e-4 * omega)
    for mode, slope in zip(modes, slopes):
        assert mode.material_stack == stack and mode.stack == stack.at(mode.wavelength)
        assert mode.group_index() == pytest.approx(slope.real, rel=1e-10), (name, mode)
        assert mode.group_index() != pytest.approx(mode.group_index([0.0] * len(stack)), rel=1e-3)
        assert mode.group_index(stack.dn_dwavelength(mode.wavelength)) == mode.group_index()


def test_a_lossless_complex_mode_has_the_group_index_of_the_real_mode():
    stack = Stack(MATERIAL_STACKS["SOI"])
    for polarization in (TE, TM):
        real = find_modes(stack, wavelength=WAVELENGTH, polarization=polarization)
        complex_modes = complex_modes_at(stack, polarization, 2 * math.pi / WAVELENGTH)
        assert len(real) == len(complex_modes) >= 1
        for mode, reference in zip(complex_modes, real):
            assert mode.group_index() == pytest.approx(reference.group_index(), abs=1e-12)
            assert mode.real_mode().group_index() == pytest.approx(reference.group_index(), abs=1e-12)
            assert mode.real_mode().material_stack == stack


@pytest.mark.parametrize("polarization", [TE, TM])
def test_complex_modes_of_numbers_keep_the_group_index_without_dispersion(polarization):
    numbers = [(1.444, 1.0), (3.476 + 0.01j, 0.22), (1.0, 1.0)]
    constants = Stack([(Constant(n, f"n={n}"), d) for n, d in numbers])
    ours = find_modes(numbers, wavelength=WAVELENGTH, polarization=polarization)
    theirs = find_modes(constants, wavelength=WAVELENGTH, polarization=polarization)
    assert ours and all(mode.material_stack is None for mode in ours)
    for mode, other in zip(ours, theirs):
        assert mode.group_index() == mode.group_index([0.0] * len(numbers))
        assert other.group_index() == mode.group_index()
    assert round(find_modes(numbers, wavelength=WAVELENGTH)[0].group_index(), 3) == 3.594


def test_a_complex_mode_pickles_with_its_dispersion():
    stack = Stack(COMPLEX_CASES["silver film TM"][0])
    for mode in find_modes(stack, wavelength=WAVELENGTH, polarization=TM):
        copy = pickle.loads(pickle.dumps(mode))
        assert copy == mode and hash(copy) == hash(mode)
        assert copy.material_stack == stack and copy.group_index() == mode.group_index()
    # built on the stack with materials, it resolves the stack as find_modes does
    built = ComplexMode(stack, mode.omega, TM, mode.neff, mode.kind, order=mode.order,
                        outer_roots=mode.outer_roots, wavelength=WAVELENGTH)
    assert built == mode and built.stack == mode.stack
    with pytest.raises(TypeError, match="argument 'material_stack'"):
        ComplexMode(mode.stack, mode.omega, TM, mode.neff, mode.kind, material_stack=[1.0])
    with pytest.raises(ValueError, match="argument 'dn_dlambda'"):
        ComplexMode(mode.stack, mode.omega, TM, mode.neff, mode.kind, dn_dlambda=[0.0])


class _Fickle(list):
    """A layer pair whose index reads "Si" the first time and 3.476 after."""

    def __init__(self, items):
        super().__init__(items)
        self.reads = 0

    def __getitem__(self, i):
        self.reads += 1
        if i in (0, -2):
            return "Si" if self.reads == 1 else 3.476
        return super().__getitem__(i)

    def __iter__(self):
        return (self[i] for i in range(len(self)))


def test_a_stack_reads_each_item_of_a_layer_once():
    fickle = _Fickle([None, 0.22])
    stack = Stack([(1.444, 1), fickle, (1.0, 1)])
    assert fickle.reads == 2
    # What the first reading saw, throughout: silicon, not a placeholder.
    assert stack.has_materials and stack.layers[1][0].name == "Si"
    assert stack.at(1.55)[1][0] == pytest.approx(3.4764, abs=1e-3)
    assert len(find_modes(stack, wavelength=1.55)) == 1
