#!/usr/bin/env bash
# tools/sanitize.sh [STEP...]: builds ondulo with AddressSanitizer and
# UndefinedBehaviorSanitizer and runs the C++ tests, then the Python tests
# under CPython with the sanitizer runtime preloaded into the interpreter.
# Leak detection is on for both, with the interpreter's own allocations
# suppressed. Any report fails the run. The steps, all of them in this order
# by default (tools/test.sh runs them as stages of its own):
#   deps          the environment .venv/asan and what its tests need;
#   build         the core, the C++ tests and both modules, into build/asan;
#   cpp           the C++ tests;
#   python        the Python tests that never import NumPy;
#   python-numpy  those that do, in a process of their own.
# The property-based tests run a tenth of their examples here (ONDULO_FUZZ=short):
# the plain runs under CPython and PyPy take the full set through the same
# code, and what the sanitizers add is a check of every memory access on the
# paths those examples take, which the fewer examples still walk.
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
steps=("$@")
[ ${#steps[@]} -gt 0 ] || steps=(deps build cpp python python-numpy)

# Every finding ends the process with its own exit code. A failed allocation
# returns null instead of ending the process (ASan's operator new still
# reports it, see tests/python/conftest.py).
export ASAN_OPTIONS="detect_leaks=1:allocator_may_return_null=1:exitcode=86:strict_string_checks=1:detect_stack_use_after_return=1:check_initialization_order=1:strict_init_order=1"
export UBSAN_OPTIONS="print_stacktrace=1:halt_on_error=1:exitcode=87"
export LSAN_OPTIONS="exitcode=88:suppressions=$root/tools/lsan.supp:print_suppressions=0"
export ONDULO_FUZZ=short

# One build of the core, its C++ tests and the module, for the interpreter
# of the environment that runs pytest.
venv="$root/.venv/asan"
build="$root/build/asan"

# The interpreter is not built with the sanitizer, so its runtime is loaded
# first. libstdc++ is loaded with it: the runtime finds the real __cxa_throw
# only if libstdc++ is there when it starts, and the first C++ exception would
# otherwise end the process. PYTHONMALLOC=malloc puts every Python object on
# the sanitized heap: overruns of the objects the module builds are caught,
# and the leak checker sees the pointers that objects hold (it does not scan
# the interpreter's own arenas).
preload() {
    local library libraries
    libraries="$(gcc -print-file-name=libasan.so) $(g++ -print-file-name=libstdc++.so)"
    for library in $libraries; do
        [ -f "$library" ] || { echo "sanitize: $library not found" >&2; exit 1; }
    done
    echo "$libraries"
}

for step in "${steps[@]}"; do
    case "$step" in
        deps)
            [ -x "$venv/bin/python" ] || python3 -m venv "$venv"
            # The companion package needs NumPy; its sweep tests run on Dask with tqdm,
            # its precision and reflectance tests compare with mpmath's 50-digit references.
            "$venv/bin/python" -m pip install -q --disable-pip-version-check \
                pytest hypothesis mpmath numpy "dask[distributed]" "tqdm>=4.60"
            ;;
        build)
            "$root/tools/setup-system.sh" build cpython tests
            cmake -S "$root" -B "$build" -G Ninja -DONDULO_MODULE=ON -DONDULO_TESTS=ON -DONDULO_SANITIZE=ON \
                -DPython_EXECUTABLE="$venv/bin/python" >/dev/null
            cmake --build "$build" -j2
            ;;
        cpp)
            echo "== C++ unit tests with sanitizers"
            ctest --test-dir "$build" --output-on-failure -j2
            ;;
        python)
            echo "== Python tests under python3 with sanitizers"
            # The module is imported from the build tree, not installed from a
            # wheel: the checks of the installed type stubs do not apply (they
            # run no native code). The tests that import NumPy (marked numpy:
            # tests/python/with_numpy and a few cases elsewhere) run in a
            # process of their own, since NumPy's import leaves allocations
            # that only broader suppressions match (tools/lsan-with-numpy.supp);
            # every other test runs in a process that never imports NumPy,
            # under tools/lsan.supp alone. The tests that run a child
            # interpreter (child_processes) are left to the plain runs, as
            # below: the child would start under the sanitizers again, and it
            # calls what the tests here call directly.
            (cd "$root" && LD_PRELOAD="$(preload)" PYTHONMALLOC=malloc PYTHONPATH="$build" \
                "$venv/bin/python" -m pytest -q -p no:cacheprovider -m "not numpy and not child_processes" --durations=25 tests/python \
                --ignore=tests/python/test_typing.py --ignore=tests/python/with_numpy)
            ;;
        python-numpy)
            echo "== Python tests that use NumPy, under python3 with sanitizers"
            # Those suppressions name frames a few calls deep, which the fast
            # unwinder does not reach through an interpreter built without
            # frame pointers.
            # The example scripts are left to the plain runs: each is a process
            # of its own that would start the interpreter and NumPy under the
            # sanitizers again (tens of seconds apiece), and they call only
            # what the tests here call directly. So are the tests whose Dask
            # workers are processes of their own: each worker starts the
            # interpreter, NumPy and Dask under the sanitizers (minutes on two
            # cores), and the native calls it makes are those that the tests on
            # a cluster of threads make in this process. So are the tests that
            # run a child interpreter (child_processes): it saves files, or
            # makes the calls that other tests here make in this process. So
            # are the tests whose oracle is computed at length in mpmath
            # (mpmath_oracle): millions of Python numbers, each a malloc with a
            # full unwind here (minutes apiece); their native calls are made
            # here by the C++ tests and the other tests of their modules.
            cat "$root/tools/lsan.supp" "$root/tools/lsan-with-numpy.supp" > "$build/lsan-with-numpy-run.supp"
            (cd "$root" && LD_PRELOAD="$(preload)" PYTHONMALLOC=malloc PYTHONPATH="$build" \
                ASAN_OPTIONS="$ASAN_OPTIONS:fast_unwind_on_malloc=0:malloc_context_size=16" \
                LSAN_OPTIONS="exitcode=88:suppressions=$build/lsan-with-numpy-run.supp:print_suppressions=0" \
                "$venv/bin/python" -m pytest -q -p no:cacheprovider -m "numpy and not worker_processes and not child_processes and not mpmath_oracle" --durations=25 tests/python \
                --ignore=tests/python/test_typing.py --ignore=tests/python/with_numpy/test_examples.py)
            ;;
        *) echo "usage: tools/sanitize.sh [deps|build|cpp|python|python-numpy]..." >&2; exit 2 ;;
    esac
done
