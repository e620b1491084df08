"""The scripts in examples/, each run the way a user runs it: as a program of
its own, in an empty directory, with matplotlib's non-interactive back end.
Their printed numbers are checked against ondulo and ondulo_tools, and their
plots are checked to be real images with something drawn in colour."""
import importlib.util
import math
import os
import platform
import re
import struct
import subprocess
import sys
import warnings
from pathlib import Path

import numpy as np
import pytest

from ondulo import Layer, MultiLayer, Polarization
from ondulo_tools import audit, find_modes, guided_modes

EXAMPLES = Path(__file__).resolve().parents[3] / "examples"
PYPY = platform.python_implementation() == "PyPy"
PLOTTING = importlib.util.find_spec("matplotlib") is not None
POLARIZATIONS = {"TE": Polarization.TE, "TM": Polarization.TM}


def load_example(name):
    """The example as a module, for the stacks it builds (its main part does not run)."""
    spec = importlib.util.spec_from_file_location(f"example_{name}", EXAMPLES / f"{name}.py")
    module = importlib.util.module_from_spec(spec)
    spec.loader.exec_module(module)
    return module


# Under the sanitizer run, whose runtime every child process preloads, tqdm's
# monitor thread would still be waiting when a script ends, and the leak
# checker would report the objects that only its frames hold (as in this
# directory's conftest.py). There a script runs as __main__ with the monitor off.
MONITOR_OFF = """
import runpy, sys
try:
    import tqdm
except ImportError:
    pass
else:
    tqdm.tqdm.monitor_interval = 0
del sys.argv[0]
runpy.run_path(sys.argv[0], run_name="__main__")
"""


def run_example(name, directory, *options):
    """Runs examples/NAME.py in ``directory``; its standard output and error."""
    command = [sys.executable, str(EXAMPLES / f"{name}.py"), *options]
    if "libasan" in os.environ.get("LD_PRELOAD", ""):
        command[1:1] = ["-c", MONITOR_OFF]
    completed = subprocess.run(
        command,
        cwd=directory,
        env={**os.environ, "MPLBACKEND": "Agg"},
        capture_output=True,
        text=True,
        timeout=900,  # a hang guard for the cluster runs, not a measure of speed
    )
    assert completed.returncode == 0, f"{name}.py failed:\n{completed.stdout}\n{completed.stderr}"
    return completed.stdout, completed.stderr


def plot_options(name, option="--output"):
    return [option, f"{name}.png"] if PLOTTING else ["--no-plot"]


def check_plot(directory, name, stdout):
    """The PNG the example says it wrote: a PNG of a readable size, with
    coloured curves or areas on it. Without matplotlib, the example says so."""
    if not PLOTTING:
        assert "plot: not drawn (--no-plot)" in stdout
        return
    path = Path(directory).resolve() / f"{name}.png"
    assert f"plot: {path}" in stdout
    data = path.read_bytes()
    assert data[:8] == b"\x89PNG\r\n\x1a\n" and data[12:16] == b"IHDR"
    width, height = struct.unpack(">II", data[16:24])
    assert 600 <= width <= 2500 and 400 <= height <= 2000, (width, height)
    with warnings.catch_warnings():
        # Matplotlib 3.9, the last release for Python 3.9 (PyPy), calls
        # pyparsing by names that pyparsing 3.3 deprecates.
        warnings.filterwarnings("ignore", message=".* deprecated - use ", category=DeprecationWarning)
        import matplotlib.image

        pixels = matplotlib.image.imread(str(path))[..., :3]
    coloured = (pixels.max(axis=-1) - pixels.min(axis=-1)) > 0.25
    assert coloured.mean() > 0.003, "nothing is drawn in colour"


def table_rows(stdout, pattern):
    return [match.groups() for match in re.finditer(pattern, stdout, re.MULTILINE)]


# ---- quickstart.py --------------------------------------------------------------

QUICKSTART_ROW = r"^(TE|TM)\s+(\d+)\s+([\d.]+)\s+([\d.]+)\s+([\d.]+) %\s+(mode=\d+|missed)$"


@pytest.mark.parametrize(
    "thickness, plotted",
    [(0.22, True), (0.6, False), (5.0, False)],
    ids=["220 nm film, plotted", "600 nm film", "5 um film, TM0 missed by the search"],
)
def test_quickstart_lists_every_mode_and_what_neff_finds(tmp_path, thickness, plotted):
    options = ["--thickness", str(thickness)]
    options += plot_options("quickstart") if plotted else ["--no-plot"]
    stdout, _ = run_example("quickstart", tmp_path, *options)

    omega = 2 * math.pi / 1.55
    layers = [(1.444, 1.0), (3.476, thickness), (1.0, 1.0)]
    stack = MultiLayer([Layer(n, d) for n, d in layers])
    rows = table_rows(stdout, QUICKSTART_ROW)
    for name, polarization in POLARIZATIONS.items():
        report = audit(layers, omega, polarization)
        modes = find_modes(layers, omega, polarization)
        mine = [row for row in rows if row[0] == name]
        assert [int(row[1]) for row in mine] == list(range(len(report.guided)))
        for (_, _, neff, beta, in_film, found), mode, model in zip(mine, report.guided, modes):
            assert float(neff) == pytest.approx(mode.neff, abs=1e-10)
            assert float(beta) == pytest.approx(mode.beta, abs=1e-6)
            # every mode, a missed one too, has its power in the film
            assert float(in_film) == pytest.approx(100 * model.power_fraction(1), abs=0.06)
            if mode.search_number is None:
                assert found == "missed"
            else:
                assert found == f"mode={mode.search_number}"
                assert float(neff) == pytest.approx(stack.neff(omega, polarization, mode.search_number), abs=1e-8)
        assert (f"{name}: MultiLayer.neff misses" in stdout) == bool(report.missed)
    # The fundamental TE mode, as MultiLayer.neff gives it.
    assert rows[0][:2] == ("TE", "0")
    assert float(rows[0][2]) == pytest.approx(stack.neff(omega), abs=1e-8)
    if thickness == 5.0:
        assert [row[5] for row in rows if row[0] == "TM"][:2] == ["missed", "mode=0"]
    if plotted:
        check_plot(tmp_path, "quickstart", stdout)


@pytest.mark.skipif(not PLOTTING, reason="the plot needs matplotlib")
def test_quickstart_plots_the_field_of_a_mode_that_neff_misses(tmp_path):
    quickstart = load_example("quickstart")
    omega = 2 * math.pi / 1.55
    audits, rows = quickstart.mode_table(quickstart.slab(5.0), omega, 5.0)
    tm0 = next(row for row in rows if row["polarization"] == Polarization.TM and row["number"] == 0)
    assert tm0["search_number"] is None
    x = np.linspace(-1, 6, 50)
    field = tm0["mode"].fields(x)
    assert np.abs(field.Hy).max() > 0
    stdout, _ = run_example("quickstart", tmp_path, "--thickness", "5", "--output", "thick.png")
    assert f"plot: {Path(tmp_path).resolve() / 'thick.png'}" in stdout


# ---- dispersion.py --------------------------------------------------------------

def test_dispersion_every_mode_against_wavelength(tmp_path):
    dispersion = load_example("dispersion")
    stdout, stderr = run_example("dispersion", tmp_path, "--points", "9", *plot_options("dispersion"))
    first, last = 1.2, 2.0
    summaries = table_rows(stdout, r"^(TE|TM): (\d+) guided modes at [\d.]+ um, (\d+) at [\d.]+ um$")
    rows = table_rows(stdout, r"^\s+(\d+)\s+([\d.]+)\s+([\d.]+|-)\s+([\d.]+) um")
    assert [summary[0] for summary in summaries] == ["TE", "TM"]
    position = 0
    fundamentals = {}
    for name, at_first, at_last in summaries:
        polarization = POLARIZATIONS[name]
        expected_first = guided_modes(dispersion.film_stack(0.6, first), 2 * math.pi / first, polarization)
        expected_last = guided_modes(dispersion.film_stack(0.6, last), 2 * math.pi / last, polarization)
        assert (int(at_first), int(at_last)) == (len(expected_first), len(expected_last))
        assert len(expected_first) > len(expected_last) > 0, "modes are cut off towards long wavelengths"
        mine = rows[position: position + len(expected_first)]
        position += len(expected_first)
        for mode, (number, neff_first, neff_last, reach) in enumerate(mine):
            assert int(number) == mode
            assert float(neff_first) == pytest.approx(expected_first[mode], abs=1e-6)
            if mode < len(expected_last):
                assert float(neff_last) == pytest.approx(expected_last[mode], abs=1e-6)
                assert float(neff_last) < float(neff_first)
                assert float(reach) == last
            else:
                assert neff_last == "-" and first <= float(reach) < last
        fundamentals[name] = float(mine[0][1])
    assert fundamentals["TE"] > fundamentals["TM"]
    if importlib.util.find_spec("tqdm") is not None:
        assert stderr.count("9/9") >= 2, "a progress bar over each sweep"
    check_plot(tmp_path, "dispersion", stdout)


# ---- coupler.py -----------------------------------------------------------------

COUPLER_ROW = r"^\s+([\d.]+)\s+([\d.]+)\s+([\d.]+)\s+([\d.e+-]+)\s+([\d.e+-]+)\s+(.+)$"


def test_coupler_supermodes_and_beat_length_against_the_gap(tmp_path):
    coupler = load_example("coupler")
    gaps = [0.2, 0.4, 0.6, 0.8, 1.0, 1.2]
    stdout, _ = run_example("coupler", tmp_path, "--gaps", *map(str, gaps), *plot_options("coupler"))
    omega = 2 * math.pi / 1.55
    tables = re.split(r"^(TE|TM)$", stdout, flags=re.MULTILINE)
    assert tables[1::2] == ["TE", "TM"]
    for name, table in zip(tables[1::2], tables[2::2]):
        polarization = POLARIZATIONS[name]
        rows = table_rows(table, COUPLER_ROW)
        assert [float(row[0]) for row in rows] == gaps
        splits = []
        for gap, even, odd, split, beat, found in rows:
            expected = guided_modes(coupler.coupler_stack(0.22, float(gap)), omega, polarization)
            assert float(even) == pytest.approx(expected[0], abs=1e-11)
            assert float(odd) == pytest.approx(expected[1], abs=1e-11)
            assert float(split) == pytest.approx(expected[0] - expected[1], rel=1e-6)
            assert float(beat) == pytest.approx(1.55 / (expected[0] - expected[1]), rel=1e-5)
            search = [mode.search_number for mode in audit(coupler.coupler_stack(0.22, float(gap)), omega,
                                                           polarization).guided[:2]]
            assert found.startswith("both") == (search == [0, 1]), (gap, found, search)
            splits.append(float(split))
        assert splits[-1] > 0
        assert all(a > b for a, b in zip(splits, splits[1:])), "the splitting falls as the gap widens"
    check_plot(tmp_path, "coupler", stdout)


# ---- sweep_dask.py --------------------------------------------------------------

def dask_skip_reason():
    if PYPY:
        return ("Dask's scheduler and workers do not start under PyPy 3.9: they hook "
                "gc.callbacks, which PyPy lacks")
    if importlib.util.find_spec("distributed") is None:
        return "the dask extra is not installed"
    return None


@pytest.fixture
def cluster_address():
    """A scheduler with one worker thread in this process, for the script to reach by address."""
    reason = dask_skip_reason()
    if reason:
        pytest.skip(reason)
    import distributed

    with distributed.LocalCluster(n_workers=1, threads_per_worker=1, processes=False, protocol="tcp",
                                  dashboard_address=None) as cluster:
        yield cluster.scheduler_address


@pytest.mark.parametrize("where", ["local cluster", "scheduler address", "serial", "threads"])
def test_sweep_dask_collects_every_point_into_one_array(tmp_path, where, request):
    sweep_dask = load_example("sweep_dask")
    sizes = ["--steps", "3", "--depths", "4", "--wavelengths", "3"]
    if where == "local cluster":
        reason = dask_skip_reason()
        if reason:
            pytest.skip(reason)
        options = ["--workers", "2", *plot_options("sweep", "--plot")]
    elif where == "scheduler address":
        options = ["--scheduler", request.getfixturevalue("cluster_address"), "--no-plot"]
    elif where == "threads":
        options = ["--threads", "2", "--no-plot"]
    else:
        options = ["--serial", "--no-plot"]
    stdout, _ = run_example("sweep_dask", tmp_path, *sizes, "--output", "modes.npy", *options)

    result = np.load(tmp_path / "modes.npy")
    steps, depths, wavelengths = np.linspace(0.005, 0.1, 3), np.linspace(0.5, 10.0, 4), np.linspace(1.45, 1.65, 3)
    expected = [[[guided_modes(sweep_dask.ion_exchanged((step, depth)), 2 * math.pi / wavelength)
                  for wavelength in wavelengths] for depth in depths] for step in steps]
    width = max(len(modes) for plane in expected for row in plane for modes in row)
    assert result.shape == (3, 4, 3, width) and width > 1
    for i, plane in enumerate(expected):
        for j, row in enumerate(plane):
            for k, modes in enumerate(row):
                assert result[i, j, k, : len(modes)].tolist() == modes
                assert np.isnan(result[i, j, k, len(modes):]).all()
    counts = np.count_nonzero(~np.isnan(result), axis=-1)
    # A larger index step guides at least as many modes, a longer wavelength at most as many.
    assert (np.diff(counts, axis=0) >= 0).all() and (np.diff(counts, axis=2) <= 0).all()
    assert f"array of shape {result.shape}" in stdout
    assert f"per point: {counts.min()} to {counts.max()};" in stdout
    if where == "local cluster":
        check_plot(tmp_path, "sweep", stdout)


def test_sweep_dask_without_distributed_says_what_to_install(tmp_path):
    if importlib.util.find_spec("distributed") is not None:
        pytest.skip("Dask's distributed scheduler is installed here")
    completed = subprocess.run([sys.executable, str(EXAMPLES / "sweep_dask.py"), "--no-plot"], cwd=tmp_path,
                               capture_output=True, text=True)
    assert completed.returncode != 0
    assert "pip install 'ondulo[dask]'" in completed.stderr


# ---- bragg_mirror.py ------------------------------------------------------------

def test_bragg_mirror_stop_band_and_defect_resonance(tmp_path):
    from ondulo_tools import reflectance

    stdout, _ = run_example("bragg_mirror", tmp_path, "--pairs", "12", "--points", "801", *plot_options("bragg_mirror"))
    got = float(re.search(r"^R at the design wavelength: ([\d.]+)$", stdout, re.MULTILINE).group(1))
    closed = float(re.search(r"^closed form .*:\s+([\d.]+)$", stdout, re.MULTILINE).group(1))
    q = (2.35 / 1.46) ** 24 * 1.52
    assert got == pytest.approx(((1 - q) / (1 + q)) ** 2, abs=1e-12) and closed == pytest.approx(got, abs=1e-14)
    low, high, low_closed, high_closed = map(float, re.search(
        r"^stop band \(R > 0.5\): ([\d.]+) to ([\d.]+) um; .*: ([\d.]+) to ([\d.]+) um$", stdout, re.MULTILINE).groups())
    assert low < 0.8 < high and abs(low - low_closed) < 0.02 and abs(high - high_closed) < 0.02
    peak, transmitted = map(float, re.search(r"defect resonance at ([\d.]+) um, T = ([\d.]+)$", stdout,
                                             re.MULTILINE).groups())
    # The resonance of a symmetric cavity lies at the design wavelength and transmits nearly all.
    assert peak == pytest.approx(0.8, abs=1e-3) and transmitted > 0.9
    bragg = load_example("bragg_mirror")
    assert float(reflectance(bragg.cavity(12), wavelength=peak).T) == pytest.approx(transmitted, abs=1e-4)
    enhancement = float(re.search(r"at most ([\d.]+) times", stdout).group(1))
    assert enhancement > 100
    check_plot(tmp_path, "bragg_mirror", stdout)


# ---- prism_coupling.py ----------------------------------------------------------

PRISM_ROW = r"^(TE|TM)\s+(\d+)\s+([\d.]+)\s+([\d.]+) deg\s+([\d.]+)\s+([\d.]+)$"


def test_prism_coupling_dips_at_the_guided_modes(tmp_path):
    prism = load_example("prism_coupling")
    stdout, _ = run_example("prism_coupling", tmp_path, "--points", "40001", *plot_options("prism_coupling"))
    rows = table_rows(stdout, PRISM_ROW)
    omega = 2 * math.pi / 0.633
    for name, polarization in POLARIZATIONS.items():
        mine = [row for row in rows if row[0] == name]
        expected = guided_modes(prism.film_stack(1.2), omega, polarization)
        assert [int(row[1]) for row in mine] == list(range(len(expected))) and len(expected) == 5
        for (_, _, neff, coupling, dip, depth), mode in zip(mine, expected):
            assert float(neff) == pytest.approx(mode, abs=1e-8)
            assert float(coupling) == pytest.approx(math.degrees(math.asin(mode / 2.2)), abs=1e-4)
            # The air gap loads the modes only a little: the dips lie within 0.01 degrees.
            assert abs(float(dip) - float(coupling)) < 0.01
            assert float(depth) < 1.0
        assert min(float(row[5]) for row in mine) < 0.1
    check_plot(tmp_path, "prism_coupling", stdout)


# ---- butt_coupling.py -----------------------------------------------------------

BUTT_ROW = r"^\s+([\d.]+)\s+([\d.]+)\s+([\d.]+) %\s+([\d.]+) %\s+([\d.]+)\s+([\d.]+) %\s+([\d.]+) %$"


def test_butt_coupling_into_a_silicon_film_against_its_thickness(tmp_path):
    example = load_example("butt_coupling")
    thicknesses = [0.05, 0.22, 0.5, 0.8]
    stdout, _ = run_example("butt_coupling", tmp_path, "--thicknesses", *map(str, thicknesses),
                            *plot_options("butt_coupling"))
    rows = table_rows(stdout, BUTT_ROW)
    assert [float(row[0]) for row in rows] == thicknesses
    for thickness, *values in rows:
        for polarization, (neff, first, every) in zip((Polarization.TE, Polarization.TM),
                                                      (values[:3], values[3:])):
            fibre = find_modes(example.fibre(), wavelength=1.55, polarization=polarization)[0]
            film = find_modes(example.film(float(thickness)), wavelength=1.55,
                              polarization=polarization)
            assert float(neff) == pytest.approx(film[0].neff, abs=1e-6)
            assert float(first) == pytest.approx(100 * fibre.coupling_efficiency(film[0]), abs=0.006)
            assert float(first) <= float(every)
            if polarization == Polarization.TE:  # TE modes of one stack take at most all
                assert float(every) <= 100
            # the odd modes of the centred film take nothing from the even fibre mode
            assert all(fibre.coupling_efficiency(mode) < 1e-12 for mode in film[1::2])
    check_plot(tmp_path, "butt_coupling", stdout)


# ---- plasmon.py ------------------------------------------------------------------

PLASMON_ROW = r"^\s*([\d.]+)\s+([\d.]+)([+-][\d.e+-]+)j\s+([\d.]+)([+-][\d.e+-]+)j\s+([\d.]+)$"
FILM_ROW = r"^\s*([\d.]+)\s+([\d.]+)([+-][\d.e+-]+)j\s+([\d.]+)\s+([\d.]+)([+-][\d.e+-]+)j\s+([\d.]+)$"


def test_plasmon_against_the_closed_form_and_the_film_relations(tmp_path):
    import cmath

    from ondulo_tools.materials import Ag, SiO2

    stdout, _ = run_example("plasmon", tmp_path, "--wavelengths", "0.6", "1.0", "1.55",
                            "--thicknesses", "0.02", "0.05", *plot_options("plasmon"))
    rows = table_rows(stdout, PLASMON_ROW)
    assert [float(row[0]) for row in rows] == [0.6, 1.0, 1.55]
    for wavelength, re, im, *_, length in rows:
        eps_m, eps_d = Ag.n(float(wavelength)) ** 2, SiO2.n(float(wavelength)) ** 2
        exact = cmath.sqrt(eps_m * eps_d / (eps_m + eps_d))
        assert float(re) == pytest.approx(exact.real, abs=1e-7)
        assert float(im) == pytest.approx(exact.imag, rel=1e-4)
        omega = 2 * math.pi / float(wavelength)
        assert float(length) == pytest.approx(1 / (2 * omega * exact.imag), rel=1e-3)
    films = table_rows(stdout, FILM_ROW)
    assert [float(row[0]) for row in films] == [0.02, 0.05]
    eps_m, eps_d = Ag.n(1.55) ** 2, SiO2.n(1.55) ** 2
    omega = 2 * math.pi / 1.55
    for thickness, lr_re, lr_im, lr_length, sr_re, sr_im, sr_length in films:
        satisfied = []
        for re, im in ((lr_re, lr_im), (sr_re, sr_im)):
            # The printed root (7 decimals, 5 digits of Im) in the film's even
            # relation, tanh(k_m*omega*t/2) = -(eps_m k_d)/(eps_d k_m), and odd one (coth).
            neff = complex(float(re), float(im))
            k_m, k_d = cmath.sqrt(neff ** 2 - eps_m), cmath.sqrt(neff ** 2 - eps_d)
            tanh = cmath.tanh(k_m * omega * float(thickness) / 2)
            right = -(eps_m * k_d) / (eps_d * k_m)
            residuals = (abs(tanh - right) / abs(right), abs(1 - tanh * right))
            satisfied.append(min(range(2), key=lambda i: residuals[i]))
            assert min(residuals) < 1e-4
        assert sorted(satisfied) == [0, 1]  # one even, one odd
        assert float(lr_length) > float(sr_length)
    check_plot(tmp_path, "plasmon", stdout)


# ---- leaky_soi.py ----------------------------------------------------------------

SOI_ROW = r"^\s*([\d.]+)\s+([\d.]+)\s+([\d.e+-]+)\s+([\d.]+)\s+([\d.e+-]+)$"


def test_leaky_soi_loss_falls_exponentially_with_the_oxide(tmp_path):
    # Up to 2.8 um of oxide, where TE0 loses about 1e-19 dB/cm (Im neff near
    # 1e-25), far below the rounding of neff itself.
    boxes = [0.6, 0.8, 1.0, 2.0, 2.8]
    stdout, _ = run_example("leaky_soi", tmp_path, "--boxes", *map(str, boxes),
                            *plot_options("leaky_soi"))
    rows = [[float(value) for value in row] for row in table_rows(stdout, SOI_ROW)]
    assert [row[0] for row in rows] == boxes
    omega = 2 * math.pi / 1.55
    for name, (neff_column, loss_column) in (("TE", (1, 2)), ("TM", (3, 4))):
        bound = guided_modes([(1.444, 1), (3.476, 0.22), (1.0, 1)], omega, POLARIZATIONS[name])[0]
        for row in rows:
            assert row[neff_column] == pytest.approx(bound, abs=1e-2)
        for a, b in zip(rows, rows[1:]):
            gamma = omega * math.sqrt(b[neff_column] ** 2 - 1.444 ** 2)
            law = math.exp(-2 * gamma * (b[0] - a[0]))
            assert b[loss_column] / a[loss_column] == pytest.approx(law, rel=0.05)
        assert all(row[loss_column] > 0 for row in rows)
    # TM0 is less confined and leaks far more.
    assert all(row[4] > 100 * row[2] for row in rows)
    check_plot(tmp_path, "leaky_soi", stdout)


# ---- gvd.py ----------------------------------------------------------------------

GVD_ROW = r"^\s*([\d.]+)\s+([\d.]+)\s+(-?[\d.]+)\s+(-?[\d.]+)$"
GVD_ZERO = r"^zero dispersion: (.+) at ([\d.]+) um$"


def test_gvd_prints_the_dispersion_and_marks_every_zero(tmp_path):
    gvd = load_example("gvd")
    stdout, _ = run_example("gvd", tmp_path, "--wavelengths", "1.2", "2.5", "14", *plot_options("gvd"))
    rows = table_rows(stdout, GVD_ROW)
    assert len(rows) == 2 * 14
    for (name, (stack, polarization)), block in zip(gvd.SLABS.items(), (rows[:14], rows[14:])):
        for wavelength, group_index, beta2, D in block:
            mode = find_modes(stack, wavelength=float(wavelength), polarization=polarization)[0]
            value = mode.dispersion()
            assert float(group_index) == pytest.approx(mode.group_index(), abs=1e-5)
            assert float(beta2) == pytest.approx(value.beta2, abs=1e-3)
            # D = -(2 pi c / wavelength^2) beta2: ps/(nm km) from ps^2/km, c in nm/ps
            c = 299792458.0 * 1e9 / 1e12
            assert float(D) == pytest.approx(-2 * math.pi * c / (float(wavelength) * 1e3) ** 2 * value.beta2,
                                             rel=1e-6, abs=1e-3)
    zeros = table_rows(stdout, GVD_ZERO)
    assert [name for name, _ in zeros] == ["Si 700 nm TM0", "Si3N4 800 nm TE0", "Si3N4 800 nm TE0"]
    for name, zero in zeros:
        stack, polarization = gvd.SLABS[name]
        signs = [np.sign(find_modes(stack, wavelength=float(zero) + step, polarization=polarization)[0]
                         .dispersion().beta2) for step in (-2e-4, 2e-4)]
        assert signs[0] == -signs[1] != 0
    check_plot(tmp_path, "gvd", stdout)
