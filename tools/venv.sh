#!/usr/bin/env bash
# tools/venv.sh INTERPRETER: a virtual environment under .venv/ with ondulo
# built from this tree and installed, plus pytest. Prints the environment's python.
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
interpreter=$1
venv="$root/.venv/$interpreter"
if [ ! -x "$venv/bin/python" ]; then
    "$interpreter" -m venv "$venv" >&2
fi
"$venv/bin/python" -m pip install -q --disable-pip-version-check pytest >&2
if "$venv/bin/python" -c 'import sys; sys.exit(sys.implementation.name != "cpython")'; then
    # mypy checks the type stubs, under CPython only; 1.16 is the first to read
    # a property whose setter accepts more than its getter returns. The
    # companion's sweep runs on Dask's distributed scheduler, with tqdm's bar.
    "$venv/bin/python" -m pip install -q --disable-pip-version-check "mypy>=1.16" >&2
    "$venv/bin/python" -m pip install -q --disable-pip-version-check "$root[dask,progress]" >&2
else
    # Dask's scheduler does not start under PyPy 3.9 (it hooks gc.callbacks);
    # the companion's sweep runs serially there, with tqdm's bar.
    "$venv/bin/python" -m pip install -q --disable-pip-version-check "$root[progress]" >&2
fi
echo "$venv/bin/python"
