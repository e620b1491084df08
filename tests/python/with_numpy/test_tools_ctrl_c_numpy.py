"""Ctrl-C stops the companion's long calls over arrays and sweeps promptly:
SIGINT from outside the process, while the call runs in a child
interpreter, ends it with KeyboardInterrupt within a bound
(interrupted_child.py says why that bound). A sweep on threads stops at the
workers' next point, without waiting for the tasks it had handed out."""
import platform

import pytest
from interrupted_child import assert_stopped_promptly

PYPY = platform.python_implementation() == "PyPy"

pytestmark = pytest.mark.numpy

INPUTS = """
import numpy as np
from ondulo_tools import find_modes, illuminated_field, labelled_sweep, reflectance, sweep
# A 200-layer stack with many modes: tens of milliseconds a point.
def build(gap):
    return [(1.0, 1)] + [(1.5, 3.0), (1.45, gap)] * 100 + [(1.0, 1)]
layered = build(3.0)
wavelengths = np.linspace(1.5, 1.6, 2000)
lossy = [(1.0, 1.0)] + [(1.5 + 1e-4j if i % 2 else 1.45, 0.3) for i in range(4000)] + [(1.0, 1.0)]
silicon = [(1.444, 1.0), (3.476, 0.22), (1.444, 1.0)]
guided = find_modes(silicon, wavelength=1.55)[0]
leaky = find_modes(silicon[:2] + [(1.444 + 1e-3j, 1.0)], wavelength=1.55)[0]
positions = np.linspace(-1.0, 1.0, 4_000_000)
"""

# A silicon film cut into a million layers: a mode's profile, power and
# overlap cross them all (seconds each).
CUT = """
from ondulo_tools import find_modes
cut = [(1.444, 1.0)] + [(3.476, 0.22e-6)] * 1_000_000 + [(1.444, 1.0)]
mode = find_modes(cut, 4.0)[0]
"""

# Each call would run for seconds to minutes if nothing stopped it; the
# fields over arrays, held to a few hundred megabytes, run for about a
# second, and the signal comes sooner.
CALLS = {
    "sweep": ("sweep(layered, wavelengths, progress=False)", 0.5),
    # Two tasks of a thousand points each: waiting for them would take
    # about a minute.
    "sweep on threads": ("sweep(layered, wavelengths, progress=False, workers=2, chunk_size=1000)", 0.5),
    "labelled sweep": ("labelled_sweep(build, gap=np.linspace(2.9, 3.1, 800), wavelength=[1.55])", 0.5),
    "labelled sweep on threads":
        ("labelled_sweep(build, gap=np.linspace(2.9, 3.1, 800), wavelength=[1.55], workers=2)", 0.5),
    # 4,000 layers at 400,000 wavelengths.
    "reflectance": ("reflectance(lossy, wavelength=np.linspace(1.0, 2.0, 400_000))", 0.5),
    # 3 million samples, about half a gigabyte.
    "illuminated_field": ("illuminated_field(silicon, wavelength=1.55, plot_step=7.4e-7)", 0.1),
    "Mode.fields": ("guided.fields(positions)", 0.15),
    "ComplexMode.fields": ("leaky.fields(positions)", 0.15),
}


@pytest.mark.child_processes
@pytest.mark.parametrize("call, after", CALLS.values(), ids=CALLS.keys())
def test_sigint_stops_a_long_call_promptly(call, after):
    delay = assert_stopped_promptly(INPUTS, call, after)
    print(f"stopped {delay:.3f} s after SIGINT")


# Under PyPy the child's setup alone (a million layers through the C API)
# takes twenty to forty seconds.
@pytest.mark.child_processes
@pytest.mark.parametrize("call", [
    pytest.param(call, marks=[pytest.mark.slow] if PYPY else [])
    for call in ["mode.power_fractions()", "mode.overlap(mode)"]
])
def test_sigint_stops_a_mode_of_many_layers_promptly(call):
    delay = assert_stopped_promptly(CUT, call, 0.3)
    print(f"stopped {delay:.3f} s after SIGINT")


class Stop(Exception):
    pass


# A call whose loop never ran the handlers would return with one run pending
# at most (signals coalesce) and the handler would never raise: the promptness
# above cannot tell that from a call short enough to end within the bound.
# Each of these runs for a tenth of a second or more in C++, over some 2
# million samples or 200,000 layers; a repeating timer whose handler raises on
# its third run shows that the handlers run during the loop. Its first run
# comes 0.15 s in for the stacks of many layers (past the conversion of the
# layers, which checks for signals by itself), and 0.02 s in for the samples,
# whose loops take as little as 0.1 s on a fast machine.
FIRST_RUN = {"Mode.power_fractions": 0.15, "Mode.overlap": 0.15, "reflectance": 0.15}

def prepared_calls(name):
    import functools

    import numpy as np

    from ondulo_tools import find_modes, illuminated_field, reflectance

    silicon = [(1.444, 1.0), (3.476, 0.22), (1.444, 1.0)]
    positions = np.linspace(-1.0, 1.0, 2_000_000)
    if name == "Mode.power_fractions" or name == "Mode.overlap":
        mode = find_modes([(1.444, 1.0)] + [(3.476, 0.22e-6)] * 200_000 + [(1.444, 1.0)], 4.0)[0]
        return mode.power_fractions if name == "Mode.power_fractions" else functools.partial(mode.overlap, mode)
    if name == "Mode.fields":
        return functools.partial(find_modes(silicon, wavelength=1.55)[0].fields, positions)
    if name == "ComplexMode.fields":
        leaky = find_modes(silicon[:2] + [(1.444 + 1e-3j, 1.0)], wavelength=1.55)[0]
        return functools.partial(leaky.fields, positions)
    if name == "illuminated_field":
        return functools.partial(illuminated_field, silicon, wavelength=1.55, plot_step=1.1e-6)
    layered = [(1.0, 1.0)] + [(1.5 + 1e-4j if i % 2 else 1.45, 0.3) for i in range(1000)] + [(1.0, 1.0)]
    return functools.partial(reflectance, layered, wavelength=np.linspace(1.0, 2.0, 200_000))


@pytest.mark.parametrize(
    "name",
    ["Mode.power_fractions", "Mode.overlap", "Mode.fields", "ComplexMode.fields", "illuminated_field",
     "reflectance"],
)
def test_handlers_run_during_a_long_loop(name):
    import signal

    call = prepared_calls(name)
    runs = []

    def handler(signum, frame):
        runs.append(signum)
        if len(runs) == 3:
            raise Stop("from the handler")

    previous = signal.signal(signal.SIGALRM, handler)
    try:
        signal.setitimer(signal.ITIMER_REAL, FIRST_RUN.get(name, 0.02), 0.01 if name not in FIRST_RUN else 0.02)
        with pytest.raises(Stop, match="from the handler"):
            call()
    finally:
        signal.setitimer(signal.ITIMER_REAL, 0)
        signal.signal(signal.SIGALRM, previous)
