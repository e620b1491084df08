#!/usr/bin/env bash
# tools/venv.sh INTERPRETER: a virtual environment under .venv/ with ondulo
# built from this tree and installed, plus pytest and hypothesis. Prints the
# environment's python.
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
interpreter=$1
venv="$root/.venv/$interpreter"
if [ ! -x "$venv/bin/python" ]; then
    "$interpreter" -m venv "$venv" >&2
fi
# hypothesis generates the inputs of the property-based tests.
"$venv/bin/python" -m pip install -q --disable-pip-version-check pytest hypothesis >&2
# mypy checks the type stubs, under CPython only; 1.16 is the first to read a
# property whose setter accepts more than its getter returns.
if "$venv/bin/python" -c 'import sys; sys.exit(sys.implementation.name != "cpython")'; then
    "$venv/bin/python" -m pip install -q --disable-pip-version-check "mypy>=1.16" >&2
fi
"$venv/bin/python" -m pip install -q --disable-pip-version-check "$root" >&2
echo "$venv/bin/python"
