#!/usr/bin/env bash
# tools/setup-system.sh [GROUP | PACKAGE]...: installs the Debian packages that
# are missing, by purpose. The groups:
#   build    a C++ compiler, CMake, Ninja and binutils, where missing;
#   cpython  the venv module and headers of Debian's python3, where missing;
#   pypy     PyPy with its headers and venv module;
#   tests    GoogleTest, for the C++ unit tests;
#   arm      the 32-bit ARM cross compiler and qemu-user, for the same tests on ARM.
# build with cpython or with pypy builds and installs ondulo for that interpreter.
# Without a group every group is installed (what tools/test.sh needs). Any
# other argument is a further Debian package (tools/bench.sh names
# libbenchmark-dev), installed with the named groups, or with all of them.
set -euo pipefail

groups=()
extra=()
for argument in "$@"; do
    case "$argument" in
        build | cpython | pypy | tests | arm) groups+=("$argument") ;;
        *) extra+=("$argument") ;;
    esac
done
[ "${#groups[@]}" -gt 0 ] || groups=(build cpython pypy tests arm)

have_package() { dpkg-query -W -f='${Status}' "$1" 2>/dev/null | grep -q 'install ok installed'; }
wanted=()
for group in "${groups[@]}"; do
    case "$group" in
        build)
            command -v g++ >/dev/null || wanted+=(g++)
            command -v cmake >/dev/null || wanted+=(cmake)
            command -v ninja >/dev/null || wanted+=(ninja-build)
            command -v nm >/dev/null || wanted+=(binutils)
            ;;
        cpython)
            # Only Debian's own python3 lacks them: a python3 of another
            # origin brings its venv module and headers with it.
            python3 -c 'import venv, ensurepip' 2>/dev/null || wanted+=(python3-venv)
            python3 -c 'import os, sys, sysconfig
sys.exit(not os.path.exists(os.path.join(sysconfig.get_paths()["include"], "Python.h")))' \
                2>/dev/null || wanted+=(python3-dev)
            ;;
        pypy) wanted+=(pypy3 pypy3-dev pypy3-venv) ;;
        tests) wanted+=(libgtest-dev googletest) ;;
        # googletest holds the sources, which the ARM build compiles.
        arm) wanted+=(g++-arm-linux-gnueabihf qemu-user googletest) ;;
    esac
done
wanted+=("${extra[@]}")

packages=()
for package in "${wanted[@]}"; do
    have_package "$package" && continue
    case " ${packages[*]} " in *" $package "*) continue ;; esac
    packages+=("$package")
done
[ "${#packages[@]}" -eq 0 ] && exit 0

echo "installing: ${packages[*]}"
sudo=""
[ "$(id -u)" -eq 0 ] || sudo="sudo"
$sudo apt-get update -qq
DEBIAN_FRONTEND=noninteractive $sudo apt-get install -y -qq "${packages[@]}" >/dev/null
