"""The companion's long computations stop when a signal handler raises, as ondulo's do."""
import signal
import time

import pytest

from ondulo_tools import guided_modes, plain_layers, search_modes

# Some 8,000 modes of 2,000 layers: over ten seconds for every guided mode.
MANY_LAYERS = [(1.0, 1.0)] + [(1.5 if i % 2 else 1.45, 3.0) for i in range(2000)] + [(1.0, 1.0)]


class Stop(Exception):
    pass


@pytest.mark.parametrize(
    "run",
    [
        # About 4e8 first-level samples of three layers.
        lambda: search_modes([(1.0, 1.0), (3.47, 0.22), (1.444, 1.0)], 1.6e6),
        lambda: guided_modes(MANY_LAYERS, 4.0),
    ],
    ids=["search_modes", "guided_modes"],
)
def test_a_handler_that_raises_stops_the_computation(run):
    def handler(signum, frame):
        raise Stop("from the handler")

    previous = signal.signal(signal.SIGALRM, handler)
    try:
        signal.setitimer(signal.ITIMER_REAL, 0.2)
        with pytest.raises(Stop, match="from the handler"):
            run()
    finally:
        signal.setitimer(signal.ITIMER_REAL, 0)
        signal.signal(signal.SIGALRM, previous)


# Converting 3*10**7 layers took 15 s under CPython, and minutes under PyPy,
# with no signal handler running until the call returned. A repeating timer
# whose handler raises on its third run shows that they run during the
# conversion: after a call that returned, only one run would be pending.
# 16 million layers, just under the most a stack may have, take half as long.
@pytest.mark.parametrize("function", [plain_layers, lambda layers: guided_modes(layers, 4.0)],
                         ids=["plain_layers", "guided_modes"])
def test_handlers_run_during_a_long_conversion(function):
    layers = [(1.5, 1e-3)] * 16 * 10**6
    runs = []

    def handler(signum, frame):
        runs.append(signum)
        if len(runs) == 3:
            raise Stop("from the handler")

    previous = signal.signal(signal.SIGALRM, handler)
    try:
        signal.setitimer(signal.ITIMER_REAL, 0.05, 0.05)
        with pytest.raises(Stop, match="from the handler"):
            function(layers)
    finally:
        signal.setitimer(signal.ITIMER_REAL, 0)
        signal.signal(signal.SIGALRM, previous)


# A lossy stack of 4,000 layers: every evaluation of its complex search
# crosses them all. The search once counted 8 units of work per evaluation
# whatever the layers, and a signal took 11 to 31 s to stop it.
LOSSY_LAYERS = [(1.0, 1.0)] + [(1.5 + 1e-4j if i % 2 else 1.45, 0.3) for i in range(4000)] + [(1.0, 1.0)]


def test_a_signal_stops_the_complex_search_of_many_layers_promptly():
    from ondulo_tools import find_modes

    # The handler raises at every run of a timer repeating every 0.1 s, from
    # 0.3 s in: twice in full runs on a loaded machine one raise was lost and
    # the search ran to its end (minutes). The bound still holds from the
    # first run, so a search that stopped only at a later one must stop soon.
    runs = []

    def handler(signum, frame):
        runs.append(time.monotonic())
        raise Stop("from the handler")

    previous = signal.signal(signal.SIGALRM, handler)
    try:
        signal.setitimer(signal.ITIMER_REAL, 0.3, 0.1)
        with pytest.raises(Stop, match="from the handler"):
            find_modes(LOSSY_LAYERS, wavelength=1.55)
        stopped = time.monotonic()
    finally:
        signal.setitimer(signal.ITIMER_REAL, 0)
        signal.signal(signal.SIGALRM, previous)
    # The handlers run every 10 to 40 ms of work; a generous bound for a
    # loaded machine or a sanitizer build.
    assert stopped - runs[0] < 2.0
