#!/usr/bin/env bash
# Builds ondulo and runs every test: the C++ unit tests of the core, the same
# tests cross-built for 32-bit ARM with glibc and with musl (the target's C
# library, tools/musl-arm.sh) under qemu-arm, then the Python tests under
# CPython and under PyPy.
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
"$root/tools/setup-system.sh"

echo "== C++ unit tests"
cmake -S "$root" -B "$root/build/tests" -G Ninja -DONDULO_MODULE=OFF -DONDULO_TESTS=ON >/dev/null
cmake --build "$root/build/tests" -j2
ctest --test-dir "$root/build/tests" --output-on-failure -j2

# The golden test runs with glibc's portable maths code; with the variants
# that glibc picks for this processor, some values may differ in the last
# bits. Reported, not failed: that is the host's maths library.
echo "== Golden table with this processor's glibc maths variants"
"$root/build/tests/golden_tests" --report "$root/tests/golden/values.txt" | tail -n 1

echo "== C++ unit tests for 32-bit ARM under qemu-arm"
cmake -S "$root" -B "$root/build/arm" -G Ninja -Wno-dev -Wno-deprecated \
    -DCMAKE_TOOLCHAIN_FILE="$root/cmake/arm-linux-gnueabihf.cmake" \
    -DONDULO_MODULE=OFF -DONDULO_TESTS=ON >/dev/null
cmake --build "$root/build/arm" -j2
ctest --test-dir "$root/build/arm" --output-on-failure -j2

echo "== C++ unit tests on the target, ARMv7 hard-float with musl, under qemu-arm"
"$root/tools/musl-arm.sh"

for interpreter in python3 pypy3; do
    echo "== Python tests under $interpreter"
    python=$("$root/tools/venv.sh" "$interpreter")
    (cd "$root" && "$python" -m pytest -q -p no:cacheprovider tests/python)
done
