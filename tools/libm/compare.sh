#!/usr/bin/env bash
# tools/libm/compare.sh [N]: how often the maths libraries of the hosts that
# ondulo runs on give different bits for the functions it calls, over N
# inputs per function (default 2000000). Compares glibc on x86-64 with the
# variants it picks for this processor against its portable code, glibc for
# 32-bit ARM under qemu-arm, musl on x86-64 (the ARM target's C library;
# needs musl-gcc from Debian's musl-tools), Debian's musl for armhf under
# qemu-arm, and musl for ARMv7 as zig links it, alone and with musl's maths
# archive as the target build links it (after tools/musl-arm.sh). Prints the
# tables; checks nothing.
set -euo pipefail
here=$(cd "$(dirname "$0")" && pwd)
count=${1:-2000000}
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
flags=(-O2 -ffp-contract=off -Wall -Wextra)

gcc "${flags[@]}" -o "$work/glibc" "$here/probe.c" -lm
"$work/glibc" write "$count" "$work/glibc.fma"
GLIBC_TUNABLES=glibc.cpu.hwcaps=-FMA,-AVX2 "$work/glibc" write "$count" "$work/glibc.portable"
echo "== glibc x86-64: variants for this processor against the portable code"
"$work/glibc" compare "$work/glibc.fma" "$work/glibc.portable"

if command -v arm-linux-gnueabihf-gcc >/dev/null && command -v qemu-arm >/dev/null; then
    arm-linux-gnueabihf-gcc -march=armv7-a -mfpu=neon-vfpv4 -mfloat-abi=hard "${flags[@]}" \
        -o "$work/arm" "$here/probe.c" -lm
    qemu-arm -L /usr/arm-linux-gnueabihf "$work/arm" write "$count" "$work/arm.out"
    echo "== glibc armhf (qemu-arm) against glibc x86-64 portable"
    "$work/glibc" compare "$work/arm.out" "$work/glibc.portable"
else
    echo "== glibc armhf: skipped (needs g++-arm-linux-gnueabihf and qemu-user)"
fi

if command -v musl-gcc >/dev/null; then
    musl-gcc -static "${flags[@]}" -o "$work/musl" "$here/probe.c" -lm
    "$work/musl" write "$count" "$work/musl.out"
    echo "== musl x86-64 against glibc x86-64 portable"
    "$work/glibc" compare "$work/musl.out" "$work/glibc.portable"
else
    echo "== musl: skipped (needs musl-gcc from musl-tools)"
fi

# musl for ARMv7 as Debian builds it, the maths functions that the target
# build links: Debian's musl-dev for armhf (tools/libm/debian-musl.sh, kept in
# the build tree) with the ARM cross compiler and musl's own gcc specs file.
debian_musl="$here/../../build/musl-arm/debian-musl"
if command -v arm-linux-gnueabihf-gcc >/dev/null && command -v qemu-arm >/dev/null; then
    musl_math=$("$here/debian-musl.sh" "$debian_musl")
    musl_root="$(dirname "$musl_math")/root"
    sed -e "s#/usr/include/arm-linux-musleabihf#$musl_root/usr/include/arm-linux-musleabihf#g" \
        -e "s#/usr/lib/arm-linux-musleabihf#$musl_root/usr/lib/arm-linux-musleabihf#g" \
        "$musl_root/usr/lib/arm-linux-musleabihf/musl-gcc.specs" >"$work/musl.specs"
    arm-linux-gnueabihf-gcc -march=armv7-a -mfpu=neon-vfpv4 -mfloat-abi=hard "${flags[@]}" \
        -static -specs "$work/musl.specs" -o "$work/musl-arm" "$here/probe.c"
    qemu-arm "$work/musl-arm" write "$count" "$work/musl-arm.out"
    echo "== Debian's musl armhf (qemu-arm) against glibc x86-64 portable"
    "$work/glibc" compare "$work/musl-arm.out" "$work/glibc.portable"
    if [ -f "$work/musl.out" ]; then
        echo "== Debian's musl armhf against musl x86-64"
        "$work/glibc" compare "$work/musl-arm.out" "$work/musl.out"
    fi
else
    echo "== Debian's musl armhf: skipped (needs g++-arm-linux-gnueabihf and qemu-user)"
fi

# The C library of the target build: zig's musl for ARMv7, with the compiler
# wrappers that tools/musl-arm.sh leaves in the build tree; alone (zig's own
# exp and hypot) and with musl's maths archive ahead of it, as the target
# build links it.
zig_cc="$here/../../build/musl-arm/zig-cache/wrappers/arm-linux-musleabihf-cc"
if [ -x "$zig_cc" ] && command -v qemu-arm >/dev/null; then
    "$zig_cc" -static "${flags[@]}" -o "$work/zig" "$here/probe.c"
    qemu-arm "$work/zig" write "$count" "$work/zig.out"
    echo "== musl for ARMv7 as zig links it alone (qemu-arm) against glibc x86-64 portable"
    "$work/glibc" compare "$work/zig.out" "$work/glibc.portable"
    if [ -f "$work/musl-arm.out" ]; then
        echo "== musl for ARMv7 as zig links it alone against Debian's musl armhf"
        "$work/glibc" compare "$work/zig.out" "$work/musl-arm.out"
        "$zig_cc" -static "${flags[@]}" -o "$work/target" "$here/probe.c" "$musl_math"
        qemu-arm "$work/target" write "$count" "$work/target.out"
        echo "== the target build (zig with musl's maths archive) against Debian's musl armhf"
        "$work/glibc" compare "$work/target.out" "$work/musl-arm.out"
    fi
else
    echo "== musl for ARMv7 with zig: skipped (run tools/musl-arm.sh first)"
fi
