"""Labelled sweeps of lossy stacks and leaky modes: the complex search at
every point, and labels that follow each mode by continuity, checked
against closed-form relations solved in mpmath, exponential leakage laws
and guides whose modes cross."""
import cmath
import math

import mpmath
import numpy as np
import pytest

from ondulo import Polarization
from ondulo_tools import Stack, find_modes, guided_modes, load_sweep, sweep
from ondulo_tools.mode_tracking import assignment

TE, TM = Polarization.TE, Polarization.TM
SILVER = 0.145 + 11.438j  # at 1.55 um
SILICA, SILICON = 1.444, 3.476


def labels_present(values):
    """The labels that hold a value at some point of a 1-d sweep."""
    return [m for m in range(values.shape[-1]) if np.any(~np.isnan(values[..., m]))]


def assert_one_unbroken_curve(values):
    """A label's values along the axis: present at every point."""
    assert not np.any(np.isnan(values)), values


# ------------------------------------------------------------ SOI leakage


def soi_on_silicon(oxide):
    """Silicon on oxide on a silicon substrate, the air first: the guide
    leaks through the oxide into the substrate."""
    return [(1.0, 1.0), (SILICON, 0.22), (SILICA, oxide), (SILICON, 1.0)]


def slab_root(polarization, cover, core, substrate, thickness, wavelength, start):
    """The guided mode of the lossless slab on a half-infinite substrate:
    k d = atan(r1 g1/k) + atan(r3 g3/k), r = 1 (TE) or n_core^2/n^2 (TM)."""
    mpmath.mp.dps = 30
    k0 = 2 * mpmath.pi / wavelength

    def f(n):
        k = k0 * mpmath.sqrt(core**2 - n**2)
        g1, g3 = k0 * mpmath.sqrt(n**2 - cover**2), k0 * mpmath.sqrt(n**2 - substrate**2)
        r1 = 1 if polarization == TE else core**2 / cover**2
        r3 = 1 if polarization == TE else core**2 / substrate**2
        return k * thickness - mpmath.atan(r1 * g1 / k) - mpmath.atan(r3 * g3 / k)

    return float(mpmath.findroot(f, start))


@pytest.mark.parametrize("polarization, start", [(TE, 2.8), (TM, 2.0)])
@pytest.mark.mpmath_oracle
def test_soi_leakage_falls_exponentially_with_the_oxide(polarization, start):
    """Im neff of the SOI guide's leaky mode falls as exp(-2 gamma t) with
    the oxide's thickness t, gamma = k0 sqrt(Re neff^2 - n_oxide^2) its decay
    in the oxide; its Re neff tends to the mode of silicon on a half-infinite
    oxide. One label carries it at every thickness, leaky throughout."""
    oxides = np.linspace(0.8, 1.6, 9)
    wavelength = 1.55
    bound = slab_root(polarization, 1.0, SILICON, SILICA, 0.22, wavelength, start)
    region = (bound - 0.2, bound + 0.2, 0.0, 0.05)
    result = sweep(soi_on_silicon, wavelength=[wavelength], oxide=oxides,
                   polarization=polarization, kinds=("guided", "leaky"), region=region,
                   quantities=("neff", "kind", "kind_changed", "group_index", "beta2"))
    neff = result["neff"][0, :, 0, :]
    assert neff.dtype == np.complex128
    assert np.all(np.isnan(result["group_index"])) and np.all(np.isnan(result["beta2"]))
    (label,) = labels_present(neff)
    curve = neff[:, label]
    assert_one_unbroken_curve(curve)
    np.testing.assert_array_equal(result["kind"][0, :, 0, label], 1.0)
    np.testing.assert_array_equal(result["kind_changed"][0, :, 0, label], 0.0)
    k0 = 2 * math.pi / wavelength
    gamma = k0 * np.sqrt(curve.real**2 - SILICA**2)
    slopes = np.diff(np.log(curve.imag)) / np.diff(oxides)
    np.testing.assert_allclose(slopes, -2 * 0.5 * (gamma[1:] + gamma[:-1]), rtol=2e-3)
    assert abs(curve[-1].real - bound) < 1e-6


# ------------------------------------------------------ plasmons of a film


def film(thickness):
    return [(SILICA, 1.0), (SILVER, thickness), (SILICA, 1.0)]


def film_plasmons(thickness, wavelength):
    """The guided roots of a silver film in silica from its even and odd
    relations in Hy, (g_m/e_m) tanh(g_m k0 d/2)^(+-1) + g_d/e_d = 0, at 30
    digits, started from the interface plasmon, next to the silica's index
    and from the thin film's quasi-static root (tanh(neff k0 d/2)^(+-1) =
    -e_m/e_d): {"even": z, "odd": z}."""
    mpmath.mp.dps = 30
    em, ed = mpmath.mpc(SILVER) ** 2, mpmath.mpc(SILICA) ** 2
    k0 = 2 * mpmath.pi / wavelength
    surface = mpmath.sqrt(em * ed / (em + ed))
    roots = {}
    for name, power in (("even", 1), ("odd", -1)):
        def f(n, power=power):
            gm, gd = mpmath.sqrt(n * n - em), mpmath.sqrt(n * n - ed)
            return (gm / em) * mpmath.tanh(gm * k0 * thickness / 2) ** power + gd / ed

        ratio = -SILVER**2 / SILICA**2
        quasi_static = 2 * cmath.atanh(ratio if power == 1 else 1 / ratio) / (float(k0) * thickness)
        found = []
        for start in (surface, mpmath.mpc(SILICA * 1.0001), mpmath.mpc(quasi_static),
                      mpmath.mpc(-quasi_static)):
            try:
                root = mpmath.findroot(f, start)
            except (ValueError, ZeroDivisionError):
                continue
            residual = abs(f(root))
            z = complex(root) if complex(root).real > 0 else -complex(root)
            g = cmath.sqrt(z * z - SILICA**2)
            if residual < 1e-20 and g.real > 0 and (z * z).real > SILICA**2:
                if all(abs(z - w) > 1e-9 for w in found):
                    found.append(z)
        assert len(found) == 1, (name, thickness, found)
        roots[name] = found[0]
    return roots


@pytest.fixture(scope="module")
def plasmon_sweep():
    thicknesses = np.linspace(0.012, 0.08, 18)
    result = sweep(film, wavelength=[1.55], thickness=thicknesses, polarization=TM,
                   quantities=("neff", "kind", "kind_changed", "zeros_in_region", "region_bounded"))
    return thicknesses, result


@pytest.mark.mpmath_oracle
def test_the_film_plasmons_keep_their_labels_against_the_exact_relations(plasmon_sweep):
    """Two labels, the long- and the short-range plasmon, each an unbroken
    curve; at a few thicknesses each equals the root of one relation, the
    same relation for the label all along (no swap)."""
    thicknesses, result = plasmon_sweep
    neff = result["neff"][0, :, 0, :]
    assert labels_present(neff) == [0, 1]
    for label in (0, 1):
        assert_one_unbroken_curve(neff[:, label])
    relation_of_label = {}
    for i in (0, 7, 17):
        exact = film_plasmons(thicknesses[i], 1.55)
        for label in (0, 1):
            name = min(exact, key=lambda key: abs(exact[key] - neff[i, label]))
            assert abs(exact[name] - neff[i, label]) < 1e-9 * abs(exact[name])
            assert relation_of_label.setdefault(label, name) == name
    assert sorted(relation_of_label.values()) == ["even", "odd"]


def test_the_film_plasmons_move_as_the_film_thins(plasmon_sweep):
    """As the film thins the short-range plasmon's neff and loss grow, the
    long-range one's fall towards the silica; thick, the two close in on
    the single interface's plasmon from either side. Steps along each
    curve are small against the distance between the curves."""
    thicknesses, result = plasmon_sweep
    neff = result["neff"][0, :, 0, :]
    short = int(np.argmax(neff[0].real))
    long = 1 - short
    for label, sign in ((short, -1), (long, +1)):
        curve = neff[:, label]
        assert np.all(sign * np.diff(curve.real) > 0), curve
        assert np.all(sign * np.diff(curve.imag) > 0), curve
    assert np.all(neff[:, long].real > SILICA)
    eps_m, eps_d = SILVER**2, SILICA**2
    surface = cmath.sqrt(eps_m * eps_d / (eps_m + eps_d))
    assert neff[-1, long].real < surface.real < neff[-1, short].real
    steps = np.abs(np.diff(neff, axis=0))
    gap = np.abs(neff[:, 0] - neff[:, 1])
    assert np.all(steps < np.minimum(gap[1:], gap[:-1])[:, None])
    np.testing.assert_array_equal(result["kind"][0, :, 0, :], 0.0)
    np.testing.assert_array_equal(result["kind_changed"][0, :, 0, :], 0.0)
    np.testing.assert_array_equal(result["region_bounded"][0, :, 0, :], 1.0)
    zeros = result["zeros_in_region"][0, :, 0, :]
    assert np.all(zeros >= 2) and np.all(zeros == zeros[:, :1])


def test_a_film_written_in_pieces_gives_the_same_sweep(plasmon_sweep):
    """The silver film as two halves and the silica split in two: the same
    values, under the same labels."""
    thicknesses, result = plasmon_sweep

    def pieces(thickness):
        return [(SILICA, 0.6), (SILICA, 0.4), (SILVER, thickness / 2), (SILVER, thickness / 2),
                (SILICA, 1.0)]

    again = sweep(pieces, wavelength=[1.55], thickness=thicknesses, polarization=TM,
                  quantities=("neff",))
    np.testing.assert_allclose(again["neff"], result["neff"], rtol=1e-11)


@pytest.mark.mpmath_oracle
def test_a_coarse_step_in_doubt_is_halved():
    """From 4 nm to 8 nm the short-range plasmon moves by a third of its
    neff: the match is in doubt, so the step is solved in between (the
    builder sees thicknesses off the grid), and both labels hold their
    plasmon at every thickness, against the exact relations."""
    thicknesses = [0.004, 0.008, 0.02, 0.06]
    seen = []

    def logged(thickness):
        seen.append(thickness)
        return film(thickness)

    result = sweep(logged, wavelength=[1.55], thickness=thicknesses, polarization=TM)
    assert any(a < t < b for t in seen for a, b in zip(thicknesses, thicknesses[1:]))
    neff = result["neff"][0, :, 0, :]
    assert labels_present(neff) == [0, 1]
    relation_of_label = {}
    for i, thickness in enumerate(thicknesses):
        exact = film_plasmons(thickness, 1.55)
        for label in (0, 1):
            name = min(exact, key=lambda key: abs(exact[key] - neff[i, label]))
            assert abs(exact[name] - neff[i, label]) < 1e-9 * abs(exact[name])
            assert relation_of_label.setdefault(label, name) == name


def silver_film(thickness):
    return Stack([("SiO2", 1.0), ("Ag", thickness), ("SiO2", 1.0)])


def test_a_silver_film_over_thickness_and_wavelength_keeps_two_labels():
    """The film of the materials' silver and silica over a grid of
    thickness by wavelength: every point's labelled values are the modes
    find_modes gives there, bit for bit; two labels, present everywhere;
    the short-range plasmon (the larger Re neff) keeps its label along both
    axes, and its loss, which falls as the film thickens, rises towards the
    shorter wavelengths."""
    thicknesses, wavelengths = [0.02, 0.03, 0.045, 0.06], [1.2, 1.35, 1.5, 1.65]
    result = sweep(silver_film, wavelength=wavelengths, thickness=thicknesses,
                   polarization=TM, quantities=("neff", "beta", "beta2"))
    neff, beta, beta2 = result["neff"][0], result["beta"][0], result["beta2"][0]
    assert labels_present(neff) == [0, 1]
    assert not np.any(np.isnan(neff))
    for i, thickness in enumerate(thicknesses):
        for j, wavelength in enumerate(wavelengths):
            modes = find_modes(silver_film(thickness), wavelength=wavelength, polarization=TM)
            assert sorted(neff[i, j].tolist(), key=lambda z: -z.real) == [m.neff for m in modes]
            assert sorted(beta[i, j].tolist(), key=lambda z: -z.real) == [m.beta for m in modes]
            for mode in modes:  # each label's other quantities are its own mode's
                label = neff[i, j].tolist().index(mode.neff)
                assert beta2[i, j, label] == mode.dispersion().beta2
    first_short = int(np.argmax(neff[0, 0].real))
    short, long = neff[..., first_short], neff[..., 1 - first_short]
    assert np.all(short.real > long.real)
    assert np.all(np.diff(short.imag, axis=0) < 0)
    assert np.all(np.diff(short.imag, axis=1) < 0)


# --------------------------------------------------------------- crossing


def slab_even_te(index, cladding, thickness, wavelength):
    """The fundamental TE mode of a symmetric slab, complex index allowed:
    k tan(k d/2) = g, solved at 30 digits."""
    mpmath.mp.dps = 30
    k0 = 2 * mpmath.pi / wavelength
    n, c = mpmath.mpc(index), mpmath.mpc(cladding)

    def f(neff):
        k, g = k0 * mpmath.sqrt(n**2 - neff**2), k0 * mpmath.sqrt(neff**2 - c**2)
        return k * mpmath.sin(k * thickness / 2) - g * mpmath.cos(k * thickness / 2)

    return complex(mpmath.findroot(f, mpmath.mpc((index.real + cladding) / 2)))


def two_guides(width):
    """Two absorbing single-mode cores 4 um apart in silica: the first fixed,
    the second widened so that its mode overtakes the first one's."""
    return [(SILICA, 1.0), (2.0 + 1e-4j, 0.3), (SILICA, 4.0), (1.9 + 1e-4j, width), (SILICA, 1.0)]


@pytest.mark.mpmath_oracle
def test_labels_follow_the_guides_where_their_modes_cross():
    """The neff order of the two modes swaps across the sweep; each label
    stays with its guide: one holds the fixed guide's mode at every width,
    the other the widened guide's, each against the isolated slab's root."""
    widths = np.linspace(0.2, 0.5, 13)
    result = sweep(two_guides, wavelength=[1.55], width=widths, polarization=TE)
    neff = result["neff"][0, :, 0, :]
    assert labels_present(neff) == [0, 1]
    fixed = slab_even_te(2.0 + 1e-4j, SILICA, 0.3, 1.55)
    moving = [slab_even_te(1.9 + 1e-4j, SILICA, w, 1.55) for w in widths]
    assert (moving[0].real - fixed.real) * (moving[-1].real - fixed.real) < 0  # they cross
    label_fixed = int(np.argmin(np.abs(neff[0] - fixed)))
    label_moving = 1 - label_fixed
    np.testing.assert_allclose(neff[:, label_fixed], fixed, rtol=1e-6)
    np.testing.assert_allclose(neff[:, label_moving], moving, rtol=1e-6)


@pytest.mark.mpmath_oracle
def test_labels_stay_on_their_branch_through_an_anticrossing():
    """The same guides 1 um apart couple: their supermodes' neff curves
    repel instead of crossing. Each label stays on its branch, the upper
    one from the fixed guide's mode to the widened guide's, the lower one
    the other way (against the isolated slabs' roots, within a quarter of
    their distance at each end)."""
    widths = np.linspace(0.2, 0.5, 13)

    def coupled(width):
        return [(SILICA, 1.0), (2.0 + 1e-4j, 0.3), (SILICA, 1.0), (1.9 + 1e-4j, width),
                (SILICA, 1.0)]

    result = sweep(coupled, wavelength=[1.55], width=widths, polarization=TE)
    neff = result["neff"][0, :, 0, :]
    assert labels_present(neff) == [0, 1]
    assert not np.any(np.isnan(neff))
    upper = int(np.argmax(neff[0].real))
    lower = 1 - upper
    assert np.all(neff[:, upper].real > neff[:, lower].real)
    fixed = slab_even_te(2.0 + 1e-4j, SILICA, 0.3, 1.55)
    for end in (0, -1):
        moving = slab_even_te(1.9 + 1e-4j, SILICA, widths[end], 1.55)
        tolerance = abs(fixed - moving) / 4
        above, below = (fixed, moving) if end == 0 else (moving, fixed)
        assert abs(neff[end, upper] - above) < tolerance
        assert abs(neff[end, lower] - below) < tolerance


# -------------------------------------------- regions, kinds and changes


def test_a_mode_that_leaves_a_region_given_per_point_ends_there():
    """A region that depends on the oxide's thickness and moves off the mode
    from 1.2 um on: the label holds the mode up to there and NaN after;
    the same region given as a tuple where it does not move gives the same
    values."""
    oxides = np.linspace(0.8, 1.6, 5)

    def region(oxide):
        return (2.5, 3.2, 0.0, 0.05) if oxide < 1.2 else (2.9, 3.2, 0.0, 0.05)

    moving = sweep(soi_on_silicon, wavelength=[1.55], oxide=oxides, kinds="leaky", region=region,
                   quantities=("neff", "zeros_in_region"))
    fixed = sweep(soi_on_silicon, wavelength=[1.55], oxide=oxides, kinds="leaky",
                  region=(2.5, 3.2, 0.0, 0.05))
    (label,) = labels_present(moving["neff"])
    values = moving["neff"][0, :, 0, label]
    inside = oxides < 1.2
    np.testing.assert_array_equal(values[inside], fixed["neff"][0, inside, 0, label])
    assert np.all(np.isnan(values[~inside]))
    assert np.all(moving["zeros_in_region"][0, ~inside, 0, :] == 0)


def substrate_stack(substrate):
    return [(1.0, 1.0), (SILICON, 0.22), (SILICA, 0.5), (substrate, 1.0)]


def test_a_mode_that_turns_leaky_keeps_its_label_and_is_flagged():
    """As the substrate's index passes the mode's neff the guided mode turns
    leaky: one label, guided then leaky (the kind against the sign of
    Re neff - n_substrate), flagged at the first leaky point only."""
    substrates = np.linspace(2.0, 3.2, 9)
    result = sweep(substrate_stack, wavelength=[1.55], substrate=substrates,
                   kinds=("guided", "leaky"), region=(2.5, 3.3, -0.001, 0.05),
                   quantities=("neff", "kind", "kind_changed"))
    neff = result["neff"][0, :, 0, :]
    (label,) = labels_present(neff)
    curve = neff[:, label]
    assert_one_unbroken_curve(curve)
    expected_kind = np.where(curve.real > substrates, 0.0, 1.0)
    np.testing.assert_array_equal(result["kind"][0, :, 0, label], expected_kind)
    assert expected_kind[0] == 0.0 and expected_kind[-1] == 1.0
    changed = result["kind_changed"][0, :, 0, label]
    first_leaky = int(np.argmax(expected_kind))
    np.testing.assert_array_equal(np.flatnonzero(changed), [first_leaky])


def test_a_loss_swept_from_zero_keeps_the_lossless_modes_labels():
    """The core's loss from 0 (a lossless point among lossy ones, solved by
    the real method) up: three labels, at 0 the real method's values; each
    mode's Im neff grows in proportion to the loss (first order), its
    Re neff moves only at second order."""
    def slab(loss):
        return [(SILICA, 1.0), (complex(SILICON, loss) if loss else SILICON, 0.6), (SILICA, 1.0)]

    losses = [0.0, 1e-4, 2e-4, 3e-4]
    result = sweep(slab, wavelength=[1.55], loss=losses, quantities=("neff", "kind"))
    neff = result["neff"][0, :, 0, :]
    lossless = guided_modes(slab(0.0), wavelength=1.55)
    assert labels_present(neff) == list(range(len(lossless)))
    assert neff[0].tolist() == lossless
    np.testing.assert_array_equal(result["kind"][0, :, 0, :], 0.0)
    rate = neff[1:].imag / np.array(losses[1:])[:, None]
    np.testing.assert_allclose(rate, np.broadcast_to(rate[:1], rate.shape), rtol=1e-3)
    assert np.all(rate > 0)
    np.testing.assert_allclose(neff[1:].real, np.broadcast_to(neff[:1].real, neff[1:].shape), rtol=1e-6)


def test_real_stacks_give_the_search_quantities_of_their_guided_modes():
    """Without loss, kinds or region the sweep is the real method's; the
    search quantities say guided, unchanged, every mode counted."""
    result = sweep(lambda thickness: [(SILICA, 1.0), (SILICON, thickness), (SILICA, 1.0)],
                   wavelength=[1.3, 1.55], thickness=[0.22, 0.6],
                   quantities=("neff", "kind", "kind_changed", "zeros_in_region", "region_bounded"))
    assert result["neff"].dtype == np.float64
    present = ~np.isnan(result["neff"])
    counts = present.sum(axis=-1, keepdims=True)
    np.testing.assert_array_equal(result["kind"][present], 0.0)
    np.testing.assert_array_equal(result["kind_changed"][present], 0.0)
    np.testing.assert_array_equal(result["region_bounded"][present], 1.0)
    np.testing.assert_array_equal(np.where(present, result["zeros_in_region"], 0),
                                  np.where(present, counts, 0))
    for i, thickness in enumerate((0.22, 0.6)):
        for j, wavelength in enumerate((1.3, 1.55)):
            modes = find_modes([(SILICA, 1.0), (SILICON, thickness), (SILICA, 1.0)],
                               wavelength=wavelength, polarization=TE)
            assert int(counts[0, i, j, 0]) == len(modes)


@pytest.mark.parametrize("options, error", [
    ({"kinds": ("guided", "radiating")}, ValueError),
    ({"region": (3.0, 2.0, 0.0, 0.1)}, ValueError),
    ({"region": (1.0, 2.0, 0.0)}, ValueError),
    ({"region": lambda thickness: (3.0, 2.0, 0.0, 0.1)}, ValueError),
])
def test_bad_kinds_and_regions_are_refused(options, error):
    with pytest.raises(error):
        sweep(film, wavelength=[1.55], thickness=[0.02], polarization=TM, **options)


def test_a_lossy_sweep_on_threads_and_saved_is_the_serial_one(plasmon_sweep, tmp_path):
    thicknesses, result = plasmon_sweep
    threaded = sweep(film, wavelength=[1.55], thickness=thicknesses, polarization=TM,
                     quantities=result.quantities, workers=2)
    assert threaded == result
    path = tmp_path / "plasmons.npz"
    result.save(path)
    assert load_sweep(path) == result


# ------------------------------------------------------------- assignment


@pytest.mark.parametrize("shape", [(1, 1), (3, 3), (4, 2), (2, 5), (6, 6)])
def test_the_assignment_is_the_cheapest_by_exhaustion(shape):
    """Against every injective choice of columns (or rows)."""
    import itertools

    generator = np.random.default_rng(sum(shape) * 7 + shape[0])
    for _ in range(20):
        cost = generator.random(shape)
        pairs = assignment(cost)
        assert len(pairs) == min(shape)
        assert len({r for r, _ in pairs}) == len({c for _, c in pairs}) == min(shape)
        total = sum(cost[r, c] for r, c in pairs)
        rows, columns = shape
        if rows <= columns:
            best = min(sum(cost[r, c] for r, c in enumerate(choice))
                       for choice in itertools.permutations(range(columns), rows))
        else:
            best = min(sum(cost[r, c] for c, r in enumerate(choice))
                       for choice in itertools.permutations(range(rows), columns))
        assert total == pytest.approx(best, abs=1e-12)
