#!/usr/bin/env bash
# tools/musl-arm.sh [golden]: the C++ core, the companion's numerics and their
# tests on the target itself, ARMv7-A hard-float with the musl C library.
# Installs zig from PyPI (the ziglang package) into build/musl-arm/zig-env,
# fetches musl's maths functions as Debian builds them for armhf
# (tools/libm/debian-musl.sh: zig links some of its own, which round
# differently), cross-builds with both into build/musl-arm
# (cmake/arm-linux-musleabihf.cmake) and runs the tests under qemu-arm: the
# GoogleTest suite, the musl column of the golden table, the golden stacks'
# mode counts and effective indices against the glibc column, and the check
# for fused multiply-adds. zig builds musl and libc++ for the target on first
# use (minutes) and keeps them in build/musl-arm/zig-cache; Debian's musl is
# kept in build/musl-arm/debian-musl.
#
#   golden: instead of the tests, rewrite the musl column of the golden table
#           (tests/golden/values-musl.txt) from the target's results and list
#           the values that differ from the glibc column, in ulps.
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
mode=${1:-test}
case "$mode" in
    test | golden) ;;
    *) echo "usage: tools/musl-arm.sh [golden]" >&2; exit 2 ;;
esac
"$root/tools/setup-system.sh" build cpython arm

build="$root/build/musl-arm"
# The musl column of the golden table holds the bits of this release's musl.
zig_release=0.17.0
env="$build/zig-env"
[ -x "$env/bin/python" ] || python3 -m venv "$env"
if ! "$env/bin/python" -m ziglang version 2>/dev/null | grep -qx "$zig_release"; then
    "$env/bin/python" -m pip install -q --disable-pip-version-check "ziglang==$zig_release"
fi
zig=$("$env/bin/python" -c 'import os, ziglang; print(os.path.join(os.path.dirname(ziglang.__file__), "zig"))')

# musl's own maths functions, which zig's C library partly replaces.
musl_math=$("$root/tools/libm/debian-musl.sh" "$build/debian-musl")

cmake -S "$root" -B "$build" -G Ninja -Wno-dev -Wno-deprecated \
    -DCMAKE_TOOLCHAIN_FILE="$root/cmake/arm-linux-musleabihf.cmake" -DONDULO_ZIG="$zig" \
    -DONDULO_MUSL_MATH="$musl_math" \
    -DONDULO_MODULE=OFF -DONDULO_TESTS=ON >/dev/null
cmake --build "$build" -j2

if [ "$mode" = golden ]; then
    qemu-arm "$build/golden_tests" --write "$root/tests/golden/values-musl.txt"
    echo "== musl against the glibc column (tests/golden/values.txt)"
    qemu-arm "$build/golden_tests" --report "$root/tests/golden/values.txt"
else
    ctest --test-dir "$build" --output-on-failure -j2
fi
