#!/usr/bin/env bash
# Installs the build into a temporary prefix and checks what lands there: every
# file where the layout says, and each checked by the tool its readers use.
set -euo pipefail
build="$1"
prefix="$(mktemp -d)"
trap 'rm -rf "$prefix"' EXIT

fail() {
    echo "FAIL: $*" >&2
    exit 1
}

cmake --install "$build" --prefix "$prefix" >/dev/null
id=org.ashgrind.Ashgrind

[ -x "$prefix/bin/ashgrind" ] || fail "bin/ashgrind missing or not executable"

launcher="$prefix/share/applications/$id.desktop"
[ -f "$launcher" ] || fail "no launcher"
grep -qx 'Name\[zh_CN\]=文件粉碎器' "$launcher" || fail "launcher's Chinese name"
grep -qx 'Name=Ashgrind' "$launcher" || fail "launcher's name"
grep -qx "Icon=$id" "$launcher" || fail "launcher icon"
grep -qx 'Exec=ashgrind -- %F' "$launcher" || fail "launcher takes every selected item as a path"
# A launch from it comes with a startup id or activation token, and the
# window (WM_CLASS "ashgrind", "ashgrind") is tied to it.
grep -qx 'StartupNotify=true' "$launcher" || fail "launcher asks for no startup notification"
grep -qx 'StartupWMClass=ashgrind' "$launcher" || fail "launcher names no window class"
# No error and no hint.
out="$(desktop-file-validate "$launcher" 2>&1)" || fail "desktop-file-validate: $out"
[ -z "$out" ] || fail "desktop-file-validate: $out"

metainfo="$prefix/share/metainfo/$id.metainfo.xml"
[ -f "$metainfo" ] || fail "no AppStream metainfo"
appstreamcli validate --no-net "$metainfo" >/dev/null 2>&1 || fail "appstreamcli: $(appstreamcli validate --no-net "$metainfo" 2>&1)"

manual="$prefix/share/man/man1/ashgrind.1.gz"
[ -f "$manual" ] || fail "no manual page"
warnings="$(LC_ALL=C.UTF-8 MANWIDTH=80 man --warnings -l "$manual" 2>&1 >/dev/null)" || fail "man failed: $warnings"
[ -z "$warnings" ] || fail "man warnings: $warnings"
# One version everywhere, the changelog's.
version="$("$prefix/bin/ashgrind" --version | sed -n 's/^ashgrind //p')"
changelog="$(sed -n '1s/^ashgrind (\([^)]*\)).*/\1/p' "$(dirname "$0")/../../packaging/changelog")"
case "$version" in "$changelog"*) ;; *) fail "--version says '$version', the changelog '$changelog'" ;; esac
zcat "$manual" | head -n 1 | grep -qF "\"ashgrind $version\"" || fail "the manual page's version is not $version"
grep -qF "<release version=\"$changelog\"" "$prefix/share/metainfo/$id.metainfo.xml" ||
    fail "the AppStream release is not $changelog"

for doc in copyright changelog.gz; do
    [ -f "$prefix/share/doc/ashgrind/$doc" ] || fail "share/doc/ashgrind/$doc missing"
done

# Width x height of a PNG, from bytes 16-23 of its header.
png_size() {
    [ "$(od -An -c -j1 -N3 "$1" | tr -d ' ')" = "PNG" ] || { echo "not a PNG"; return; }
    od -An -tu1 -j16 -N8 "$1" | awk '{print $3*256+$4 "x" $7*256+$8}'
}

for size in 16 24 32 48 64 128 256; do
    icon="$prefix/share/icons/hicolor/${size}x${size}/apps/$id.png"
    [ -f "$icon" ] || fail "icon $size missing"
    dims="$(png_size "$icon")"
    [ "$dims" = "${size}x${size}" ] || fail "icon $size is $dims"
done
# The scalable icon parses and renders at the size asked for.
svg="$prefix/share/icons/hicolor/scalable/apps/$id.svg"
[ -f "$svg" ] || fail "scalable icon missing"
rsvg-convert -w 512 -h 512 "$svg" -o "$prefix/svg.png" 2>"$prefix/svg.err" || fail "SVG icon: $(cat "$prefix/svg.err")"
[ "$(png_size "$prefix/svg.png")" = "512x512" ] || fail "SVG icon renders as $(png_size "$prefix/svg.png")"
echo "install layout checked"
