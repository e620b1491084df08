"""Guided modes of stacks whose layers have diagonal permittivity tensors,
against the closed form of a symmetric uniaxial slab solved in mpmath, the
isotropic stack they must equal when the components are equal, and the same
stack with a layer split in two."""
import math
import pickle

import mpmath
import pytest
from ondulo import Polarization

from ondulo_tools import (DiagonalIndex, Stack, audit, find_modes, guided_modes,
                          illuminated_field, reflectance, search_modes, sweep, uniaxial)
from ondulo_tools.materials import LiNbO3_e, LiNbO3_o

TE, TM = Polarization.TE, Polarization.TM


def slab_indices(substrate, core, d, k0, polarization, cover=None):
    """Every guided neff of a three-layer guide (cover defaults to the
    substrate), solved in mpmath from Maxwell's equations in each layer: TE
    sees ny, kx^2 = k0^2 ny^2 - beta^2; TM sees nx and nz,
    kx^2 = (nz/nx)^2 (k0^2 nx^2 - beta^2), with Hy and Hy'/nz^2 continuous.
    Mode m solves kx d = m pi + atan(rho_1) + atan(rho_2), rho_i the ratio
    of an outer medium's decay rate of Hy'/(eps_z Hy) (of Ey'/Ey in TE) to
    the core's kx/eps_z (kx)."""
    mpmath.mp.dps = 40
    outer = [tuple(mpmath.mpf(v) for v in medium) for medium in (substrate, cover or substrate)]
    nx, ny, nz = (mpmath.mpf(v) for v in core)
    k0 = mpmath.mpf(k0)
    d = mpmath.mpf(d)
    if polarization == TE:
        def kx(beta):
            return mpmath.sqrt(k0 ** 2 * ny ** 2 - beta ** 2)

        def rho(beta, medium):
            return mpmath.sqrt(beta ** 2 - k0 ** 2 * medium[1] ** 2) / kx(beta)
        low, high = k0 * max(m[1] for m in outer), k0 * ny
    else:
        def kx(beta):
            return nz / nx * mpmath.sqrt(k0 ** 2 * nx ** 2 - beta ** 2)

        def rho(beta, medium):
            cx, _, cz = medium
            gamma = cz / cx * mpmath.sqrt(beta ** 2 - k0 ** 2 * cx ** 2)
            return (gamma / cz ** 2) / (kx(beta) / nz ** 2)
        low, high = k0 * max(m[0] for m in outer), k0 * nx
    if high <= low:
        return []

    def mismatch(beta, m):
        # falls strictly with beta
        return (kx(beta) * d - m * mpmath.pi - mpmath.atan(rho(beta, outer[0]))
                - mpmath.atan(rho(beta, outer[1])))
    found = []
    m = 0
    while mismatch(low, m) > 0:
        a, b = low, high
        for _ in range(200):
            mid = (a + b) / 2
            if mismatch(mid, m) > 0:
                a = mid
            else:
                b = mid
        found.append(float((a + b) / 2 / k0))
        m += 1
    return found


# cladding, core and thickness: principal indices (nx, ny, nz); the core's
# thickness at k0 = 2 pi / 1.55
SLABS = [
    ((1.444,) * 3, (2.138, 2.211, 2.211), 0.6),   # optic axis normal to the film
    ((1.444,) * 3, (2.211, 2.138, 2.211), 0.6),   # in plane, across the propagation
    ((1.444,) * 3, (2.211, 2.211, 2.138), 0.6),   # along the propagation
    ((1.5, 1.45, 1.47), (1.9, 2.3, 2.6), 1.3),    # both anisotropic, biaxial core
    ((1.0, 1.0, 1.0), (3.0, 2.0, 1.6), 4.0),      # strong, thick and multimode
    ((1.6, 1.4, 1.3), (1.7, 1.5, 3.0), 2.5),      # TM light line set by nx alone
]


@pytest.mark.parametrize("cladding, core, d", SLABS)
@pytest.mark.parametrize("polarization", [TE, TM])
@pytest.mark.mpmath_oracle
def test_symmetric_slab_against_its_closed_form(cladding, core, d, polarization):
    k0 = 2 * math.pi / 1.55
    stack = Stack([(DiagonalIndex(*cladding), 1.0), (DiagonalIndex(*core), d),
                   (DiagonalIndex(*cladding), 1.0)])
    found = guided_modes(stack, k0, polarization)
    expected = slab_indices(cladding, core, d, k0, polarization)
    assert len(found) == len(expected) > 0
    for got, want in zip(found, expected):
        assert got == pytest.approx(want, rel=4e-15, abs=0)


# substrate, core, cover and thickness
GUIDES = [
    ((1.444,) * 3, (2.138, 2.211, 2.211), (1.0,) * 3, 0.6),
    ((1.444,) * 3, (2.211, 2.138, 2.211), (1.0,) * 3, 0.9),
    ((2.1, 1.7, 1.7), (2.2, 2.0, 2.5), (1.3, 1.5, 1.2), 2.0),   # uniaxial substrate, axis x
    ((1.7, 1.95, 1.7), (2.2, 2.0, 2.5), (1.0,) * 3, 2.0),       # ... axis y
]


@pytest.mark.parametrize("substrate, core, cover, d", GUIDES)
@pytest.mark.parametrize("polarization", [TE, TM])
@pytest.mark.mpmath_oracle
def test_asymmetric_guide_against_its_closed_form(substrate, core, cover, d, polarization):
    k0 = 2 * math.pi / 1.55
    stack = [(DiagonalIndex(*substrate), 1.0), (DiagonalIndex(*core), d),
             (DiagonalIndex(*cover), 1.0)]
    found = guided_modes(stack, k0, polarization)
    expected = slab_indices(substrate, core, d, k0, polarization, cover=cover)
    assert len(found) == len(expected) > 0
    for got, want in zip(found, expected):
        assert got == pytest.approx(want, rel=4e-15, abs=0)


def decaying_mismatch(layers, k0, beta, polarization):
    """For a stack of (nx, ny, nz, d) rows, in mpmath: the field u (Ey or
    Hy) that decays into the first medium carried across every layer with
    (u, p u') continuous, p = 1 (TE) or 1/nz^2 (TM), then p u' + p gamma u in
    the last medium, which is zero exactly at a guided mode. It has no poles,
    so its sign changes are its roots."""
    def medium(nx, ny, nz):
        if polarization == TE:
            return mpmath.mpf(1), k0 ** 2 * ny ** 2 - beta ** 2
        return 1 / nz ** 2, (nz / nx) ** 2 * (k0 ** 2 * nx ** 2 - beta ** 2)
    rows = [tuple(mpmath.mpf(v) for v in row) for row in layers]
    p, kappa2 = medium(*rows[0][:3])
    u, flux = mpmath.mpf(1), p * mpmath.sqrt(-kappa2)
    for nx, ny, nz, d in rows[1:-1]:
        p, kappa2 = medium(nx, ny, nz)
        kappa = mpmath.sqrt(kappa2)  # imaginary where the field decays
        c, sine = mpmath.cos(kappa * d), mpmath.sin(kappa * d)
        u, flux = (u * c + flux * (d * mpmath.sinc(kappa * d)) / p,
                   -p * kappa * u * sine + flux * c)
    p, kappa2 = medium(*rows[-1][:3])
    return mpmath.re(flux + p * mpmath.sqrt(-kappa2) * u)


# five and seven layers: coupled anisotropic cores, anisotropic barriers
MULTILAYERS = [
    [(1.444, 1.444, 1.444, 0), (2.138, 2.211, 2.211, 0.5), (1.6, 1.5, 1.9, 0.4),
     (2.211, 2.138, 2.211, 0.7), (1.0, 1.0, 1.0, 0)],
    [(1.5, 1.45, 1.47, 0), (2.6, 2.3, 1.9, 0.8), (1.5, 1.6, 1.5, 0.3), (2.3, 2.6, 2.9, 1.1),
     (1.7, 1.4, 1.2, 0.2), (2.0, 2.0, 2.0, 0.6), (1.55, 1.5, 1.45, 0)],
]


@pytest.mark.parametrize("rows", MULTILAYERS)
@pytest.mark.parametrize("polarization", [TE, TM])
@pytest.mark.mpmath_oracle
def test_multilayer_modes_are_the_roots_of_the_field_mismatch(rows, polarization):
    mpmath.mp.dps = 20
    k0 = 2 * math.pi / 1.55
    found = guided_modes([(DiagonalIndex(*row[:3]), row[3]) for row in rows], k0, polarization)
    component = 1 if polarization == TE else 0  # the index that sets the light lines
    low = k0 * max(rows[0][component], rows[-1][component])
    high = k0 * max(row[component] for row in rows)
    grid = [low + (high - low) * (j + 0.5) / 1000 for j in range(1000)]
    signs = [decaying_mismatch(rows, k0, beta, polarization) > 0 for beta in grid]
    roots = sum(a != b for a, b in zip(signs, signs[1:]))
    assert len(found) == roots > 1
    for neff in found:
        beta = neff * k0
        below = decaying_mismatch(rows, k0, beta * (1 - 1e-13), polarization)
        above = decaying_mismatch(rows, k0, beta * (1 + 1e-13), polarization)
        assert (below > 0) != (above > 0)
    assert found == sorted(found, reverse=True)


def test_tm_light_line_is_that_of_nx():
    # A TM mode is guided above k0*nx of the outer media: with nx of the
    # cladding above the core's nz but below its nx, modes remain; with nx of
    # the cladding above the core's nx none can.
    k0 = 2 * math.pi / 1.55
    core = DiagonalIndex(2.0, 2.0, 1.5)
    kept = guided_modes([(DiagonalIndex(1.8, 1.4, 1.4), 1), (core, 2.0), (1.4, 1)], k0, TM)
    assert kept and all(n > 1.8 for n in kept)
    assert guided_modes([(DiagonalIndex(2.05, 1.4, 1.4), 1), (core, 2.0), (1.4, 1)], k0, TM) == []


ISOTROPIC = [
    [(1.444, 1), (3.476, 0.22), (1.0, 1)],
    [(1.0, 1), (3.47, 5.0), (1.444, 1)],
    [(1.45, 1), (3.4, 0.3), (1.6, 0.5), (3.4, 0.3), (1.6, 0.7), (1.45, 1)],
    [(1.5, 1), (1.5, 2.0), (1.5, 1)],
    [(1.0, 1), (2.0, 0.0), (1.9, 40.0), (1.2, 1)],
]


@pytest.mark.parametrize("layers", ISOTROPIC)
@pytest.mark.parametrize("polarization", [TE, TM])
def test_equal_components_give_the_isotropic_modes_bit_for_bit(layers, polarization):
    k0 = 2 * math.pi / 1.55
    isotropic = guided_modes(layers, k0, polarization)
    tensors = [(DiagonalIndex(n, n, n), d) for n, d in layers]
    assert guided_modes(tensors, k0, polarization) == isotropic
    # and mixed: every other layer a tensor
    mixed = [(DiagonalIndex(n, n, n), d) if j % 2 else (n, d) for j, (n, d) in enumerate(layers)]
    assert guided_modes(mixed, k0, polarization) == isotropic


@pytest.mark.parametrize("polarization", [TE, TM])
def test_splitting_a_layer_in_two_keeps_the_modes(polarization):
    k0 = 2 * math.pi / 1.55
    core = uniaxial(2.211, 2.138, axis="x")
    buffer = DiagonalIndex(1.7, 1.6, 1.8)
    whole = [(1.444, 1), (buffer, 0.4), (core, 1.2), (1.0, 1)]
    split = [(1.444, 1), (buffer, 0.2), (buffer, 0.2), (core, 0.6), (core, 0.6), (1.0, 1)]
    a = guided_modes(whole, k0, polarization)
    b = guided_modes(split, k0, polarization)
    assert len(a) == len(b) > 1
    for x, y in zip(a, b):
        assert x == pytest.approx(y, rel=1e-14, abs=0)


def test_axis_of_uniaxial_and_its_materials():
    assert uniaxial(1.5, 1.7, "x") == DiagonalIndex(1.7, 1.5, 1.5)
    assert uniaxial(1.5, 1.7, "y") == DiagonalIndex(1.5, 1.7, 1.5)
    assert uniaxial(1.5, 1.7) == DiagonalIndex(1.5, 1.5, 1.7)
    with pytest.raises(ValueError, match="axis"):
        uniaxial(1.5, 1.7, "w")
    # x-cut film, axis across the propagation: TE sees ne, TM no and no.
    stack = Stack([("SiO2", 2.0), (uniaxial("LiNbO3_o", "LiNbO3_e", axis="y"), 0.6), (1.0, 2.0)])
    assert stack.has_materials and stack.anisotropic
    wavelength = 1.55
    no, ne = LiNbO3_o.n(wavelength), LiNbO3_e.n(wavelength)
    from ondulo_tools.materials import SiO2
    numbers = [(SiO2.n(wavelength), 2.0), (DiagonalIndex(no, ne, no), 0.6), (1.0, 2.0)]
    for polarization in (TE, TM):
        assert (guided_modes(stack, wavelength=wavelength, polarization=polarization)
                == guided_modes(numbers, wavelength=wavelength, polarization=polarization))
    # TE sees ne alone: the same as an isotropic film of ne.
    assert (guided_modes(numbers, wavelength=wavelength, polarization=TE)
            == guided_modes([(SiO2.n(wavelength), 2.0), (ne, 0.6), (1.0, 2.0)],
                            wavelength=wavelength, polarization=TE))


def test_stack_keeps_the_tensor_and_pickles():
    index = DiagonalIndex(2.21, 2.14, 2.21)
    stack = Stack([(1.444, 1), (index, 0.6), (1.0, 1)])
    assert stack[1] == (index, 0.6) and stack.anisotropic and not stack.has_materials
    assert repr(stack) == "Stack([(1.444, 1.0), (DiagonalIndex(nx=2.21, ny=2.14, nz=2.21), 0.6), (1.0, 1.0)])"
    assert pickle.loads(pickle.dumps(stack)) == stack
    with_materials = Stack([("SiO2", 1), (uniaxial("LiNbO3_o", "LiNbO3_e", "x"), 0.6), (1.0, 1)])
    assert pickle.loads(pickle.dumps(with_materials)) == with_materials
    resolved = with_materials.at(1.55)
    assert resolved[1][0] == DiagonalIndex(LiNbO3_e.n(1.55), LiNbO3_o.n(1.55), LiNbO3_o.n(1.55))
    assert not Stack([(1.444, 1), (3.4, 0.2), (1.0, 1)]).anisotropic


@pytest.mark.parametrize("arguments, error, text", [
    ((0.0, 1.5, 1.5), ValueError, "nx"),
    ((1.5, float("nan"), 1.5), ValueError, "ny"),
    ((1.5, 1.5, 1.5 + 0.1j), TypeError, "nz"),
    ((1.5, "no such material", 1.5), ValueError, "ny"),
])
def test_bad_components_are_refused(arguments, error, text):
    with pytest.raises(error, match=text):
        DiagonalIndex(*arguments)


ANISOTROPIC = [(1.444, 1), (uniaxial(2.211, 2.138, "x"), 0.6), (1.0, 1)]


WITH_MATERIALS = [("SiO2", 1), (uniaxial("LiNbO3_o", "LiNbO3_e", "x"), 0.6), (1.0, 1)]


# each call, and whether it takes stacks with materials at all (those that do
# not refuse the SiO2 layer before the tensor)
@pytest.mark.parametrize("call, takes_materials", [
    (lambda stack: find_modes(stack, wavelength=1.55), True),
    (lambda stack: find_modes(stack, wavelength=1.55, kinds=("guided", "leaky")), True),
    (lambda stack: reflectance(stack, 1.55, 0.1), False),
    (lambda stack: illuminated_field(stack, 1.55, 0.1), False),
    (lambda stack: search_modes(stack, 2 * math.pi / 1.55), False),
    (lambda stack: sweep(stack, [1.5, 1.55]), False),
    (lambda stack: audit(stack, 2 * math.pi / 1.55), False),
    (lambda stack: Stack(stack).dn_dwavelength(1.55), True),
    (lambda stack: Stack(stack)._wavelength_derivatives(1.55), True),
    (lambda stack: Stack(stack)._thermo_optic_coefficients(), True),
], ids=["find_modes", "find_modes_leaky", "reflectance", "illuminated_field", "search_modes",
        "sweep", "audit", "dn_dwavelength", "wavelength_derivatives", "thermo_optic"])
def test_what_does_not_take_anisotropic_layers_yet_refuses_them(call, takes_materials):
    stacks = [ANISOTROPIC, Stack(ANISOTROPIC)] + ([Stack(WITH_MATERIALS)] if takes_materials else [])
    for layers in stacks:
        with pytest.raises(TypeError, match="anisotropic"):
            call(layers)


def test_lossy_component_is_refused_when_resolved():
    stack = Stack([("SiO2", 1), (DiagonalIndex("Ag", 1.5, 1.5), 0.05), (1.0, 1)])
    with pytest.raises(ValueError, match="lossy"):
        guided_modes(stack, wavelength=1.55)
