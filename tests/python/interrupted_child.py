"""Ctrl-C from outside: a child interpreter runs one long call, and the test
sends it SIGINT while the call runs and measures how soon the child ends.

The child is ``sys.executable``, so it runs under the interpreter that runs
the tests. It runs ``setup`` (imports, inputs), prints STARTING just before
``call``, and RETURNED if the call comes back. A call that checks for signals
too rarely would run on long after the signal; one that never checks would
return and print RETURNED first.
"""
import os
import signal
import subprocess
import sys
import textwrap
import time

STARTING = "starting the long call"
RETURNED = "the long call returned"

# The interpreter's KeyboardInterrupt promise is about a tenth of a second;
# the bound allows twenty times that for a loaded two-core machine (the
# child's signal handler runs in its main thread, which has to be scheduled)
# and for the child's exit, which frees what the call had built. A loop that
# does not scale its checks with its work stops seconds to minutes late.
STOP_BOUND_SECONDS = 2.0

SCRIPT = """\
import sys
{setup}
print({starting!r}, flush=True)
{call}
print({returned!r}, flush=True)
"""


def run_and_interrupt(setup, call, after=0.5, timeout=120.0):
    """Runs the child, sends SIGINT ``after`` seconds after it printed
    STARTING; returns (seconds from the signal to the child's exit, return
    code, stdout, stderr)."""
    script = SCRIPT.format(setup=textwrap.dedent(setup), call=textwrap.dedent(call),
                           starting=STARTING, returned=RETURNED)
    environment = dict(os.environ, PYTHONUNBUFFERED="1")
    child = subprocess.Popen([sys.executable, "-c", script], stdout=subprocess.PIPE,
                             stderr=subprocess.PIPE, text=True, env=environment)
    try:
        first = child.stdout.readline()
        if first.strip() != STARTING:
            out, err = child.communicate(timeout=timeout)
            raise AssertionError(f"the child did not start its call: {first + out!r}\n{err}")
        time.sleep(after)
        signalled = time.monotonic()
        child.send_signal(signal.SIGINT)
        out, err = child.communicate(timeout=timeout)
        ended = time.monotonic()
    finally:
        if child.poll() is None:
            child.kill()
            child.communicate()
    return ended - signalled, child.returncode, first + out, err


def assert_stopped_promptly(setup, call, after=0.5):
    """The child's call ends with KeyboardInterrupt within STOP_BOUND_SECONDS
    of the signal, without returning; returns the delay."""
    delay, code, out, err = run_and_interrupt(setup, call, after)
    assert RETURNED not in out, f"the call returned before the signal stopped it ({delay:.2f} s)"
    assert code != 0, out
    assert err.rstrip().splitlines()[-1].startswith("KeyboardInterrupt"), err[-2000:]
    assert delay < STOP_BOUND_SECONDS, f"stopped {delay:.2f} s after the signal"
    return delay
