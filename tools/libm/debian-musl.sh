#!/usr/bin/env bash
# tools/libm/debian-musl.sh DIR: musl's mathematics library for the target,
# as Debian builds it, into DIR (a build tree).
#
# zig links some maths functions of its own (exp, hypot) in place of musl's,
# so a program built with zig alone does not round as musl does. This fetches
# Debian's musl-dev for armhf (the pinned release below, checked against its
# SHA-256) from the Debian mirror that apt uses into DIR, unpacks it and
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
deb=musl-dev_1.2.3-1_armhf.deb
pool=pool/main/m/musl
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

# The mirrors of the Debian archive that apt is configured with, then the
# main one.
mirrors() {
    apt-get indextargets --format '$(URI)' 'Identifier: Packages' 2>/dev/null |
        sed -n 's#/dists/.*##p' || true
    echo "http://deb.debian.org/debian"
}
# apt's own proxy, if it has one and the environment names none.
apt_proxy=""
eval "$(apt-config shell apt_proxy Acquire::http::Proxy 2>/dev/null || true)"
if [ -n "$apt_proxy" ] && [ -z "${http_proxy:-}" ]; then
    export http_proxy="$apt_proxy"
fi
verified() { echo "$sha256  $1" | sha256sum --check --status; }

if ! { [ -f "$download/$deb" ] && verified "$download/$deb"; }; then
    rm -f "$download/$deb"
    for mirror in $(mirrors | awk '!seen[$0]++'); do
        python3 - "$mirror/$pool/$deb" "$download/$deb.part" <<'EOF' || continue
import shutil, sys, urllib.request
try:
    with urllib.request.urlopen(sys.argv[1], timeout=60) as response, \
            open(sys.argv[2], "wb") as out:
        shutil.copyfileobj(response, out)
except OSError as error:
    sys.exit(f"{sys.argv[1]}: {error}")
EOF
        if verified "$download/$deb.part"; then
            mv "$download/$deb.part" "$download/$deb"
            break
        fi
        echo "$mirror/$pool/$deb: not the expected SHA-256" >&2
    done
    rm -f "$download/$deb.part"
    [ -f "$download/$deb" ] || { echo "cannot fetch $deb with SHA-256 $sha256" >&2; exit 1; }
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
