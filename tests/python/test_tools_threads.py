"""The companion's computations let other Python threads run meanwhile."""
import signal
import threading
import time

import pytest

from ondulo_tools import find_modes, guided_modes, reflectance, search_modes


def reflectance_of_many_layers():
    import numpy as np

    layers = [(1.0, 1.0)] + [(1.5 if i % 2 else 1.45, 0.3) for i in range(2000)] + [(1.0, 1.0)]
    reflectance(layers, np.linspace(1.0, 2.0, 200_000), polarization="s")


# Each of these runs for many seconds (about 4e7 first-level samples of three
# layers; some 4,000 modes of 1,000 layers; 2,000 layers at 200,000
# wavelengths); the test stops them early. Those marked numpy take NumPy
# arrays.
LONG_COMPUTATIONS = [
    pytest.param(lambda: search_modes([(1.0, 1.0), (3.47, 0.22), (1.444, 1.0)], 1.6e5),
                 id="search_modes"),
    pytest.param(lambda: guided_modes(
        [(1.0, 1.0)] + [(1.5 if i % 2 else 1.45, 3.0) for i in range(1000)] + [(1.0, 1.0)], 4.0
    ), id="guided_modes"),
    # some 9,000 modes of a lossy slab, counted in the complex plane
    pytest.param(lambda: find_modes([(1.0, 1.0), (1.5 + 0.001j, 1.0), (1.0, 1.0)], 2e4),
                 id="find_modes lossy"),
    pytest.param(reflectance_of_many_layers, id="reflectance", marks=pytest.mark.numpy),
]


# Steps of the other thread, of a millisecond's sleep each: far more than it
# can take while the caller prepares the call in Python.
STEPS = 200


class Finished(Exception):
    pass


@pytest.mark.parametrize("run", LONG_COMPUTATIONS)
def test_another_thread_runs_while_a_computation_works(run, request):
    if request.node.get_closest_marker("numpy"):
        # imported before the other thread starts, so that the import's own
        # time does not count as the computation's
        pytest.importorskip("numpy")
    # The other thread needs the interpreter lock after each of its short
    # sleeps. Once it has taken it back STEPS times, it signals the main
    # thread, whose handler ends the computation. Were the lock held for the
    # whole computation, the thread could not advance until the call had
    # returned on its own.
    main = threading.main_thread().ident
    started = threading.Event()
    steps = []

    def other():
        started.wait()
        for step in range(STEPS):
            time.sleep(0.001)
            steps.append(step)
        signal.pthread_kill(main, signal.SIGUSR1)

    def handler(signum, frame):
        raise Finished(f"the other thread took {len(steps)} steps")

    previous = signal.signal(signal.SIGUSR1, handler)
    thread = threading.Thread(target=other)
    thread.start()
    try:
        started.set()
        with pytest.raises(Finished, match=f"took {STEPS} steps"):
            run()
            pytest.fail(f"the computation returned while the other thread was at step {len(steps)}")
    finally:
        thread.join()
        signal.signal(signal.SIGUSR1, previous)
