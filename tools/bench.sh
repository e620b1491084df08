#!/usr/bin/env bash
# tools/bench.sh [python3|pypy3] [--quick]: builds the core benchmark and ondulo
# for the interpreter, and prints the tables of bench/bench_python.py and of
# the companion's mode functions (bench/bench_tools.py).
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
interpreter=${1:-python3}
shift || true
"$root/tools/setup-system.sh" libbenchmark-dev
cmake -S "$root" -B "$root/build/bench" -G Ninja -DONDULO_MODULE=OFF -DONDULO_BENCH=ON >/dev/null
cmake --build "$root/build/bench" -j2 >/dev/null
python=$("$root/tools/venv.sh" "$interpreter")
# NumPy 2.0 is the last series with wheels for PyPy 3.9.
numpy=numpy
if "$python" -c 'import sys; sys.exit(sys.implementation.name != "pypy")'; then numpy="numpy<2.1"; fi
"$python" -m pip install -q --disable-pip-version-check "$numpy" >&2
cd "$root/bench"
"$python" bench_python.py --core "$root/build/bench/bench_core" "$@"
echo
echo "Every guided mode and every index of one search, against the neff loop"
"$python" bench_tools.py
echo
echo "Reflectance of a 40-layer stack, against NumPy transfer matrices"
"$python" bench_reflectance.py
echo
echo "The mode objects: find_modes against guided_modes, Mode.fields per sample against MultiLayer.field"
"$python" bench_modes.py
