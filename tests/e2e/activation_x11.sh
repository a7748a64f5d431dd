#!/usr/bin/env bash
# The window on an X11 desktop with a window manager (openbox): its WM_CLASS
# matches the launcher's StartupWMClass, and a later launch brings it forward
# (restored when minimised, made the active window) with the startup id a
# launcher gives it, with or without a path, and without one from a terminal;
# the later launch ends at once. Read with xprop, as a task bar reads it.
# Runs inside xvfb-run, which provides the X server.
#
#   activation_x11.sh ASHGRIND LAUNCHER.desktop
set -euo pipefail

exe="$1"
launcher="$2"
. "$(dirname "$0")/lib.sh"

export HOME="$work/home"
export XDG_CONFIG_HOME="$work/config"
export XDG_RUNTIME_DIR="$work/run"
mkdir -p "$HOME" "$XDG_CONFIG_HOME"
mkdir -m 700 "$XDG_RUNTIME_DIR"
export QT_QPA_PLATFORM=xcb
unset DESKTOP_STARTUP_ID XDG_ACTIVATION_TOKEN

openbox --sm-disable >"$work/openbox.log" 2>&1 &
pids+=($!)
wm_running() { xprop -root _NET_SUPPORTING_WM_CHECK 2>/dev/null | grep -q 'window id'; }
eventually wm_running || fail "openbox did not start: $(cat "$work/openbox.log")"

"$exe" >"$work/app.log" 2>&1 &
app=$!
pids+=($app)
find_main() { main="$(xdotool search --onlyvisible --name '^文件粉碎器$' 2>/dev/null | head -n 1)" && [ -n "$main" ]; }
eventually find_main || fail "the main window did not appear"
main_hex="$(printf '0x%x' "$main")"

# 1. The window and its launcher agree.
wm_class="$(xprop -id "$main" WM_CLASS)"
echo "$wm_class"
wm_class_class="$(sed -n 's/^WM_CLASS(STRING) = "[^"]*", "\([^"]*\)"$/\1/p' <<<"$wm_class")"
startup_wm_class="$(sed -n 's/^StartupWMClass=//p' "$launcher")"
echo "launcher: StartupWMClass=$startup_wm_class"
[ -n "$wm_class_class" ] && [ "$wm_class_class" = "$startup_wm_class" ] ||
    fail "WM_CLASS's class '$wm_class_class' is not the launcher's StartupWMClass '$startup_wm_class'"

# Another client to be the active window meanwhile.
xmessage -name other -title other "another window" >/dev/null 2>&1 &
pids+=($!)
find_other() { other="$(xdotool search --name '^other$' 2>/dev/null | head -n 1)" && [ -n "$other" ]; }
eventually find_other || fail "the other window did not appear"
other_hex="$(printf '0x%x' "$other")"

wm_state() { xprop -id "$main" WM_STATE | sed -n 's/^[[:space:]]*window state: //p'; }
active() { xprop -root _NET_ACTIVE_WINDOW | grep -oE '0x[0-9a-f]+$'; }
is_state() { [ "$(wm_state)" = "$1" ]; }
is_active() { [ "$(active)" = "$1" ]; }

data="$work/data"
mkdir -p "$data"
echo "kept" >"$data/chosen.txt"

# scenario NAME minimise|behind [VAR=value...] -- [ARGUMENT...]
scenario() {
    local name="$1" start="$2"
    shift 2
    local vars=()
    while [ "$1" != "--" ]; do
        vars+=("$1")
        shift
    done
    shift
    # The other window is the active one, as a pager makes it so.
    xdotool windowactivate "$other" 2>/dev/null || true
    eventually is_active "$other_hex" || fail "$name: the other window did not become active"
    if [ "$start" = minimise ]; then
        xdotool windowminimize "$main"
        eventually is_state Iconic || fail "$name: the window did not minimise"
    fi
    local before
    before="$(wm_state), active $(active)"
    env "${vars[@]}" timeout 20 "$exe" "$@" || fail "$name: the later launch did not end cleanly"
    eventually is_state Normal || fail "$name: the window stayed $(wm_state)"
    eventually is_active "$main_hex" || fail "$name: the active window is $(active), not $main_hex"
    echo "$name: before WM_STATE $before; after WM_STATE $(wm_state), _NET_ACTIVE_WINDOW $(active) (the main window)"
}

scenario "minimised, launcher without a path" minimise DESKTOP_STARTUP_ID="launcher-1_TIME1000" --
startup_id="$(xprop -id "$main" _NET_STARTUP_ID)"
echo "$startup_id"
grep -qF '"launcher-1_TIME1000"' <<<"$startup_id" || fail "the window does not carry the launch's startup id"
scenario "behind another window, a file from the file manager" behind \
    DESKTOP_STARTUP_ID="file-manager-2_TIME2000" -- "$data/chosen.txt"
scenario "minimised, from a terminal (no startup id)" minimise --
scenario "minimised, a startup id without a time" minimise DESKTOP_STARTUP_ID="no-time-3" -- "$data/chosen.txt"

kill -0 "$app" || fail "the program ended"
[ "$(cat "$data/chosen.txt")" = kept ] || fail "the listed file changed"
echo "activation on X11 passed"
