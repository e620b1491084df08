#!/usr/bin/env bash
# tools/libm/compare.sh [N]: how often the maths libraries of the hosts that
# ondulo runs on give different bits for the functions it calls, over N
# inputs per function (default 2000000). Compares glibc on x86-64 with the
# variants it picks for this processor against its portable code, glibc for
# 32-bit ARM under qemu-arm, musl on x86-64 (the ARM target's C library;
# needs musl-gcc from Debian's musl-tools) and musl for ARMv7 as zig links it
# (after tools/musl-arm.sh). Prints the tables; checks nothing.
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

# The C library of the target build: musl for ARMv7 as zig links it, with
# the compiler wrappers that tools/musl-arm.sh leaves in the build tree.
zig_cc="$here/../../build/musl-arm/zig-cache/wrappers/arm-linux-musleabihf-cc"
if [ -x "$zig_cc" ] && command -v qemu-arm >/dev/null; then
    "$zig_cc" -static "${flags[@]}" -o "$work/zig" "$here/probe.c"
    qemu-arm "$work/zig" write "$count" "$work/zig.out"
    echo "== musl for ARMv7 as zig links it (qemu-arm) against glibc x86-64 portable"
    "$work/glibc" compare "$work/zig.out" "$work/glibc.portable"
    if [ -f "$work/musl.out" ]; then
        echo "== musl for ARMv7 as zig links it against musl x86-64"
        "$work/glibc" compare "$work/zig.out" "$work/musl.out"
    fi
else
    echo "== musl for ARMv7 with zig: skipped (run tools/musl-arm.sh first)"
fi
