#!/usr/bin/env bash
# tools/musl-arm.sh [STEP...]: the C++ core, the companion's numerics and their
# tests on the target itself, ARMv7-A hard-float with the musl C library.
# Installs zig from PyPI (the ziglang package) into build/zig-env,
# fetches musl's maths functions as Debian builds them for armhf
# (tools/libm/debian-musl.sh: zig links some of its own, which round
# differently), cross-builds with both into build/musl-arm
# (cmake/arm-linux-musleabihf.cmake) and runs the tests under qemu-arm: the
# GoogleTest suite, the musl column of the golden table, the golden stacks'
# mode counts and effective indices against the glibc column, and the check
# for fused multiply-adds. The steps, by default zig, build and test in this
# order (tools/test.sh runs them as stages of its own):
#   zig     installs zig and has it build the target's musl, libc++ and
#           compiler runtime into its cache, build/musl-arm/zig-cache, once
#           for every program of the build (minutes, on one core mostly);
#           needs nothing from the system's packages, so it can run while
#           they install;
#   build   fetches Debian's musl (kept in build/musl-arm/debian-musl) and
#           cross-builds the core and the tests;
#   test    runs the tests under qemu-arm;
#   golden  instead of the tests, rewrites the musl column of the golden table
#           (tests/golden/values-musl.txt) from the target's results and lists
#           the values that differ from the glibc column, in ulps.
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
steps=("$@")
[ ${#steps[@]} -gt 0 ] || steps=(zig build test)
# Alone, golden builds first.
[ "${steps[*]}" != golden ] || steps=(zig build golden)

build="$root/build/musl-arm"
# The musl column of the golden table holds the bits of this release's musl.
zig_release=0.17.0
# zig builds the target's musl for each relative path from the working
# directory to its own library that it sees (an absolute path when its
# library is not under the working directory), and its cache keeps one musl:
# run with zig under the working directory, it would build musl again, a
# minute each time, whenever that directory changes (the build's links run in
# build/musl-arm, CMake's checks further down). Installed beside the build
# tree, zig is never under the directory it runs in.
env="$root/build/zig-env"
cache="$build/zig-cache"
# What the toolchain file gives zig; the cache keeps one runtime per target,
# processor and optimisation mode.
zig_target=(-target arm-linux-musleabihf -mcpu=generic+v7a+vfp4+neon)
zig_path() {
    "$env/bin/python" -c 'import os, ziglang; print(os.path.join(os.path.dirname(ziglang.__file__), "zig"))'
}

for step in "${steps[@]}"; do
    case "$step" in
        zig)
            mkdir -p "$build"
            [ -x "$env/bin/python" ] || python3 -m venv "$env"
            if ! "$env/bin/python" -m ziglang version 2>/dev/null | grep -qx "$zig_release"; then
                "$env/bin/python" -m pip install -q --disable-pip-version-check "ziglang==$zig_release"
            fi
            # Small programs linked as the build's are (static, optimised), so
            # that its links find the runtime built: a C program first, then a
            # C++ one. CMake's identification of the C compiler (for
            # GoogleTest) links C; in the other order, that link would build
            # musl again, and the next C++ link once more.
            warm="$build/zig-warm"
            mkdir -p "$warm"
            printf '#include <stdio.h>\nint main(void) { printf("%%g\\n", 1.5); return 0; }\n' >"$warm/warm.c"
            printf '#include <iostream>\nint main() { std::cout << 1.5 << std::endl; }\n' >"$warm/warm.cpp"
            export ZIG_GLOBAL_CACHE_DIR="$cache" ZIG_LOCAL_CACHE_DIR="$cache"
            zig=$(zig_path)
            (cd "$warm" &&
                "$zig" cc "${zig_target[@]}" -O3 -static warm.c -o warm-c &&
                "$zig" c++ "${zig_target[@]}" -O3 -static warm.cpp -o warm-c++)
            echo "zig $zig_release: the target's runtime is in $cache"
            ;;
        build)
            "$root/tools/setup-system.sh" build cpython arm
            # musl's own maths functions, which zig's C library partly replaces.
            musl_math=$("$root/tools/libm/debian-musl.sh" "$build/debian-musl")
            cmake -S "$root" -B "$build" -G Ninja -Wno-dev -Wno-deprecated \
                -DCMAKE_TOOLCHAIN_FILE="$root/cmake/arm-linux-musleabihf.cmake" -DONDULO_ZIG="$(zig_path)" \
                -DONDULO_MUSL_MATH="$musl_math" \
                -DONDULO_MODULE=OFF -DONDULO_TESTS=ON >/dev/null
            cmake --build "$build" -j2
            ;;
        test)
            ctest --test-dir "$build" --output-on-failure -j2
            ;;
        golden)
            qemu-arm "$build/golden_tests" --write "$root/tests/golden/values-musl.txt"
            echo "== musl against the glibc column (tests/golden/values.txt)"
            qemu-arm "$build/golden_tests" --report "$root/tests/golden/values.txt"
            ;;
        *) echo "usage: tools/musl-arm.sh [zig|build|test|golden]..." >&2; exit 2 ;;
    esac
done
