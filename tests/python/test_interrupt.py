"""Long computations stop when a signal handler raises, and leave the stack usable.

The computation runs holding the interpreter lock; it lets the signal handlers
run between samples. Ctrl-C (SIGINT) thus stops a search that would run for
minutes, and the stack gives the same results afterwards.
"""
import json
import math
import os
import signal
import subprocess
import sys
import textwrap
import time

import pytest

from ondulo import Layer, MultiLayer

OMEGA = 2 * math.pi / 1.55
# About 4e8 first-level samples of three layers: well over ten seconds.
LONG_OMEGA = 1.6e6


def soi():
    return MultiLayer([Layer(1.0, 1.0), Layer(3.47, 0.22), Layer(1.444, 1.0)])


CHILD = textwrap.dedent(
    """
    import json, math, sys, time
    from ondulo import Layer, MultiLayer
    stack = MultiLayer([Layer(1.0, 1.0), Layer(3.47, 0.22), Layer(1.444, 1.0)])
    omega = 2 * math.pi / 1.55
    before = stack.neff(omega).hex()
    print("ready", flush=True)
    outcome = {}
    try:
        stack.neff(%r)
        outcome["raised"] = None
    except BaseException as error:
        outcome["raised"] = type(error).__name__
    outcome["stopped_at"] = time.monotonic()
    outcome["same_after"] = stack.neff(omega).hex() == before
    stack.plot_step = 0.01
    outcome["plot_step_after"] = stack.plot_step
    print(json.dumps(outcome), flush=True)
    """
    % LONG_OMEGA
)


def test_ctrl_c_stops_a_long_search_with_keyboard_interrupt():
    child = subprocess.Popen(
        [sys.executable, "-c", CHILD], stdout=subprocess.PIPE, text=True
    )
    try:
        assert child.stdout.readline().strip() == "ready"
        time.sleep(1.0)
        sent_at = time.monotonic()
        child.send_signal(signal.SIGINT)
        out, _ = child.communicate(timeout=120)
    finally:
        child.kill()
    outcome = json.loads(out)
    assert outcome["raised"] == "KeyboardInterrupt"
    # The check runs every few milliseconds of work; a second is a wide margin
    # for a loaded machine, against the tens of seconds the search would take.
    assert outcome["stopped_at"] - sent_at < 1.0
    assert outcome["same_after"]
    assert outcome["plot_step_after"] == 0.01


class Stop(Exception):
    pass


def test_a_handler_cannot_change_the_stack_and_its_exception_passes_unchanged():
    stack = soi()
    before = stack.neff(OMEGA)
    seen = []

    def handler(signum, frame):
        try:
            stack.plot_step = 0.5
        except RuntimeError as refused:
            seen.append(str(refused))
        raise Stop("from the handler")

    previous = signal.signal(signal.SIGALRM, handler)
    try:
        signal.setitimer(signal.ITIMER_REAL, 0.2)
        with pytest.raises(Stop, match="from the handler"):
            stack.neff(LONG_OMEGA)
    finally:
        signal.setitimer(signal.ITIMER_REAL, 0)
        signal.signal(signal.SIGALRM, previous)
    assert seen == ["Already borrowed"]
    assert stack.plot_step == 0.001
    assert stack.neff(OMEGA) == before
    stack.plot_step = 0.01  # the guard was released
    assert stack.plot_step == 0.01


def test_a_handler_that_returns_lets_the_computation_finish():
    stack = soi()
    expected = stack.field(OMEGA).Ey
    calls = []
    previous = signal.signal(signal.SIGALRM, lambda signum, frame: calls.append(signum))
    try:
        stack.plot_step = 1e-6  # 2.2 million samples per component
        signal.setitimer(signal.ITIMER_REAL, 0.01, 0.01)
        fine = stack.field(OMEGA)
    finally:
        signal.setitimer(signal.ITIMER_REAL, 0)
        signal.signal(signal.SIGALRM, previous)
    assert calls, "the timer should have fired during the computation"
    stack.plot_step = 0.001
    assert stack.field(OMEGA).Ey == expected
    assert len(fine.x) == 2_220_000
