"""ondulo_tools.sweep: every guided mode over wavelengths and parameters,
serially and on a Dask cluster, with its progress bar."""
import importlib.util
import ipaddress
import math
import multiprocessing
import os
import platform
import warnings

import numpy as np
import pytest

import tools_builders
from ondulo import Layer, Polarization
from ondulo_tools import guided_modes, sweep

PYPY = platform.python_implementation() == "PyPy"
SOI = [(1.444, 1.0), (3.476, 0.22), (1.444, 1.0)]
WAVELENGTHS = np.linspace(1.1, 2.2, 12)


def expected_rows(build, wavelengths, polarization=Polarization.TE):
    return [guided_modes(build(w), 2 * math.pi / w, polarization) for w in wavelengths]


def assert_rows(result, rows):
    """Each row holds the modes, largest first, then NaN to the common width."""
    width = max(len(row) for row in rows)
    assert result.shape == (len(rows), width) and result.dtype == np.float64
    for values, row in zip(result, rows):
        assert values[: len(row)].tolist() == row
        assert np.isnan(values[len(row):]).all()


@pytest.mark.parametrize("polarization", [Polarization.TE, Polarization.TM], ids=["TE", "TM"])
def test_a_fixed_stack_over_wavelengths(polarization):
    result = sweep(SOI, WAVELENGTHS, polarization)
    rows = expected_rows(lambda w: SOI, WAVELENGTHS, polarization)
    assert len({len(row) for row in rows}) > 1, "the fixture should pad some rows"
    assert_rows(result, rows)
    layers = [Layer(n, d) for n, d in SOI]
    assert np.array_equal(sweep(layers, list(WAVELENGTHS), polarization), result, equal_nan=True)


def test_a_builder_of_the_wavelength_for_dispersive_indices():
    result = sweep(tools_builders.dispersive_film, WAVELENGTHS)
    assert_rows(result, expected_rows(tools_builders.dispersive_film, WAVELENGTHS))


def test_a_builder_of_a_parameter_gives_one_plane_per_parameter():
    thicknesses = [0.15, 0.22, 0.6]
    result = sweep(tools_builders.silicon_film, WAVELENGTHS, parameters=thicknesses)
    width = result.shape[2]
    assert result.shape[:2] == (3, len(WAVELENGTHS))
    for plane, thickness in zip(result, thicknesses):
        rows = expected_rows(lambda w: tools_builders.silicon_film(thickness), WAVELENGTHS)
        assert_rows(plane[:, : max(len(row) for row in rows)], rows)
        assert np.isnan(plane[:, max(len(row) for row in rows):]).all()
    assert width == max(len(guided_modes(tools_builders.silicon_film(0.6), 2 * math.pi / 1.1)), 1)


def test_points_without_modes_and_empty_grids():
    assert sweep(SOI, []).shape == (0, 0)
    assert sweep(tools_builders.silicon_film, [1.55], parameters=[]).shape == (0, 1, 0)
    # Equal indices: nothing is guided anywhere.
    assert sweep([(1.5, 1.0), (1.5, 1.0), (1.5, 1.0)], [1.0, 2.0]).shape == (2, 0)


@pytest.mark.parametrize(
    "arguments, error, message",
    [
        ((SOI, [[1.55]]), ValueError, "argument 'wavelengths': expected a one-dimensional"),
        ((SOI, [1.55], 1), TypeError, "argument 'polarization': 'int' object cannot be converted"),
        ((SOI, [1.55], None, {"parameters": [1]}), TypeError, "argument 'parameters': needs a function"),
        (([(1.0, 1.0), "x"], [1.55]), TypeError, "argument 'layers': 'str' object"),
        ((tools_builders.refused, [1.55]), ValueError, "at least two layers"),
        ((SOI, [1.55], None, {"dask": 3}), TypeError, "argument 'dask': expected"),
    ],
    ids=["2-D wavelengths", "polarization", "parameters", "layers", "refused stack", "dask"],
)
def test_wrong_arguments(arguments, error, message):
    *positional, keywords = arguments if isinstance(arguments[-1], dict) else (*arguments, {})
    if "dask" in keywords and (PYPY or importlib.util.find_spec("distributed") is None):
        pytest.skip("Dask's distributed scheduler is not usable here")
    with pytest.raises(error, match=message):
        sweep(*positional, **keywords)


def test_progress_bar_when_asked_and_silence_otherwise(capsys):
    pytest.importorskip("tqdm")
    sweep(SOI, WAVELENGTHS, progress=True)
    assert f"{len(WAVELENGTHS)}/{len(WAVELENGTHS)}" in capsys.readouterr().err
    sweep(SOI, WAVELENGTHS, progress=False)
    sweep(SOI, WAVELENGTHS)  # short: the bar would wait two seconds to appear
    assert capsys.readouterr() == ("", "")


# ---- on a Dask cluster --------------------------------------------------------

@pytest.fixture(scope="module")
def distributed():
    if PYPY:
        pytest.skip("Dask's scheduler and workers do not start under PyPy 3.9: they hook "
                    "gc.callbacks, which PyPy lacks")
    return pytest.importorskip("distributed", reason="the dask extra is not installed")


@pytest.fixture(scope="module")
def cluster(distributed):
    # Threads in this process: fast to start, and tasks still cross the
    # scheduler as they would between processes.
    with distributed.LocalCluster(
        n_workers=2, threads_per_worker=1, processes=False, dashboard_address=None
    ) as local:
        yield local


def test_dask_gives_the_serial_result(distributed, cluster):
    with distributed.Client(cluster) as client:
        serial = sweep(SOI, WAVELENGTHS, Polarization.TM)
        assert np.array_equal(sweep(SOI, WAVELENGTHS, Polarization.TM, dask=client), serial, equal_nan=True)
        thicknesses = [0.15, 0.22, 0.6]
        assert np.array_equal(
            sweep(tools_builders.silicon_film, WAVELENGTHS, parameters=thicknesses, dask=client),
            sweep(tools_builders.silicon_film, WAVELENGTHS, parameters=thicknesses),
            equal_nan=True,
        )
        assert client.status == "running"  # a client passed in stays open


def test_dask_by_scheduler_address(cluster):
    result = sweep(tools_builders.dispersive_film, WAVELENGTHS, dask=cluster.scheduler_address)
    assert np.array_equal(result, sweep(tools_builders.dispersive_film, WAVELENGTHS), equal_nan=True)


def test_a_failing_task_raises_its_error(distributed, cluster):
    with distributed.Client(cluster) as client:
        with pytest.raises(ValueError, match="at least two layers"):
            sweep(tools_builders.refused, WAVELENGTHS, dask=client)


@pytest.mark.worker_processes
def test_dask_true_starts_and_closes_a_local_cluster_of_processes(distributed):
    # The builder travels to worker processes, which build the stacks there.
    result = sweep(tools_builders.silicon_film, [1.3, 1.55], parameters=[0.22, 0.5], dask=True)
    assert np.array_equal(
        result, sweep(tools_builders.silicon_film, [1.3, 1.55], parameters=[0.22, 0.5]), equal_nan=True
    )


# ---- wavelengths, builders, layouts -------------------------------------------

@pytest.mark.parametrize(
    "wavelengths, error, message",
    [
        ([1.55, 0.0], ValueError, r"^argument 'wavelengths': every wavelength must be positive and finite, not 0.0 \(item 1\)$"),
        ([math.nan], ValueError, r"^argument 'wavelengths': every wavelength must be positive and finite, not nan"),
        (np.array([1.55, np.inf]), ValueError, r"^argument 'wavelengths': every wavelength must be positive and finite, not inf"),
        ([-1.55], ValueError, r"^argument 'wavelengths': every wavelength must be positive and finite, not -1.55"),
        ("1.55", TypeError, r"^argument 'wavelengths': must be an iterable of real numbers, not str$"),
        ([1.55, "1.3"], TypeError, r"^argument 'wavelengths': must be real number, not str$"),
        ([1.55 + 0j], TypeError, r"^argument 'wavelengths': must be real number, not complex$"),
        (np.array([1.55 + 0j]), TypeError, r"^argument 'wavelengths': must be real number, not complex$"),
        (1.55, TypeError, r"^argument 'wavelengths': must be an iterable of real numbers, not float$"),
    ],
    ids=["zero", "NaN", "infinite", "negative", "str", "str item", "complex", "complex array", "number"],
)
def test_wavelengths_are_checked_before_any_point(wavelengths, error, message):
    with pytest.raises(error, match=message):
        sweep(SOI, wavelengths)


def test_wavelengths_from_a_generator():
    result = sweep(SOI, (w for w in WAVELENGTHS))
    assert np.array_equal(result, sweep(SOI, WAVELENGTHS), equal_nan=True)


def test_a_parameter_builder_runs_once_per_parameter_and_its_failure_names_it():
    tools_builders.counted_film.calls.clear()
    sweep(tools_builders.counted_film, WAVELENGTHS, parameters=[0.22, 0.6])
    assert tools_builders.counted_film.calls == [0.22, 0.6]
    with pytest.raises(ValueError, match=r"^building the layers for parameter -0.5: a negative thickness$") as caught:
        sweep(tools_builders.film_or_failure, WAVELENGTHS, parameters=[0.22, -0.5])
    assert str(caught.value.__cause__) == "a negative thickness"
    with pytest.raises(TypeError, match=r"^building the layers for parameter 0.3: argument 'layers': "):
        sweep(lambda d: [(1.0, 1.0), "x"], [1.55], parameters=[0.3])
    with pytest.raises(ValueError, match=r"^at wavelength 1.55: .*at least two layers"):
        sweep(tools_builders.refused, [1.55])


def test_the_ragged_and_long_layouts_hold_the_padded_values():
    thicknesses = [0.15, 0.6]
    padded = sweep(tools_builders.silicon_film, WAVELENGTHS, parameters=thicknesses)
    ragged = sweep(tools_builders.silicon_film, WAVELENGTHS, parameters=thicknesses, layout="ragged")
    long = sweep(tools_builders.silicon_film, WAVELENGTHS, parameters=thicknesses, layout="long")
    entries = []
    for p, plane in enumerate(padded):
        for w, row in enumerate(plane):
            values = row[~np.isnan(row)]
            assert ragged[p][w].tolist() == values.tolist()
            entries += [(p, WAVELENGTHS[w], m, value) for m, value in enumerate(values)]
    assert list(zip(*long)) == entries
    assert [len(column) for column in long] == [len(entries)] * 4
    flat = sweep(SOI, WAVELENGTHS, layout="ragged")
    assert [row.tolist() for row in flat] == [guided_modes(SOI, 2 * math.pi / w) for w in WAVELENGTHS]
    with pytest.raises(ValueError, match=r"^argument 'layout': expected 'padded', 'ragged' or 'long', not 'wide'$"):
        sweep(SOI, [1.55], layout="wide")


def test_a_mostly_empty_padded_array_warns(monkeypatch):
    # A thick film: hundreds of modes at the shortest wavelength, one at the longest.
    from ondulo_tools import mode_sweep

    monkeypatch.setattr(mode_sweep, "PADDING_WARNING_BYTES", 100_000)
    film = [(1.444, 1.0), (1.5, 30.0), (1.444, 1.0)]
    wavelengths = np.linspace(0.5, 40.0, 400)
    with pytest.warns(UserWarning, match=r"of which \d+\.\d % are values.*layout='ragged' or layout='long'"):
        sweep(film, wavelengths)
    with warnings.catch_warnings():
        warnings.simplefilter("error")
        sweep(film, wavelengths, layout="long")
        sweep(SOI, np.linspace(1.1, 2.2, 2000))  # large but mostly values


def test_under_pypy_the_dask_hint_says_it_needs_cpython():
    if not PYPY:
        pytest.skip("the hint for PyPy")
    with pytest.raises(ImportError, match=r"needs CPython: Dask's distributed scheduler does not start under PyPy"):
        sweep(SOI, [1.55], dask=True)


def listening_addresses(pids):
    """The listening TCP sockets of these processes as {inode: local address},
    read from /proc: the sockets' inodes from each process's descriptors,
    their addresses from the kernel's tables."""
    inodes = set()
    for pid in pids:
        for fd in os.listdir(f"/proc/{pid}/fd"):
            try:
                target = os.readlink(f"/proc/{pid}/fd/{fd}")
            except OSError:
                continue
            if target.startswith("socket:["):
                inodes.add(target[8:-1])
    addresses = {}
    for table in ["/proc/net/tcp", "/proc/net/tcp6"]:
        with open(table) as lines:
            next(lines)
            for line in lines:
                fields = line.split()
                if fields[3] == "0A" and fields[9] in inodes:  # LISTEN
                    address = bytes.fromhex(fields[1].split(":")[0])
                    words = [address[i:i + 4][::-1] for i in range(0, len(address), 4)]
                    addresses[fields[9]] = ipaddress.ip_address(b"".join(words))
    return addresses


@pytest.mark.worker_processes
def test_a_cluster_of_its_own_listens_on_localhost_only(distributed):
    from ondulo_tools import _dask

    def processes():
        return [os.getpid()] + [process.pid for process in multiprocessing.active_children()]

    before = listening_addresses(processes())  # other tests' clusters
    with _dask.client_for(True) as client:
        cluster = client.cluster
        opened = listening_addresses(processes())
        addresses = [address for inode, address in opened.items() if inode not in before]
        assert addresses, "the scheduler should listen"
        assert all(address.is_loopback for address in addresses), addresses
        assert cluster.scheduler_address.startswith("tcp://127.0.0.1:")
        workers = client.scheduler_info()["workers"]
        assert workers and all(address.startswith("tcp://127.0.0.1:") for address in workers)
        if cluster.dashboard_link:
            assert "127.0.0.1" in cluster.dashboard_link


def test_on_dask_a_parameter_builder_also_runs_once_per_parameter(distributed, cluster):
    # The fixture's workers are threads of this process, so the calls are counted here.
    tools_builders.counted_film.calls.clear()
    with distributed.Client(cluster) as client:
        result = sweep(tools_builders.counted_film, WAVELENGTHS, parameters=[0.22, 0.6], dask=client)
    assert sorted(tools_builders.counted_film.calls) == [0.22, 0.6]
    assert np.array_equal(
        result, sweep(tools_builders.silicon_film, WAVELENGTHS, parameters=[0.22, 0.6]), equal_nan=True
    )


# ---- threads and the size of tasks --------------------------------------------

THICKNESSES = [0.1, 0.15, 0.22, 0.3, 0.45, 0.6, 0.8]
# The sources of a sweep and their serial results; a task of one point, of a
# few points, a row or more, and the default size.
SOURCES = {
    "stack": (SOI, {}),
    "wavelength builder": (tools_builders.dispersive_film, {}),
    "parameter builder": (tools_builders.silicon_film, {"parameters": THICKNESSES}),
}
CHUNKS = [1, 5, len(WAVELENGTHS), 3 * len(WAVELENGTHS), None]


@pytest.mark.parametrize("source, keywords", SOURCES.values(), ids=SOURCES.keys())
@pytest.mark.parametrize("chunk_size", CHUNKS)
def test_threads_give_the_serial_result_bit_for_bit(source, keywords, chunk_size):
    serial = sweep(source, WAVELENGTHS, Polarization.TM, **keywords)
    threaded = sweep(source, WAVELENGTHS, Polarization.TM, workers=2, chunk_size=chunk_size, **keywords)
    assert threaded.tobytes() == serial.tobytes()
    assert sweep(source, WAVELENGTHS, Polarization.TM, chunk_size=chunk_size, **keywords).tobytes() == serial.tobytes()


def test_on_threads_a_parameter_builder_runs_once_per_parameter_and_failures_name_the_point():
    for chunk_size in (1, None, 100):
        tools_builders.counted_film.calls.clear()
        sweep(tools_builders.counted_film, WAVELENGTHS, parameters=THICKNESSES, workers=3, chunk_size=chunk_size)
        assert sorted(tools_builders.counted_film.calls) == THICKNESSES
    with pytest.raises(ValueError, match=r"^building the layers for parameter -0.5: a negative thickness$"):
        sweep(tools_builders.film_or_failure, WAVELENGTHS, parameters=[0.22, 0.3, -0.5, 0.4], workers=2)
    # A stack that guided_modes refuses, at the parameter and wavelength of the point.
    with pytest.raises(ValueError, match=r"^at parameter 1, wavelength 1.3: .*at least two layers"):
        sweep(lambda count: [(1.444, 1.0)] * count, [1.3], parameters=[3, 1], workers=2)


@pytest.mark.parametrize(
    "keywords, error, message",
    [
        ({"workers": 0}, ValueError, r"^argument 'workers' must be at least 1, not 0$"),
        ({"workers": 1.5}, TypeError, r"^argument 'workers': must be an integer, not float$"),
        ({"workers": True}, TypeError, r"^argument 'workers': must be an integer, not bool$"),
        ({"chunk_size": 0}, ValueError, r"^argument 'chunk_size' must be at least 1, not 0$"),
        ({"chunk_size": "10"}, TypeError, r"^argument 'chunk_size': must be an integer, not str$"),
        ({"workers": 2, "dask": True}, TypeError, r"^argument 'workers': threads of this process, not with 'dask'"),
    ],
    ids=["no workers", "float workers", "bool workers", "empty chunk", "str chunk", "workers and dask"],
)
def test_wrong_workers_and_chunk_sizes(keywords, error, message):
    with pytest.raises(error, match=message):
        sweep(SOI, WAVELENGTHS, **keywords)


@pytest.mark.parametrize("chunk_size", CHUNKS)
def test_tasks_of_any_size_on_dask_give_the_serial_result(distributed, cluster, chunk_size):
    with distributed.Client(cluster) as client:
        for source, keywords in SOURCES.values():
            serial = sweep(source, WAVELENGTHS, **keywords)
            assert sweep(source, WAVELENGTHS, dask=client, chunk_size=chunk_size, **keywords).tobytes() == serial.tobytes()


def test_on_dask_a_builder_failure_names_its_point(distributed, cluster):
    with distributed.Client(cluster) as client:
        for chunk_size in (1, 3 * len(WAVELENGTHS)):
            with pytest.raises(ValueError, match=r"^building the layers for parameter -0.5: a negative thickness$"):
                sweep(tools_builders.film_or_failure, WAVELENGTHS, parameters=[0.22, 0.3, -0.5, 0.4],
                      dask=client, chunk_size=chunk_size)


@pytest.mark.worker_processes
def test_a_worker_killed_mid_sweep_costs_only_retries(distributed, tmp_path):
    import signal
    import threading
    import time

    # The row of the gated parameter cannot finish until the test opens the
    # gate, so the sweep is still running when the worker that reached it
    # is killed; its tasks run again on the other worker or its successor.
    plain = [(thickness, None) for thickness in THICKNESSES]
    gated = [(thickness, str(tmp_path) if index == 4 else None) for index, thickness in enumerate(THICKNESSES)]
    serial = sweep(tools_builders.gated_film, WAVELENGTHS, parameters=plain)
    outcome = {}

    def run(client):
        try:
            outcome["result"] = sweep(tools_builders.gated_film, WAVELENGTHS, parameters=gated, dask=client,
                                      chunk_size=len(WAVELENGTHS))
        except BaseException as error:  # noqa: BLE001 - reported below
            outcome["error"] = error

    with distributed.LocalCluster(n_workers=2, threads_per_worker=1, host="127.0.0.1",
                                  dashboard_address=None) as local, distributed.Client(local) as client:
        thread = threading.Thread(target=run, args=(client,))
        thread.start()
        reached = tmp_path / "reached"
        deadline = time.monotonic() + 300
        while not reached.exists() and thread.is_alive() and time.monotonic() < deadline:
            time.sleep(0.01)
        assert reached.exists(), outcome
        worker = int(reached.read_text())
        assert worker != os.getpid()
        os.kill(worker, signal.SIGKILL)
        (tmp_path / "open").touch()
        thread.join(300)
        assert not thread.is_alive()
    assert "error" not in outcome, outcome
    assert outcome["result"].tobytes() == serial.tobytes()


@pytest.mark.parametrize("where", ["threads", "dask"])
def test_the_progress_bar_moves_as_tasks_finish(where, request, monkeypatch):
    import contextlib

    from ondulo_tools import mode_sweep

    steps = []

    @contextlib.contextmanager
    def recording(total, progress):
        yield steps.append
        steps.append(("total", total))

    monkeypatch.setattr(mode_sweep, "progress_bar", recording)
    keywords = {"parameters": THICKNESSES, "chunk_size": 5}
    if where == "dask":
        distributed = request.getfixturevalue("distributed")
        client = distributed.Client(request.getfixturevalue("cluster"))
        request.addfinalizer(client.close)
        keywords["dask"] = client
    else:
        keywords["workers"] = 2
    sweep(tools_builders.silicon_film, WAVELENGTHS, **keywords)
    total = steps.pop()
    assert total == ("total", len(THICKNESSES) * len(WAVELENGTHS))
    assert sum(steps) == total[1] and len(steps) > len(THICKNESSES)
