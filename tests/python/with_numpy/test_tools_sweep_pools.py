"""Sweeps on threads: the pool stays within its stated size, and a stop
(Ctrl-C in the waiting thread) ends the runs under way at their next point."""
import signal
import threading
import time

import numpy as np
import pytest
from signal_timer import raising_after

from ondulo_tools import labelled_sweep, sweep
from ondulo_tools.sweep_tasks import THREADS_PER_CORE, usable_cores


def test_a_huge_worker_count_starts_a_bounded_pool():
    names = set()

    def build(gap):
        names.add(threading.current_thread().name)
        return [(1.444, 1), (3.476, 0.22), (1.444, gap), (3.476, 0.22), (1.444, 1)]

    result = labelled_sweep(build, gap=np.linspace(0.1, 1.0, 200), wavelength=[1.55],
                            workers=10**9)
    assert result.to_numpy()["neff"].shape[1] == 200
    assert 1 <= len(names) <= THREADS_PER_CORE * usable_cores()
    layers = [(1.444, 1), (3.476, 0.22), (1.0, 1)]
    threads_before = threading.active_count()
    sweep(layers, np.linspace(1.3, 1.8, 200), workers=10**9)
    assert threading.active_count() == threads_before


class Stop(Exception):
    pass


@pytest.mark.skipif(not hasattr(signal, "setitimer"), reason="needs interval timers")
def test_a_stopped_labelled_sweep_on_threads_ends_at_the_next_point():
    # A 200-layer stack with many modes: tens of milliseconds a point here.
    def build(gap):
        return [(1.0, 1)] + [(1.5, 3.0), (1.45, gap)] * 100 + [(1.0, 1)]

    started = time.monotonic()
    labelled_sweep(build, gap=[2.9, 3.0, 3.1], wavelength=[1.55])
    per_point = (time.monotonic() - started) / 3
    with raising_after(0.3, Stop("from the handler")) as raised_at:
        with pytest.raises(Stop):
            # Runs of 100 points on each of two threads: each run takes
            # 100 points' time, which waiting for it to finish would cost.
            labelled_sweep(build, gap=np.linspace(2.9, 3.1, 800), wavelength=[1.55], workers=2)
        ended = time.monotonic()
    # The pool is shut down before the error leaves: no sweep thread is left.
    assert not [t for t in threading.enumerate() if t.name.startswith("ondulo-sweep")]
    # A run under way ends at its next point: a few points' time at most
    # (generous, for a loaded machine), where a run takes 100.
    assert ended - raised_at[0] < 0.5 + 10 * per_point
