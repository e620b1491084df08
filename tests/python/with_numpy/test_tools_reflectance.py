"""ondulo_tools.reflectance and illuminated_field against closed forms and an
independent characteristic-matrix computation, under either interpreter."""
import math

import numpy as np
import pytest

from ondulo import Layer, Polarization
from ondulo_tools import (
    complex_layers,
    coupling_angles,
    degrees,
    guided_modes,
    illuminated_field,
    reflectance,
)

Z0 = 376.73031346177066
POLARIZATIONS = ["s", "p"]


def characteristic_matrix_response(layers, wavelength, u, polarization):
    """r and t from the product of the layers' characteristic matrices
    [[cos d, -i sin d / Y], [-i Y sin d, cos d]], Y = q (s) or q / n^2 (p):
    the textbook form, exact for a few layers of moderate thickness. Where
    q = 0 the matrix is its limit [[1, -i k0 d w], [0, 1]], w = 1 (s) or
    n^2 (p): the field inside is linear."""
    k0 = 2 * np.pi / wavelength
    n = np.array([complex(index) for index, _ in layers])
    q = np.sqrt(n * n - u * u + 0j)
    q = np.where(q.imag < 0, -q, q)
    y = q if polarization == "s" else q / (n * n)
    m = np.eye(2, dtype=complex)
    for j in range(1, len(layers) - 1):
        if q[j] == 0:
            w = 1 if polarization == "s" else n[j] * n[j]
            m = m @ np.array([[1, -1j * k0 * layers[j][1] * w], [0, 1]])
            continue
        delta = k0 * q[j] * layers[j][1]
        c, s = np.cos(delta), np.sin(delta)
        m = m @ np.array([[c, -1j * s / y[j]], [-1j * y[j] * s, c]])
    b, c = m @ np.array([1.0, y[-1]])
    denominator = y[0] * b + c
    return (y[0] * b - c) / denominator, 2 * y[0] / denominator


def random_stack(rng, inner, loss):
    layers = [(1.0 + rng.random(), 1.0)]
    layers += [(complex(1 + 3 * rng.random(), loss * rng.random()), 1.5 * rng.random()) for _ in range(inner)]
    return layers + [(complex(1 + 2 * rng.random(), loss * rng.random()), 1.0)]


def quarter_wave(n0, first, second, pairs, ns, wavelength):
    return [(n0, 1)] + [(first, wavelength / (4 * first)), (second, wavelength / (4 * second))] * pairs + [(ns, 1)]


# ---- one interface, one film, quarter-wave stacks -----------------------------------

@pytest.mark.parametrize("polarization", POLARIZATIONS)
@pytest.mark.parametrize("n1, n2", [(1.0, 1.5), (1.5, 1.0), (1.0, 3.476)])
def test_one_interface_follows_fresnel_over_an_array_of_angles(n1, n2, polarization):
    theta = np.linspace(0, np.pi / 2, 91)
    got = reflectance([(n1, 0), (n2, 0)], wavelength=0.633, angle=theta, polarization=polarization)
    c1 = np.cos(theta)
    c2 = np.sqrt(1 - (n1 / n2 * np.sin(theta)) ** 2 + 0j)
    if polarization == "s":
        r = (n1 * c1 - n2 * c2) / (n1 * c1 + n2 * c2)
    else:
        r = (n2 * c1 - n1 * c2) / (n2 * c1 + n1 * c2)
    assert got.R.shape == theta.shape and got.r.dtype == np.complex128
    np.testing.assert_allclose(got.r, r, rtol=0, atol=1e-13)  # the reference loses digits near grazing
    np.testing.assert_allclose(got.R + got.T, 1.0, rtol=0, atol=1e-14)
    np.testing.assert_allclose(got.A, 0.0, rtol=0, atol=1e-14)
    beyond = n1 * np.sin(theta) > n2
    assert (got.T[beyond] == 0).all() and np.allclose(got.R[beyond], 1.0, rtol=0, atol=1e-15)
    if polarization == "p":
        brewster = reflectance([(n1, 0), (n2, 0)], wavelength=0.633, angle=math.atan(n2 / n1), polarization="p")
        assert brewster.R < 1e-30


def test_normal_incidence_r_p_is_minus_r_s_and_names_agree():
    glass = [(1.0, 0), (1.5, 0)]
    s = reflectance(glass, wavelength=0.5, polarization=Polarization.TE)
    p = reflectance(glass, wavelength=0.5, polarization=Polarization.TM)
    assert s.R.shape == () and s.r == pytest.approx(-0.2, abs=1e-16) and p.r == pytest.approx(0.2, abs=1e-16)
    for te, tm in [("s", "p"), ("TE", "TM"), ("te", "tm"), (None, "P")]:
        assert reflectance(glass, wavelength=0.5, angle=0.3, polarization=te).r == \
            reflectance(glass, wavelength=0.5, angle=0.3, polarization=Polarization.TE).r
        assert reflectance(glass, wavelength=0.5, angle=0.3, polarization=tm).r == \
            reflectance(glass, wavelength=0.5, angle=0.3, polarization=Polarization.TM).r


@pytest.mark.parametrize("polarization", POLARIZATIONS)
def test_lossless_film_follows_airy(polarization):
    n0, n1, n2, d = 1.0, 2.1, 1.52, 0.37
    wavelength = np.linspace(0.4, 1.6, 241)
    theta = degrees(35.0)
    u = n0 * np.sin(theta)
    c0, c1, c2 = (np.sqrt(1 - (u / n) ** 2) for n in (n0, n1, n2))

    def interface(na, ca, nb, cb):
        if polarization == "s":
            return (na * ca - nb * cb) / (na * ca + nb * cb)
        return (nb * ca - na * cb) / (nb * ca + na * cb)

    r01, r12 = interface(n0, c0, n1, c1), interface(n1, c1, n2, c2)
    cosine = np.cos(2 * 2 * np.pi / wavelength * n1 * d * c1)
    denominator = 1 + (r01 * r12) ** 2 + 2 * r01 * r12 * cosine
    got = reflectance([(n0, 0), (n1, d), (n2, 0)], wavelength=wavelength, angle=theta, polarization=polarization)
    np.testing.assert_allclose(got.R, (r01**2 + r12**2 + 2 * r01 * r12 * cosine) / denominator, rtol=0, atol=1e-14)
    np.testing.assert_allclose(got.T, (1 - r01**2) * (1 - r12**2) / denominator, rtol=0, atol=1e-14)


@pytest.mark.parametrize("high_first", [True, False], ids=["(HL)^N", "(LH)^N"])
def test_quarter_wave_stack_at_its_design_wavelength(high_first):
    n0, nh, nl, ns, design = 1.0, 2.35, 1.46, 1.52, 0.8
    first, second = (nh, nl) if high_first else (nl, nh)
    for pairs in (1, 3, 8, 15):
        q = (first / second) ** (2 * pairs) * ns / n0
        for polarization in POLARIZATIONS:
            got = reflectance(quarter_wave(n0, first, second, pairs, ns, design), wavelength=design,
                              polarization=polarization)
            assert abs(got.R - ((1 - q) / (1 + q)) ** 2) < 1e-12, (pairs, polarization)
            assert abs(got.R + got.T - 1) < 1e-12


# ---- energy, reciprocity, an independent computation --------------------------------

@pytest.mark.parametrize("polarization", POLARIZATIONS)
def test_against_the_characteristic_matrices_with_energy_and_reciprocity(polarization):
    rng = np.random.default_rng(5)
    for trial in range(40):
        loss = 0.0 if trial % 2 else 0.4
        layers = random_stack(rng, 1 + trial % 8, loss)
        wavelength = 0.4 + rng.random()
        u = min(layers[0][0], layers[-1][0].real) * rng.random()
        got = reflectance(layers, wavelength=wavelength, tangential_index=u, polarization=polarization)
        r, t = characteristic_matrix_response(layers, wavelength, u, polarization)
        assert abs(got.r - r) < 1e-11 and abs(got.t - t) < 1e-11, trial
        if loss == 0.0:
            assert abs(got.R + got.T - 1) < 1e-12
        else:
            assert got.A >= -1e-15 and got.R >= 0 and got.T >= 0
        if layers[-1][0].imag == 0:
            back = reflectance(layers[::-1], wavelength=wavelength, tangential_index=u, polarization=polarization)
            assert back.T == pytest.approx(got.T, rel=1e-11, abs=1e-15), trial


@pytest.mark.parametrize("polarization", POLARIZATIONS)
def test_a_stack_of_many_distinct_layers_against_the_characteristic_matrices(polarization):
    # Forty distinct lossy layers, then the same forty again and a few
    # repeated from the start: many more distinct indices, thicknesses and
    # interfaces than a short stack has, each met again later.
    rng = np.random.default_rng(11)
    distinct = random_stack(rng, 40, 0.05)[1:-1]
    layers = [(1.4, 1.0)] + distinct + distinct + distinct[:5] + [(1.5 + 0.01j, 1.0)]
    for wavelength, u in [(0.6, 0.0), (0.9, 1.1), (1.3, 1.39)]:
        got = reflectance(layers, wavelength=wavelength, tangential_index=u, polarization=polarization)
        r, t = characteristic_matrix_response(layers, wavelength, u, polarization)
        assert abs(got.r - r) < 1e-10 and abs(got.t - t) < 1e-10, wavelength


@pytest.mark.parametrize("polarization", POLARIZATIONS)
def test_a_layer_at_its_critical_angle_follows_the_limit_of_its_matrix(polarization):
    # The third layer's index 1.3 is the tangential index at some points of
    # the array, next to points where it is not: the points are solved in
    # groups, and each group mixes both.
    stack = [(1.8, 0), (2.0, 0.2), (1.3, 0.5), (1.6, 0.25), (1.45, 0)]
    u = np.array([0.4, 1.3, 1.1, 1.3, np.nextafter(1.3, 0), 1.3, 1.7, 1.3, 1.3])
    got = reflectance(stack, wavelength=0.8, tangential_index=u, polarization=polarization)
    for point, tangential in enumerate(u):
        r, t = characteristic_matrix_response(stack, 0.8, tangential, polarization)
        assert abs(got.r[point] - r) < 1e-12 and abs(got.t[point] - t) < 1e-12, tangential
    np.testing.assert_allclose(got.R + got.T, 1.0, rtol=0, atol=1e-13)
    # Either side of the critical index the results tend to those at it.
    nearby = [reflectance([layer if layer[0] != 1.3 else (1.3 + change, layer[1]) for layer in stack],
                          wavelength=0.8, tangential_index=1.3, polarization=polarization) for change in (1e-7, -1e-7)]
    assert abs(nearby[0].r - got.r[1]) < 1e-4 and abs(nearby[1].r - got.r[1]) < 1e-4
    assert abs((nearby[0].r + nearby[1].r) / 2 - got.r[1]) < 1e-9
    field = illuminated_field(stack, wavelength=0.8, tangential_index=1.3, polarization=polarization,
                              plot_step=0.001)
    inside = (field.x >= 0.2) & (field.x < 0.7)
    along = (field.Ey if polarization == "s" else field.Hy)[inside]
    x = field.x[inside]
    line = along[0] + (along[-1] - along[0]) * (x - x[0]) / (x[-1] - x[0])
    assert np.isfinite(field.intensity).all()
    np.testing.assert_allclose(along, line, rtol=0, atol=1e-12 * np.abs(along).max())


@pytest.mark.parametrize("polarization", POLARIZATIONS)
def test_an_empty_layer_is_no_layer_even_at_grazing_incidence(polarization):
    angle = np.array([0.0, 0.7, np.pi / 2])
    for first, last in [(1.5, 1.5), (1.5, 1.2), (1.0, 1.5 + 0.1j)]:
        without = reflectance([(first, 0), (last, 0)], wavelength=0.6, angle=angle, polarization=polarization)
        for inner in (1.2, 2.0, 1.5, 0.2 + 3.4j):
            got = reflectance([(first, 0), (inner, 0.0), (last, 0)], wavelength=0.6, angle=angle,
                              polarization=polarization)
            for name in ("r", "t", "R", "T"):
                np.testing.assert_allclose(getattr(got, name), getattr(without, name), rtol=0, atol=1e-15,
                                           err_msg=f"{name}: {first} | {inner} | {last}")
    # Grazing: between equal media all passes, before another medium nothing.
    assert reflectance([(1.5, 0), (2.0, 0.0), (1.5, 0)], wavelength=0.6, angle=np.pi / 2).T == 1.0
    assert abs(reflectance([(1.5, 0), (2.0, 0.0), (1.2, 0)], wavelength=0.6, angle=np.pi / 2).R - 1) < 1e-15


def test_angle_tangential_index_degrees_and_omega_give_the_same_points():
    stack = [(1.5, 0), (0.2 + 3.4j, 0.05), (1.0, 0)]
    angles = np.array([0.1, 0.5, 0.9])
    by_angle = reflectance(stack, wavelength=0.633, angle=angles, polarization="p")
    by_index = reflectance(stack, omega=2 * np.pi / 0.633, tangential_index=1.5 * np.sin(angles), polarization="p")
    by_degrees = reflectance(stack, wavelength=0.633, angle=degrees(np.degrees(angles)), polarization="p")
    # The angle gives the first medium's q as n0*cos(angle), the tangential
    # index as sqrt(n0^2 - u^2): the same to rounding away from grazing.
    np.testing.assert_allclose(by_angle.r, by_index.r, rtol=1e-15, atol=0)
    np.testing.assert_allclose(by_degrees.R, by_angle.R, rtol=1e-14)
    # Broadcasting: each point of the grid is the point computed alone.
    grid = reflectance(stack, wavelength=np.array([0.5, 0.633])[:, None], angle=angles)
    assert grid.R.shape == (2, 3)
    assert grid.r[1, 2] == reflectance(stack, wavelength=0.633, angle=angles[2]).r


# ---- the surface plasmon and the modes ------------------------------------------------

def test_kretschmann_dip_at_the_plasmon_index():
    eps_metal = -11.6 + 1.2j  # gold at 633 nm
    prism = 1.515
    stack = [(prism, 0), (np.sqrt(eps_metal), 0.05), (1.0, 0)]
    plasmon = np.sqrt(eps_metal / (eps_metal + 1.0))  # the metal-air surface plasmon's effective index
    u = np.linspace(1.0, 1.2, 20001)
    p = reflectance(stack, wavelength=0.633, tangential_index=u, polarization="p")
    dip = u[np.argmin(p.R)]
    # Within the plasmon's own width Im(n_sp); the prism pulls it a little higher.
    assert abs(dip - plasmon.real) < plasmon.imag and dip > plasmon.real
    assert p.R.min() < 0.1 and p.A.max() > 0.9
    assert reflectance(stack, wavelength=0.633, tangential_index=dip, polarization="s").R > 0.8


def test_prism_coupling_dips_at_the_guided_modes():
    # A film on glass, lit through a prism across an air gap: each guided
    # mode of the film appears as a dip where n0*sin(angle) = n_eff. A
    # lossless stack reflects everything beyond the substrate's critical
    # angle, so the film absorbs a little, as real films do.
    film = [(1.0, 1.0), (2.0, 1.2), (1.46, 1.0)]
    wavelength = 0.633
    neffs = guided_modes(film, 2 * np.pi / wavelength, Polarization.TE)
    prism = [(2.2, 0), (1.0, 0.2), (2.0 + 1e-4j, 1.2), (1.46, 0)]
    u = np.linspace(1.47, 1.999, 200001)
    R = reflectance(prism, wavelength=wavelength, tangential_index=u).R
    assert len(neffs) == 5
    for neff in neffs:
        near = np.abs(u - neff) < 2e-3
        dip = np.argmin(np.where(near, R, np.inf))
        # The gap loads the modes only slightly: the dip sits within 1e-4 of n_eff.
        assert abs(u[dip] - neff) < 1e-4 and R[dip] < 0.95, neff
    between = np.abs(u[:, None] - np.asarray(neffs)[None, :]).min(axis=1) > 0.01
    assert R[between].min() > 0.98
    angles = coupling_angles(neffs, 2.2)
    np.testing.assert_allclose(2.2 * np.sin(angles), neffs, rtol=1e-14)


# ---- thick and many layers ----------------------------------------------------------

def test_thousands_of_layers_and_wavelengths_do_not_overflow():
    mirror = quarter_wave(1.0, 2.35, 1.46, 3000, 1.52, 0.8)
    got = reflectance(mirror, wavelength=np.array([0.8, 0.6]), angle=0.2, polarization="p")
    assert np.isfinite(got.r).all() and abs(got.R[0] - 1) < 1e-12
    thick = reflectance([(1.0, 0), (1.7, 1e6), (1.5, 0)], wavelength=np.linspace(0.5, 0.6, 7), angle=0.4)
    np.testing.assert_allclose(thick.R + thick.T, 1.0, rtol=0, atol=1e-12)
    absorbing = reflectance([(1.0, 0), (2.0 + 0.05j, 1e4), (1.0, 0)], wavelength=0.8)
    half_space = reflectance([(1.0, 0), (2.0 + 0.05j, 0)], wavelength=0.8)
    assert absorbing.T == 0.0 and abs(absorbing.R - half_space.R) < 1e-15


# ---- stacks in every form, and refusals ----------------------------------------------

def test_complex_indices_in_every_form():
    forms = [
        [Layer(1.0, 0), (complex(0.2, 3.4), 0.05), (1.5, 0)],
        [(1.0, 0), (np.complex128(0.2 + 3.4j), 0.05), (np.float64(1.5), 0)],
        [(1.0, 0), (np.complex64(0.2 + 3.4j), 0.05), (1.5, 0)],
        np.array([[1.0, 0], [0.2 + 3.4j, 0.05], [1.5, 0]]),
    ]
    expected = reflectance(forms[0], wavelength=0.6, angle=0.2, polarization="p")
    for form in forms[1:]:
        got = reflectance(form, wavelength=0.6, angle=0.2, polarization="p")
        tolerance = 1e-6 if isinstance(form[1][0], np.complex64) else 0
        assert abs(got.r - expected.r) <= tolerance
    assert complex_layers(forms[0]) == ((1 + 0j, 0.0), (0.2 + 3.4j, 0.05), (1.5 + 0j, 0.0))


@pytest.mark.parametrize(
    "call, error, message",
    [
        (lambda: reflectance([(1.0, 0), (1.5, 0)]), ValueError, "omega or wavelength"),
        (lambda: reflectance([(1.0, 0), (1.5, 0)], wavelength=1, omega=1), ValueError, "omega or wavelength"),
        (lambda: reflectance([(1.0, 0), (1.5, 0)], wavelength=[1, -1]), ValueError, "argument 'wavelength'"),
        (lambda: reflectance([(1.0, 0), (1.5, 0)], wavelength="red"), TypeError, "argument 'wavelength'"),
        (lambda: reflectance([(1.0, 0), (1.5, 0)], wavelength=1, angle=2.0), ValueError, "argument 'angle'"),
        (lambda: reflectance([(1.0, 0), (1.5, 0)], wavelength=1, angle=1, tangential_index=0.5), ValueError, "not both"),
        (lambda: reflectance([(1.0, 0), (1.5, 0)], wavelength=1, tangential_index=1.2), ValueError,
         "argument 'tangential_index'"),
        (lambda: reflectance([(1.0, 0), (1.5, 0)], wavelength=1, polarization="x"), TypeError, "argument 'polarization'"),
        (lambda: reflectance([(1.0, 0)], wavelength=1), ValueError, "at least two layers"),
        (lambda: reflectance([(1.0 + 0.1j, 0), (1.5, 0)], wavelength=1), ValueError, "layer 0 is the medium"),
        (lambda: reflectance([(1.0, 0), (1.5, 1), (1.5 - 0.1j, 0)], wavelength=1), ValueError,
         "layer 2 is the medium the light leaves into and must not have gain"),
        (lambda: reflectance([(1.0, 0), (-1.5, 1), (1.5, 0)], wavelength=1), ValueError, "negative real part"),
        (lambda: reflectance([(1.0, 0), (1.5, -1), (1.5, 0)], wavelength=1), ValueError, "layer 1 has the thickness -1"),
        (lambda: reflectance([(1.0, 0), ("glass", 1), (1.5, 0)], wavelength=1), TypeError, "argument 'layers'"),
        (lambda: reflectance("glass", wavelength=1), TypeError, "argument 'layers'"),
        (lambda: illuminated_field([(1.0, 0), (1.5, 0)], wavelength=[1, 2]), TypeError, "one wavelength"),
        (lambda: illuminated_field([(1.0, 0), (1.5, 0)], wavelength=1, plot_step=0), ValueError, "argument 'plot_step'"),
        # 2.3e9 samples, some 460 GB: refused before anything is allocated
        (lambda: illuminated_field([(1.0, 1), (1.5, 0.3), (1.0, 1)], wavelength=1, plot_step=1e-9), ValueError,
         "would take 2300000000 samples .* more than the 33554432"),
    ],
)
def test_refusals_name_the_argument(call, error, message):
    with pytest.raises(error, match=message.replace("(", r"\(").replace("-", r"\-")):
        call()


# ---- the field of the lit stack ------------------------------------------------------

@pytest.mark.parametrize("polarization", POLARIZATIONS)
def test_lit_field_carries_the_transmitted_power_and_stands_in_front(polarization):
    mirror = [(1.0, 1.0)] + [(2.3, 0.2 / 2.3), (1.45, 0.2 / 1.45)] * 6 + [(1.45, 0.4 / 1.45), (1.52, 0.5)]
    u = 0.5
    got = reflectance(mirror, wavelength=0.8, tangential_index=u, polarization=polarization)
    f = illuminated_field(mirror, wavelength=0.8, tangential_index=u, polarization=polarization, plot_step=0.002)
    flux = 0.5 * (f.Ey * f.Hz.conj() - f.Ez * f.Hy.conj()).real
    incident = 0.5 * math.sqrt(1 - u * u) / Z0
    np.testing.assert_allclose(flux / incident, got.T, rtol=0, atol=1e-11)
    front = f.x < 0
    k = 2 * np.pi / 0.8 * math.sqrt(1 - u * u)
    # |E|^2 in front: the incident and reflected waves, each of unit electric amplitude before r.
    tangential = np.exp(1j * k * f.x[front]) + got.r * np.exp(-1j * k * f.x[front])
    if polarization == "s":
        expected = np.abs(tangential) ** 2
    else:
        normal = u * (np.exp(1j * k * f.x[front]) + got.r * np.exp(-1j * k * f.x[front]))
        along = math.sqrt(1 - u * u) * (np.exp(1j * k * f.x[front]) - got.r * np.exp(-1j * k * f.x[front]))
        expected = np.abs(normal) ** 2 + np.abs(along) ** 2
    np.testing.assert_allclose(f.intensity[front], expected, rtol=1e-12, atol=1e-12)
    zeros = [f.Ex, f.Ez, f.Hy] if polarization == "s" else [f.Ey, f.Hx, f.Hz]
    assert all((component == 0).all() for component in zeros)
    assert f.x.dtype == np.float64 and f.x[0] == -1.0


# ---- near grazing incidence, against 50 digits ----------------------------------------

@pytest.fixture(scope="module")
def mpmath():
    return pytest.importorskip("mpmath", reason="the 50-digit reference needs mpmath")


def exact_response(mpmath, layers, omega, theta, polarization):
    """r, t, R and T from the product of the characteristic matrices (the
    form of ``characteristic_matrix_response``) at 50 digits, with the
    indices, thicknesses, omega and the angle taken as the binary numbers
    they are: the first medium's q is n0*cos(theta) and every other
    sqrt(n^2 - (n0*sin(theta))^2), both exact to 50 digits."""
    with mpmath.workdps(50):
        n = [mpmath.mpc(complex(index).real, complex(index).imag) for index, _ in layers]
        n0 = n[0].real
        angle = mpmath.mpf(theta)
        u = n0 * mpmath.sin(angle)
        q = [mpmath.mpc(n0 * mpmath.cos(angle))]
        for index in n[1:]:
            root = mpmath.sqrt(index * index - u * u)
            q.append(-root if root.imag < 0 else root)
        y = q if polarization == "s" else [qj / (nj * nj) for qj, nj in zip(q, n)]
        m = mpmath.eye(2)
        for j in range(1, len(layers) - 1):
            delta = mpmath.mpf(omega) * mpmath.mpf(layers[j][1]) * q[j]
            c, s = mpmath.cos(delta), mpmath.sin(delta)
            m = m * mpmath.matrix([[c, -1j * s / y[j]], [-1j * y[j] * s, c]])
        b = m[0, 0] + m[0, 1] * y[-1]
        c = m[1, 0] + m[1, 1] * y[-1]
        denominator = y[0] * b + c
        r = (y[0] * b - c) / denominator
        t = 2 * y[0] / denominator
        R = abs(r) ** 2
        T = y[-1].real / y[0].real * abs(t) ** 2
        return complex(r), complex(t), float(R), float(T)


GRAZING_STACKS = {
    "air | glass": [(1.0, 0), (1.5, 0)],
    "glass | silicon": [(1.5, 0), (3.476, 0)],
    # the last medium of the first medium's index: it takes the same q
    "air | film | air": [(1.0, 0), (2.1, 0.3), (1.0, 0)],
    # frustrated total reflection across an air gap
    "prism | gap | prism": [(1.5, 0), (1.0, 0.2), (1.5, 0)],
    "mirror with a metal film": [(1.0, 0), (2.35, 0.1), (1.46, 0.15), (0.2 + 3.4j, 0.03), (2.35, 0.1),
                                 (1.52, 0)],
}
#: pi/2 - delta for delta = 1e-4 ... 1e-9, and one of them on the other side of the normal
GRAZING_ANGLES = np.array([math.pi / 2 - delta for delta in (1e-4, 1e-5, 1e-6, 1e-7, 1e-8, 1e-9)]
                          + [-(math.pi / 2 - 1e-7)])
#: The inputs are exact binary numbers; the first medium's q is n0*cos(theta),
#: correct to its last bit, and T is proportional to it. What rounding the
#: result carries comes from u = n0*sin(theta) (one ulp, which enters the
#: other media's q^2 = n^2 - u^2 amplified by u^2/|n^2 - u^2| <= 4 for these
#: stacks) and from a few operations per layer of the recursion: a few dozen
#: ulps of R and T at most, whatever the distance from grazing.
GRAZING_TOLERANCE = 1e-14


@pytest.mark.parametrize("polarization", POLARIZATIONS)
@pytest.mark.parametrize("name", list(GRAZING_STACKS))
def test_near_grazing_incidence_r_and_t_keep_their_precision(mpmath, name, polarization):
    layers = GRAZING_STACKS[name]
    omega = 2 * math.pi / 0.8
    got = reflectance(layers, omega=omega, angle=GRAZING_ANGLES, polarization=polarization)
    for point, theta in enumerate(GRAZING_ANGLES):
        r, t, R, T = exact_response(mpmath, layers, omega, theta, polarization)
        where = f"{name}, {polarization}, pi/2 - {math.pi / 2 - abs(theta):.0e}"
        assert T > 0, where  # the reference is not the grazing limit
        assert abs(got.R[point] - R) <= GRAZING_TOLERANCE * R, where
        assert abs(got.T[point] - T) <= GRAZING_TOLERANCE * T, (where, got.T[point], T)
        assert abs(got.r[point] - r) <= GRAZING_TOLERANCE * abs(r), where
        assert abs(got.t[point] - t) <= GRAZING_TOLERANCE * abs(t), where


@pytest.mark.parametrize("polarization", POLARIZATIONS)
def test_the_lit_field_near_grazing_incidence_carries_the_exact_transmittance(mpmath, polarization):
    # The power crossing the last medium over the incident power, n0*cos(theta)/2Z0
    # of unit electric amplitude: the field's waves take the angle's q as the
    # reflectance does.
    layers = GRAZING_STACKS["mirror with a metal film"][:3] + [(1.52, 0.3)]
    omega = 2 * math.pi / 0.8
    for delta in (1e-5, 1e-7, 1e-9):
        theta = math.pi / 2 - delta
        T = exact_response(mpmath, layers, omega, theta, polarization)[3]
        f = illuminated_field(layers, omega=omega, angle=theta, polarization=polarization, plot_step=0.01)
        flux = 0.5 * (f.Ey * f.Hz.conj() - f.Ez * f.Hy.conj()).real
        incident = 0.5 * layers[0][0] * math.cos(theta) / Z0
        beyond = f.x >= 0.25
        np.testing.assert_allclose(flux[beyond] / incident, T, rtol=GRAZING_TOLERANCE * 10, atol=0,
                                   err_msg=f"pi/2 - {delta:.0e}")


def test_the_end_of_the_angle_range_is_grazing_incidence():
    # pi/2 as a float falls 6e-17 short of pi/2; it stands for pi/2 itself.
    for layers, T in [([(1.0, 0), (1.5, 0)], 0.0), ([(1.5, 0), (2.0, 0.1), (1.5, 0)], 0.0),
                      ([(1.5, 0), (1.5, 0.1), (1.5, 0)], 1.0)]:
        for polarization in POLARIZATIONS:
            got = reflectance(layers, wavelength=0.6, angle=np.array([np.pi / 2, -np.pi / 2]),
                              polarization=polarization)
            by_index = reflectance(layers, wavelength=0.6, tangential_index=layers[0][0],
                                   polarization=polarization)
            np.testing.assert_array_equal(got.T, [T, T])
            np.testing.assert_array_equal(got.r, [by_index.r, by_index.r])


@pytest.mark.parametrize("polarization", POLARIZATIONS)
def test_ordinary_angles_keep_their_results_to_rounding(polarization):
    # The angle's cosine in place of sqrt(n0^2 - u^2) changes the first
    # medium's q by an ulp or two where the square root does not cancel; a
    # tangential index keeps the square root, bit for bit.
    rng = np.random.default_rng(11)
    theta = degrees(np.linspace(0.0, 80.0, 17))
    for trial in range(20):
        layers = random_stack(rng, 1 + trial % 6, 0.0 if trial % 2 else 0.3)
        n0 = layers[0][0]
        by_angle = reflectance(layers, wavelength=0.7, angle=theta, polarization=polarization)
        by_index = reflectance(layers, wavelength=0.7, tangential_index=n0 * np.sin(theta),
                               polarization=polarization)
        np.testing.assert_allclose(by_angle.r, by_index.r, rtol=0, atol=1e-14, err_msg=str(trial))
        np.testing.assert_allclose(by_angle.T, by_index.T, rtol=1e-14, atol=1e-15, err_msg=str(trial))
    assert reflectance(layers, wavelength=0.7, polarization=polarization).r == \
        reflectance(layers, wavelength=0.7, angle=0.0, polarization=polarization).r


# ---- gain ----------------------------------------------------------------------------

@pytest.mark.parametrize("gain", [1e-3, 0.05])
@pytest.mark.parametrize("thickness", [0.3, 2.0])
def test_an_amplifying_film_returns_more_light_than_it_gets(gain, thickness):
    # Airy's sum of a film between two media at normal incidence, where s
    # and p agree: the film's index n1 - i*gain amplifies.
    n0, n1, n2, wavelength = 1.0, 2.0 - gain * 1j, 1.5, 1.55
    r01, r12 = (n0 - n1) / (n0 + n1), (n1 - n2) / (n1 + n2)
    t01, t12 = 2 * n0 / (n0 + n1), 2 * n1 / (n1 + n2)
    phase = np.exp(2j * np.pi / wavelength * n1 * thickness)
    denominator = 1 + r01 * r12 * phase ** 2
    expected_r = abs((r01 + r12 * phase ** 2) / denominator) ** 2
    expected_t = n2 / n0 * abs(t01 * t12 * phase / denominator) ** 2
    for polarization in ("s", "p"):
        result = reflectance([(n0, 0), (n1, thickness), (n2, 0)], wavelength=wavelength,
                             polarization=polarization)
        assert float(result.R) == pytest.approx(expected_r, rel=1e-12)
        assert float(result.T) == pytest.approx(expected_t, rel=1e-12)
        assert float(result.R + result.T) > 1 and float(result.A) < 0
