#!/usr/bin/env bash
# tools/venv.sh INTERPRETER [tests|quickstart] [--deps-only | --project-only]
#               [--build-dir DIR] [--cpp-tests]
# A virtual environment under .venv/INTERPRETER with ondulo built from this
# tree and installed. Prints the environment's python.
#   tests (the default): with pytest, pytest-xdist, hypothesis, mpmath and every extra
#     the interpreter can take (and mypy under CPython);
#   quickstart: with matplotlib (the plot extra) only, for the examples; if it
#     cannot be installed, ondulo alone, and the examples print without plotting.
# For the tests, the two steps can run apart, so that the packages download
# while the system's packages install:
#   --deps-only     what the tests and the build need, not ondulo itself;
#   --project-only  ondulo alone, built with the environment's own build
#                   tools, into --build-dir DIR (default: scikit-build-core's
#                   build/wheel/<tag>); --cpp-tests builds the C++ tests in the
#                   same tree, so that one build serves CTest and the module.
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
interpreter=$1
shift
purpose=tests
case "${1:-}" in tests | quickstart) purpose=$1; shift ;; esac
step=all
build_dir=""
cpp_tests=OFF
while [ $# -gt 0 ]; do
    case "$1" in
        --deps-only) step=deps ;;
        --project-only) step=project ;;
        --build-dir) build_dir=$2; shift ;;
        --cpp-tests) cpp_tests=ON ;;
        *) echo "venv: unknown argument $1" >&2; exit 2 ;;
    esac
    shift
done

venv="$root/.venv/$interpreter"
if [ ! -x "$venv/bin/python" ]; then
    "$interpreter" -m venv "$venv" >&2
fi
pip=("$venv/bin/python" -m pip install -q --disable-pip-version-check)
cpython=false
"$venv/bin/python" -c 'import sys; sys.exit(sys.implementation.name != "cpython")' && cpython=true
# Under PyPy 3.9, the newest Pillow that matplotlib would take has no wheel,
# only sources that need image libraries to build; older releases have PyPy
# wheels, and --prefer-binary takes those.
$cpython || pip+=(--prefer-binary)

if [ "$purpose" = quickstart ]; then
    if ! "${pip[@]}" "$root[plot]" >&2; then
        echo "venv: matplotlib could not be installed for $interpreter; installing ondulo alone" >&2
        "${pip[@]}" "$root" >&2
    fi
    echo "$venv/bin/python"
    exit 0
fi

if [ "$step" != project ]; then
    # pytest-xdist runs the tests in two processes; mpmath computes the
    # 50-digit references of the tests of tiny imaginary parts and of
    # reflectance near grazing. mypy checks the type
    # stubs, under CPython only; 1.16 is the first to read a property whose
    # setter accepts more than its getter returns. The companion's sweep runs
    # on Dask's distributed scheduler, with tqdm's bar; its materials read
    # database files with PyYAML; labelled sweeps convert to xarray and save
    # NetCDF through netCDF4.
    # Dask's scheduler does not start under PyPy 3.9 (it hooks gc.callbacks);
    # the companion's sweep runs serially there, with tqdm's bar. xarray needs
    # pandas, and neither pandas nor a NetCDF library has a PyPy wheel: labelled
    # sweeps save as .npz there.
    if $cpython; then
        tools=(pytest pytest-xdist hypothesis mpmath "mypy>=1.16")
        extras=(dask progress plot materials xarray)
    else
        tools=(pytest pytest-xdist hypothesis mpmath)
        extras=(progress plot materials)
    fi
    mapfile -t needs < <("$venv/bin/python" "$root/tools/requirements.py" --build "${extras[@]}")
    "${pip[@]}" "${tools[@]}" "${needs[@]}" >&2
fi

if [ "$step" != deps ]; then
    # The build tools are the environment's own (installed above): no
    # isolated build environment to download for every build.
    settings=(--config-settings "cmake.define.ONDULO_TESTS=$cpp_tests")
    [ -n "$build_dir" ] && settings+=(--config-settings "build-dir=$build_dir")
    "${pip[@]}" --no-deps --no-build-isolation "${settings[@]}" "$root" >&2
fi
echo "$venv/bin/python"
