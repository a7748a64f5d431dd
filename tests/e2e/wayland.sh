#!/usr/bin/env bash
# The real program under a headless Wayland compositor (weston), as on a
# Wayland desktop: with an X server there too it starts on X11 (XWayland keeps
# the shape and stay-on-top); with Wayland alone it starts there, and a box
# keeps its title bar with the caption and is placed over the main window
# (its transient parent). Read from the program's own protocol traffic
# (WAYLAND_DEBUG). Runs inside xvfb-run, which provides the X server.
set -euo pipefail

exe="$1"
. "$(dirname "$0")/lib.sh"

export HOME="$work/home"
export XDG_RUNTIME_DIR="$work/run"
mkdir -p "$HOME"
mkdir -m 700 "$XDG_RUNTIME_DIR"
unset QT_QPA_PLATFORM

# The compositor, on a socket of this run's own; no GPU is needed.
weston --backend=headless-backend.so --socket=ashgrind-e2e --width=1280 --height=800 \
    --use-pixman --idle-time=0 >"$work/weston.log" 2>&1 &
pids+=($!)
for _ in $(seq 1 100); do
    [ -S "$XDG_RUNTIME_DIR/ashgrind-e2e" ] && break
    kill -0 "${pids[0]}" 2>/dev/null || break
    sleep 0.1
done
if [ ! -S "$XDG_RUNTIME_DIR/ashgrind-e2e" ]; then
    echo "SKIP: weston did not start here:" >&2
    tail -n 5 "$work/weston.log" >&2
    exit 77
fi
export WAYLAND_DISPLAY=ashgrind-e2e

# 1. X11 and Wayland both there: X11 is chosen.
WAYLAND_DEBUG=client "$exe" >"$work/both.log" 2>&1 &
both=$!
pids+=($both)
for _ in $(seq 1 100); do
    xdotool search --onlyvisible --name '^文件粉碎器$' >/dev/null 2>&1 && break
    sleep 0.2
done
xdotool search --onlyvisible --name '^文件粉碎器$' >/dev/null 2>&1 || fail "no window on X11 with Wayland there too"
! grep -aq "xdg_toplevel" "$work/both.log" || fail "a Wayland window was made although X11 was there"
kill "$both"
wait "$both" 2>/dev/null || true

# 2. Wayland alone: the main window there.
WAYLAND_DEBUG=client env -u DISPLAY "$exe" >"$work/wayland.log" 2>&1 &
app=$!
pids+=($app)
wait_line "$work/wayland.log" 'xdg_toplevel@[0-9]+\.set_title\("文件粉碎器"\)' || fail "no main window on Wayland"
main="$(grep -aoE 'xdg_toplevel@[0-9]+\.set_title\("文件粉碎器"\)' "$work/wayland.log" | head -n 1 | grep -oE '^xdg_toplevel@[0-9]+')"
wait_line "$work/wayland.log" "$main\\.configure" || fail "the main window was not shown"
kill -0 "$app" || fail "the program ended on Wayland"

# 3. A box: a later launch (no display needed) hands over the home folder,
#    which is never listed, so the running instance says so in a box. The
#    later launch waits for the answer, which comes once the box is closed.
env -u DISPLAY -u WAYLAND_DISPLAY "$exe" -- "$HOME" >"$work/later.log" 2>&1 &
pids+=($!)
wait_line "$work/wayland.log" 'xdg_toplevel@[0-9]+\.set_title\("操作提示"\)' || fail "no box with its caption as title"
box="$(grep -aoE 'xdg_toplevel@[0-9]+\.set_title\("操作提示"\)' "$work/wayland.log" | head -n 1 | grep -oE '^xdg_toplevel@[0-9]+')"
grep -aq "$box\\.set_parent($main)" "$work/wayland.log" || fail "the box is not placed over the main window"

# Its title bar: Qt draws it around the content, so the window is taller than
# the content it was sized for.
surface="$(grep -aoE "xdg_surface@[0-9]+\\.get_toplevel\\(new id $box\\)" "$work/wayland.log" | grep -oE '^xdg_surface@[0-9]+')"
wait_line "$work/wayland.log" "$surface\\.set_window_geometry" || fail "the box was not shown"
content="$(grep -aoE "$box\\.set_max_size\\([0-9]+, [0-9]+\\)" "$work/wayland.log" | head -n 1 | grep -oE '[0-9]+\)$' | tr -d ')')"
window="$(grep -aoE "$surface\\.set_window_geometry\\(-?[0-9]+, -?[0-9]+, [0-9]+, [0-9]+\\)" "$work/wayland.log" | tail -n 1 |
    grep -oE '[0-9]+\)$' | tr -d ')')"
[ -n "$content" ] && [ -n "$window" ] || fail "the box's sizes were not found"
[ "$window" -ge $((content + 20)) ] || fail "the box has no title bar ($window px tall for $content px of content)"
kill -0 "$app" || fail "the program ended while showing the box"
echo "wayland passed: X11 preferred, main window and box on Wayland (box $window px tall for $content px of content)"
