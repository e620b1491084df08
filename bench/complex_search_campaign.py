"""The complex search on random stacks with silver films: the guided-only
search against the search for every kind over its region, every guided root
checked as a zero by a count written apart from the search
(tests/python/with_numpy/complex_search_checks.py). Prints the stacks where
they disagree and the time; exits with 1 if any.

    python bench/complex_search_campaign.py [STACKS] [SEED]   # 500, 7 by default
"""
import pathlib
import sys
import time

sys.path.insert(0, str(pathlib.Path(__file__).resolve().parents[1] / "tests" / "python" / "with_numpy"))
from complex_search_checks import campaign  # noqa: E402


def main():
    stacks = int(sys.argv[1]) if len(sys.argv) > 1 else 500
    seed = int(sys.argv[2]) if len(sys.argv) > 2 else 7
    started = time.perf_counter()
    disagreements = campaign(stacks, seed)
    seconds = time.perf_counter() - started
    for number, polarization, guided, every in disagreements:
        print(f"stack {number} {polarization!r}: guided only {guided}, every kind {every}")
    print(f"{stacks} stacks (seed {seed}), TE and TM: {len(disagreements)} disagreements, {seconds:.1f} s")
    return 1 if disagreements else 0


if __name__ == "__main__":
    sys.exit(main())
