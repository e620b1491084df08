#!/usr/bin/env bash
# Installs the Debian packages the build and the tests need, where missing;
# further Debian packages named as arguments (tools/bench.sh names
# libbenchmark-dev) are installed the same way.
set -euo pipefail

packages=()
have_package() { dpkg-query -W -f='${Status}' "$1" 2>/dev/null | grep -q 'install ok installed'; }
# g++-arm-linux-gnueabihf, qemu-user and googletest (the sources) cross-build
# the C++ tests for 32-bit ARM and run them.
for package in pypy3 pypy3-dev pypy3-venv libgtest-dev googletest python3-venv \
               g++-arm-linux-gnueabihf qemu-user "$@"; do
    have_package "$package" || packages+=("$package")
done
command -v g++ >/dev/null || packages+=(g++)
command -v cmake >/dev/null || packages+=(cmake)
command -v ninja >/dev/null || packages+=(ninja-build)
command -v nm >/dev/null || packages+=(binutils)

# python3-venv only matters for Debian's own python3; a python3 of another
# origin brings its venv module with it.
if python3 -c 'import venv, ensurepip' 2>/dev/null; then
    packages=("${packages[@]/python3-venv}")
fi
read -r -a packages <<<"${packages[*]}"
[ "${#packages[@]}" -eq 0 ] && exit 0

echo "installing: ${packages[*]}"
sudo=""
[ "$(id -u)" -eq 0 ] || sudo="sudo"
$sudo apt-get update -qq
DEBIAN_FRONTEND=noninteractive $sudo apt-get install -y -qq "${packages[@]}" >/dev/null
