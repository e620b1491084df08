#!/usr/bin/env bash
# Builds and installs ondulo into a virtual environment and runs the quickstart
# example, which prints the modes of a silicon-on-insulator slab and draws them
# into build/examples/quickstart.png. ONDULO_PYTHON names the interpreter
# (python3 by default, pypy3 for PyPy). Only what that interpreter needs is
# installed: a compiler, CMake and Ninja where missing, its venv module and
# headers, and matplotlib with pip into the virtual environment.
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
interpreter=${ONDULO_PYTHON:-python3}
case "$(basename "$interpreter")" in
    pypy*) "$root/tools/setup-system.sh" build pypy ;;
    *) "$root/tools/setup-system.sh" build cpython ;;
esac
python=$("$root/tools/venv.sh" "$interpreter" quickstart)
mkdir -p "$root/build/examples"
"$python" "$root/examples/quickstart.py" --output "$root/build/examples/quickstart.png"
