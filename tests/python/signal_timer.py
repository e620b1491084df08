"""A timer whose signal handler raises, for the tests that stop a long call
and measure how soon it stops."""
import contextlib
import signal
import time


@contextlib.contextmanager
def raising_after(seconds, error):
    """Raises ``error`` from a SIGALRM handler ``seconds`` from now; yields
    the list that the handler appends the time it raised to (time.monotonic)."""
    raised = []

    def handler(signum, frame):
        raised.append(time.monotonic())
        raise error

    previous = signal.signal(signal.SIGALRM, handler)
    try:
        signal.setitimer(signal.ITIMER_REAL, seconds)
        yield raised
    finally:
        signal.setitimer(signal.ITIMER_REAL, 0)
        signal.signal(signal.SIGALRM, previous)
