#!/usr/bin/env bash
# Builds ondulo and runs every test: the C++ unit tests of the core, then the
# Python tests under CPython and under PyPy.
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
"$root/tools/setup-system.sh"

echo "== C++ unit tests"
cmake -S "$root" -B "$root/build/tests" -G Ninja -DONDULO_MODULE=OFF -DONDULO_TESTS=ON >/dev/null
cmake --build "$root/build/tests" -j2
ctest --test-dir "$root/build/tests" --output-on-failure

for interpreter in python3 pypy3; do
    echo "== Python tests under $interpreter"
    python=$("$root/tools/venv.sh" "$interpreter")
    (cd "$root" && "$python" -m pytest -q -p no:cacheprovider tests/python)
done
