#!/usr/bin/env bash
# Installs the build into a temporary prefix and checks what lands there.
set -euo pipefail
build="$1"
prefix="$(mktemp -d)"
trap 'rm -rf "$prefix"' EXIT

fail() {
    echo "FAIL: $*" >&2
    exit 1
}

cmake --install "$build" --prefix "$prefix" >/dev/null
[ -x "$prefix/bin/ashgrind" ] || fail "bin/ashgrind missing or not executable"

launcher="$prefix/share/applications/ashgrind.desktop"
[ -f "$launcher" ] || fail "no launcher"
grep -qx 'Name=文件粉碎器' "$launcher" || fail "launcher name"
grep -qx 'Icon=ashgrind' "$launcher" || fail "launcher icon"
grep -qx 'Exec=ashgrind %f' "$launcher" || fail "launcher takes one path"
grep -qx 'Type=Application' "$launcher" || fail "launcher type"

for size in 16 32 48 64; do
    icon="$prefix/share/icons/hicolor/${size}x${size}/apps/ashgrind.png"
    [ -f "$icon" ] || fail "icon $size missing"
    # PNG width and height sit at bytes 16-23 of the header.
    dims="$(od -An -tu1 -j16 -N8 "$icon" | awk '{print $3*256+$4 "x" $7*256+$8}')"
    [ "$dims" = "${size}x${size}" ] || fail "icon $size is $dims"
done
echo "install layout checked"
