#!/usr/bin/env bash
# tools/venv.sh INTERPRETER [quickstart]: a virtual environment under .venv/
# with ondulo built from this tree and installed. Prints the environment's python.
#   without a second argument: for the tests, with pytest, hypothesis and every extra the
#     interpreter can take (and mypy under CPython);
#   quickstart: with matplotlib (the plot extra) only, for the examples; if it
#     cannot be installed, ondulo alone, and the examples print without plotting.
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
interpreter=$1
purpose=${2:-tests}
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
elif $cpython; then
    # mypy checks the type stubs, under CPython only; 1.16 is the first to read
    # a property whose setter accepts more than its getter returns. The
    # companion's sweep runs on Dask's distributed scheduler, with tqdm's bar;
    # its materials read database files with PyYAML; labelled sweeps convert
    # to xarray and save NetCDF through netCDF4.
    "${pip[@]}" pytest hypothesis "mypy>=1.16" >&2
    "${pip[@]}" "$root[dask,progress,plot,materials,xarray]" >&2
else
    # Dask's scheduler does not start under PyPy 3.9 (it hooks gc.callbacks);
    # the companion's sweep runs serially there, with tqdm's bar. xarray needs
    # pandas, and neither pandas nor a NetCDF library has a PyPy wheel: labelled
    # sweeps save as .npz there.
    "${pip[@]}" pytest hypothesis >&2
    "${pip[@]}" "$root[progress,plot,materials]" >&2
fi
echo "$venv/bin/python"
