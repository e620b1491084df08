"""Reflectance lets other Python threads run while it computes."""
import signal
import threading
import time

import numpy as np
import pytest

from ondulo_tools import reflectance

# 2,000 layers at 200,000 wavelengths: several seconds; the test stops it early.
MANY_LAYERS = [(1.0, 1.0)] + [(1.5 if i % 2 else 1.45, 0.3) for i in range(2000)] + [(1.0, 1.0)]


# Steps of the other thread, of a millisecond's sleep each: far more than it
# can take while the caller prepares the call in Python.
STEPS = 200


class Finished(Exception):
    pass


def test_another_thread_runs_while_reflectance_computes():
    # As for the mode functions: the other thread needs the interpreter lock
    # after each short sleep, and signals the main thread once it has taken
    # it back STEPS times; the handler ends the computation.
    main = threading.main_thread().ident
    steps = []

    def other():
        for step in range(STEPS):
            time.sleep(0.001)
            steps.append(step)
        signal.pthread_kill(main, signal.SIGUSR1)

    def handler(signum, frame):
        raise Finished(f"the other thread took {len(steps)} steps")

    wavelengths = np.linspace(1.0, 2.0, 200_000)
    previous = signal.signal(signal.SIGUSR1, handler)
    thread = threading.Thread(target=other)
    try:
        thread.start()
        with pytest.raises(Finished, match=f"took {STEPS} steps"):
            reflectance(MANY_LAYERS, wavelengths, polarization="s")
            pytest.fail(f"reflectance returned while the other thread was at step {len(steps)}")
    finally:
        thread.join()
        signal.signal(signal.SIGUSR1, previous)
