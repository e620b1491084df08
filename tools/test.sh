#!/usr/bin/env bash
# Builds ondulo and runs every test: the C++ unit tests of the core on this
# machine, cross-built for 32-bit ARM with glibc and with musl (the target's
# C library, tools/musl-arm.sh) under qemu-arm, the Python tests under CPython
# and under PyPy, and the C++ and CPython tests again with AddressSanitizer,
# UndefinedBehaviorSanitizer and LeakSanitizer (tools/sanitize.sh).
#
# The work runs as stages (tools/stages.sh), in four lanes side by side so that
# both cores stay busy: while the system's packages install, the Python
# packages download and zig builds the target's C and C++ runtime; then the
# native build (one tree for the C++ tests and the CPython module), the ARM
# builds, PyPy and the sanitizer build each go their own way. Every stage
# prints its name, time and counts as it ends; its whole output is in
# build/stages/NAME.log; the run ends with a table of every stage.
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
source "$root/tools/stages.sh"
stages_begin "$root/build/stages"

# Only Debian's own python3 lacks venv and its headers: installed first, so
# that the environments can be made while the other packages install.
"$root/tools/setup-system.sh" cpython

# Each interpreter's tests run in single processes: the lanes already keep
# both cores busy, and pytest-xdist's workers each collect and import the
# whole suite (a third more processor time, measured). Under PyPy, whose
# run is the longest, the slow tests go in a stage of their own beside the
# rest, so that the end of the run still uses both cores.
pytest_options=(-q -p no:cacheprovider --durations=25 tests/python)

# The module and, for CPython, the C++ tests build with CMake as soon as the
# compilers are in; pip then installs the module from the same tree into the
# environment whose packages have come in meanwhile, without building again.
module_build() {  # module_build INTERPRETER BUILD_DIR [CMAKE_OPTION...]
    local python
    python=$("$1" -c 'import sys; print(sys.executable)')
    cmake -S "$root" -B "$2" -G Ninja -DONDULO_MODULE=ON -DPython_EXECUTABLE="$python" "${@:3}" >/dev/null
    cmake --build "$2" -j2
}

native_cpp() {
    ctest --test-dir "$root/build/native" --output-on-failure -j2
    # The golden test above runs with glibc's portable maths code; with the
    # variants that glibc picks for this processor, some values may differ
    # in the last bits. Reported, not failed: that is the host's maths library.
    echo "== Golden table with this processor's glibc maths variants"
    "$root/build/native/golden_tests" --report "$root/tests/golden/values.txt" | tail -n 1
}

arm_build() {
    cmake -S "$root" -B "$root/build/arm" -G Ninja -Wno-dev -Wno-deprecated \
        -DCMAKE_TOOLCHAIN_FILE="$root/cmake/arm-linux-gnueabihf.cmake" \
        -DONDULO_MODULE=OFF -DONDULO_TESTS=ON >/dev/null
    cmake --build "$root/build/arm" -j2
}

run_pytest() {  # run_pytest INTERPRETER [PYTEST OPTION...]
    (cd "$root" && "$root/.venv/$1/bin/python" -m pytest "${pytest_options[@]}" "${@:2}")
}

(stage system "$root/tools/setup-system.sh") &
(stage zig "$root/tools/musl-arm.sh" zig) &
(stage python3-deps "$root/tools/venv.sh" python3 --deps-only) &
(stage asan-deps "$root/tools/sanitize.sh" deps) &

(
    await system &&
        stage native-build module_build python3 "$root/build/native" -DONDULO_TESTS=ON &&
        stage native-cpp native_cpp &&
        await python3-deps &&
        stage cpython-install "$root/tools/venv.sh" python3 --project-only --build-dir build/native --cpp-tests &&
        stage pytest-cpython run_pytest python3
) &
(
    await system &&
        stage arm-build arm_build &&
        stage arm-cpp ctest --test-dir "$root/build/arm" --output-on-failure -j2 &&
        await zig &&
        stage musl-build "$root/tools/musl-arm.sh" build &&
        stage musl-cpp "$root/tools/musl-arm.sh" test
) &
(
    await system && { stage pypy-deps "$root/tools/venv.sh" pypy3 --deps-only & } &&
        stage pypy-build module_build pypy3 "$root/build/pypy" &&
        await pypy-deps &&
        stage pypy-install "$root/tools/venv.sh" pypy3 --project-only --build-dir build/pypy &&
        { stage pytest-pypy-slow run_pytest pypy3 -m slow &
          stage pytest-pypy run_pytest pypy3 -m "not slow" &
          wait; }
) &
(
    await system asan-deps &&
        stage asan-build "$root/tools/sanitize.sh" build &&
        stage asan-cpp "$root/tools/sanitize.sh" cpp &&
        { stage asan-pytest "$root/tools/sanitize.sh" python &
          stage asan-pytest-numpy "$root/tools/sanitize.sh" python-numpy &
          wait; }
) &
wait

stage_summary system zig python3-deps asan-deps \
    native-build native-cpp cpython-install pytest-cpython \
    arm-build arm-cpp musl-build musl-cpp \
    pypy-deps pypy-build pypy-install pytest-pypy-slow pytest-pypy \
    asan-build asan-cpp asan-pytest asan-pytest-numpy
