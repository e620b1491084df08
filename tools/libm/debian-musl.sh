#!/usr/bin/env bash
# tools/libm/debian-musl.sh DIR: musl's mathematics library for the target,
# as Debian builds it, into DIR (a build tree).
#
# zig links some maths functions of its own (exp, hypot) in place of musl's,
# so a program built with zig alone does not round as musl does. This fetches
# Debian's musl-dev for armhf (the pinned release below, checked against its
# SHA-256) with apt-get download into DIR, unpacks it and
# makes DIR/<package>-<choice>/libmusl-math.a of the members of its libc.a that hold the maths
# functions (tools/libm/musl_math_members.py). Linked ahead of zig's C
# library, that archive gives every maths function musl's bits. A second run
# with the same release does nothing. Prints the archive's path.
set -euo pipefail
here=$(cd "$(dirname "$0")" && pwd)
dir=${1:?usage: tools/libm/debian-musl.sh DIR}
mkdir -p "$dir"
dir=$(cd "$dir" && pwd)

# Debian 12's musl, the C library of the target's golden column. Changing the
# release changes that column: regenerate it (tools/musl-arm.sh golden).
package=musl-dev
version=1.2.3-1
deb=${package}_${version}_armhf.deb
sha256=3a9dbb8ae66716f117dce87558fb47a161db0eebf0700cc6bf84ef6871ce7d38
nm=arm-linux-gnueabihf-nm
ar=arm-linux-gnueabihf-ar

# The package is kept in DIR; what is made of it goes into a directory named
# for the release and for the choice of members, so that a change of either
# gives the archive a new path and every program is linked again.
download="$dir"
choice=$(sha256sum <"$here/musl_math_members.py" | cut -c1-12)
dir="$dir/${deb%.deb}-$choice"
mkdir -p "$dir"
archive="$dir/libmusl-math.a"
stamp="$dir/libmusl-math.sha256"
if [ -f "$archive" ] && [ "$(cat "$stamp" 2>/dev/null)" = "$sha256" ]; then
    echo "$archive"
    exit 0
fi
rm -f "$archive" "$stamp"

verified() { echo "$sha256  $1" | sha256sum --check --status; }

# Fetched by apt itself, as every Debian package here is: armhf is added as a
# foreign architecture (once), so that apt knows its package lists, and the
# pinned release is downloaded into DIR without being installed.
if ! { [ -f "$download/$deb" ] && verified "$download/$deb"; }; then
    rm -f "$download/$deb"
    sudo=""
    [ "$(id -u)" -eq 0 ] || sudo=sudo
    if ! dpkg --print-foreign-architectures | grep -qx armhf; then
        $sudo dpkg --add-architecture armhf
    fi
    $sudo apt-get update -qq
    (cd "$download" && apt-get download -qq "$package:armhf=$version")
    verified "$download/$deb" || { echo "$deb: not the expected SHA-256 $sha256" >&2; exit 1; }
fi

rm -rf "$dir/root"
dpkg-deb -x "$download/$deb" "$dir/root"
libc="$dir/root/usr/lib/arm-linux-musleabihf/libc.a"
math_h="$dir/root/usr/include/arm-linux-musleabihf/math.h"

members=$(python3 "$here/musl_math_members.py" "$nm" "$libc" "$math_h")
# Members are extracted by name: a name that the archive holds twice would be
# ambiguous.
twice=$("$ar" t "$libc" | sort | uniq -d)
for member in $members; do
    if grep -qxF "$member" <<<"$twice"; then
        echo "$libc holds two members named $member" >&2
        exit 1
    fi
done
objects="$dir/objects"
rm -rf "$objects"
mkdir -p "$objects"
# shellcheck disable=SC2086 # one word per member
(cd "$objects" && "$ar" x "$libc" $members)
# shellcheck disable=SC2086
(cd "$objects" && "$ar" rcs "$archive.part" $members)
mv "$archive.part" "$archive"
echo "$sha256" >"$stamp"
echo "$archive"
