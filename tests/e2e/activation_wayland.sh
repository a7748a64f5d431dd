#!/usr/bin/env bash
# The window on a Wayland desktop: its app id is the launcher's name, and a
# later launch hands the running window its activation token, which the
# window passes to the compositor (xdg-activation) to come forward; the later
# launch ends at once. Read from the program's own protocol traffic
# (WAYLAND_DEBUG). The compositor is sway, run headless: it offers
# xdg-activation, which weston (10) does not. Sway refuses to run as root, so
# it runs as nobody in a runtime folder of its own.
#
#   activation_wayland.sh ASHGRIND LAUNCHER.desktop
# Exit code 77: the compositor could not start here.
set -euo pipefail

exe="$1"
launcher="$2"
. "$(dirname "$0")/lib.sh"
chmod 755 "$work"

command -v sway >/dev/null || { echo "SKIP: sway is not installed" >&2; exit 77; }

# The compositor's own runtime folder and configuration.
compositor_run="$work/sway-run"
mkdir -m 700 "$compositor_run"
printf 'output HEADLESS-1 resolution 1280x800\nxwayland disable\n' >"$work/sway.conf"
chmod 644 "$work/sway.conf"
as_compositor=()
if [ "$(id -u)" -eq 0 ]; then
    chown nobody "$compositor_run"
    as_compositor=(setpriv --reuid=nobody --regid=nogroup --clear-groups)
fi
env -i PATH=/usr/bin:/bin HOME="$compositor_run" XDG_RUNTIME_DIR="$compositor_run" \
    WLR_BACKENDS=headless WLR_LIBINPUT_NO_DEVICES=1 WLR_RENDERER=pixman \
    "${as_compositor[@]}" sway -c "$work/sway.conf" >"$work/sway.log" 2>&1 &
pids+=($!)
for _ in $(seq 1 100); do
    [ -S "$compositor_run/wayland-1" ] && break
    kill -0 "${pids[0]}" 2>/dev/null || break
    sleep 0.1
done
if [ ! -S "$compositor_run/wayland-1" ]; then
    echo "SKIP: sway did not start here:" >&2
    tail -n 5 "$work/sway.log" >&2
    exit 77
fi

export HOME="$work/home"
export XDG_RUNTIME_DIR="$work/run"
mkdir -p "$HOME"
mkdir -m 700 "$XDG_RUNTIME_DIR"
export WAYLAND_DISPLAY="$compositor_run/wayland-1"
unset DISPLAY QT_QPA_PLATFORM DESKTOP_STARTUP_ID XDG_ACTIVATION_TOKEN

WAYLAND_DEBUG=client "$exe" >"$work/app.log" 2>&1 &
app=$!
pids+=($app)
wait_line "$work/app.log" 'xdg_toplevel@[0-9]+\.set_title\("文件粉碎器"\)' || fail "no main window on Wayland"
toplevel="$(grep -aoE 'xdg_toplevel@[0-9]+\.set_title\("文件粉碎器"\)' "$work/app.log" | head -n 1 |
    grep -oE '^xdg_toplevel@[0-9]+')"
xdg_surface="$(grep -aoE "xdg_surface@[0-9]+\\.get_toplevel\\(new id $toplevel\\)" "$work/app.log" |
    grep -oE '^xdg_surface@[0-9]+')"
surface="$(grep -aoE "get_xdg_surface\\(new id $xdg_surface, wl_surface@[0-9]+\\)" "$work/app.log" |
    grep -oE 'wl_surface@[0-9]+')"
[ -n "$surface" ] || fail "the main window's surface was not found"

# 1. Its app id is the launcher's file name.
app_id_line="$(grep -aoE "$toplevel\\.set_app_id\\(\"[^\"]*\"\\)" "$work/app.log" | head -n 1)"
echo "$app_id_line"
[ "$app_id_line" = "$toplevel.set_app_id(\"$(basename "$launcher" .desktop)\")" ] ||
    fail "the app id is not the launcher's name $(basename "$launcher")"
grep -aq 'global([0-9]*, "xdg_activation_v1"' "$work/app.log" || fail "the compositor offers no xdg-activation"

# 2. Later launches: the token reaches the compositor for the main window.
# later NAME TOKEN-EXPECTED [VAR=value...] -- [ARGUMENT...]
later() {
    local name="$1" token="$2"
    shift 2
    local vars=()
    while [ "$1" != "--" ]; do
        vars+=("$1")
        shift
    done
    shift
    env -u WAYLAND_DISPLAY "${vars[@]}" timeout 20 "$exe" "$@" ||
        fail "$name: the later launch did not end cleanly"
    local request="xdg_activation_v1@[0-9]+\\.activate\\(\"$token\", $surface\\)"
    wait_line "$work/app.log" "$request" || fail "$name: no activation with its token for $surface"
    echo "$name: $(grep -aoE "$request" "$work/app.log" | tail -n 1)"
}
data="$work/data"
mkdir -p "$data"
echo "kept" >"$data/chosen.txt"
later "launcher without a path" launcher-token-1 XDG_ACTIVATION_TOKEN=launcher-token-1 --
later "a file from the file manager" file-manager-token-2 XDG_ACTIVATION_TOKEN=file-manager-token-2 -- \
    "$data/chosen.txt"
# As GTK does: a launcher that sets only the startup id gives the token there.
later "only a startup id" startup-id-3 DESKTOP_STARTUP_ID=startup-id-3 --

kill -0 "$app" || fail "the program ended"
[ "$(cat "$data/chosen.txt")" = kept ] || fail "the listed file changed"
echo "activation on Wayland passed"
