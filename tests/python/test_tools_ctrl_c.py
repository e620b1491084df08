"""Ctrl-C stops the companion's long calls promptly: SIGINT from outside the
process, while the call runs in a child interpreter, ends it with
KeyboardInterrupt within a bound (interrupted_child.py says why that bound).
The calls that need NumPy are in with_numpy/test_tools_ctrl_c_numpy.py."""
import pytest
from interrupted_child import assert_stopped_promptly

pytestmark = pytest.mark.child_processes

# Each call would run for ten seconds or more (minutes for some) if nothing
# stopped it.
STACKS = """
from ondulo_tools import audit, find_modes, guided_modes, plain_layers, search_modes
# Some 8,000 modes of 2,000 layers.
many = [(1.0, 1.0)] + [(1.5 if i % 2 else 1.45, 3.0) for i in range(2000)] + [(1.0, 1.0)]
# A lossy stack of 4,000 layers: every evaluation of the complex search
# crosses them all.
lossy = [(1.0, 1.0)] + [(1.5 + 1e-4j if i % 2 else 1.45, 0.3) for i in range(4000)] + [(1.0, 1.0)]
silicon = [(1.0, 1.0), (3.47, 0.22), (1.444, 1.0)]
"""

CALLS = {
    # About 4e8 first-level samples of three layers.
    "search_modes": "search_modes(silicon, 1.6e6)",
    "guided_modes": "guided_modes(many, 4.0)",
    "audit": "audit(many, 4.0)",
    "find_modes, real": "find_modes(many, 4.0)",
    "find_modes, complex": "find_modes(lossy, wavelength=1.55)",
    "find_modes, complex with leaky modes": "find_modes(lossy, wavelength=1.55, kinds=('guided', 'leaky'))",
    # The conversion of the layers alone, just under the most a stack may have.
    "plain_layers": "plain_layers([(1.5, 1e-3)] * 16_000_000)",
}


@pytest.mark.parametrize("call", CALLS.values(), ids=CALLS.keys())
def test_sigint_stops_a_long_call_promptly(call):
    delay = assert_stopped_promptly(STACKS, call)
    print(f"stopped {delay:.3f} s after SIGINT")
