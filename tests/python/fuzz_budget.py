"""How many examples each property-based test runs, chosen by ONDULO_FUZZ:

- unset: the default budget of each property (a few hundred examples for the
  core's, a hundred for the companion's, half of that where every call
  computes all the modes of a stack), the same examples in every run;
- ``short``: a tenth of the default, at least ten, still the same in every
  run. The sanitizer run uses it: the plain runs under CPython and PyPy take
  the default set through the same code, and what the sanitizers add, a check
  of every memory access, holds on the paths that the fewer examples walk;
- ``long``: ONDULO_FUZZ_EXAMPLES (default 5000) random examples, for a
  search at length.
"""
import os

MODE = os.environ.get("ONDULO_FUZZ", "")
if MODE not in ("", "short", "long"):
    raise ValueError(f"ONDULO_FUZZ is {MODE!r}: expected 'short', 'long' or nothing")
LONG = MODE == "long"


def examples(default):
    """The number of examples for a property whose default budget is `default`."""
    if LONG:
        return int(os.environ.get("ONDULO_FUZZ_EXAMPLES", "5000"))
    if MODE == "short":
        return max(10, default // 10)
    return default
