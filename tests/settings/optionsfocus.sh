#!/usr/bin/env bash
# The keyboard after the options dialog, with a window manager (openbox) as a
# desktop has one: however the dialog closes (Enter and the success box, 保存
# with nothing to store, Escape, the close picture), the main window is the
# active one again, so keys reach it without a click. Run under xvfb-run.
set -euo pipefail

exe="$1"
. "$(dirname "$0")/../e2e/lib.sh"

# The active window as the window manager says, waiting up to 5 s for want.
wait_active() {
    local active=""
    for _ in $(seq 1 25); do
        active="$(xdotool getactivewindow 2>/dev/null || true)"
        [ "$active" = "$1" ] && return 0
        sleep 0.2
    done
    echo "active window: ${active:-none}, $(xprop -id "${active:-0}" WM_NAME 2>/dev/null || true)" >&2
    return 1
}

export HOME="$work/home" XDG_RUNTIME_DIR="$work/run" XDG_DATA_HOME="$work/home/data"
export XDG_CONFIG_HOME="$work/home/config" XDG_CONFIG_DIRS="$work/system" XDG_STATE_HOME="$work/home/state"
mkdir -p "$HOME" && mkdir -m 700 "$XDG_RUNTIME_DIR"
export QT_QPA_PLATFORM=xcb

openbox >/dev/null 2>&1 &
pids+=($!)
sleep 1
"$exe" &
pids+=($!)
main="$(wait_window '文件粉碎器')" || fail "the main window did not appear"
wait_active "$main" || fail "the main window is not active at start"

open_options() {
    # 擦写设置 sits at (452, 108), 80 x 26.
    xdotool mousemove --window "$main" 492 121 click 1
    wait_window '擦写设置' || fail "the options dialog did not open"
}

for round in 1 2 3; do
    # Enter saves as 保存 does; the number is selected, so 5 replaces 7. A
    # count other than 7 is stored with the success box, closed by Enter.
    options="$(open_options)"
    wait_active "$options" || fail "round $round: the options dialog is not active"
    xdotool key --clearmodifiers 5 Return
    box="$(wait_window '操作提示')" || fail "round $round: no box after Enter"
    wait_active "$box" || fail "round $round: the box is not active"
    xdotool key --clearmodifiers Return
    wait_gone '擦写设置' || fail "round $round: the options dialog stayed open"
    wait_active "$main" || fail "round $round: after Enter and the box, the main window is not active"

    # 7 again: saved without a box.
    options="$(open_options)"
    wait_active "$options" || fail "round $round: the options dialog is not active"
    xdotool key --clearmodifiers 7
    # 保存 sits at (52, 150) inside the 1 px border, 80 x 26.
    xdotool mousemove --window "$options" 93 164 click 1
    wait_gone '擦写设置' || fail "round $round: 保存 did not close the dialog"
    wait_active "$main" || fail "round $round: after 保存, the main window is not active"

    options="$(open_options)"
    wait_active "$options" || fail "round $round: the options dialog is not active"
    xdotool key --clearmodifiers Escape
    wait_gone '擦写设置' || fail "round $round: Escape did not close the dialog"
    wait_active "$main" || fail "round $round: after Escape, the main window is not active"

    options="$(open_options)"
    wait_active "$options" || fail "round $round: the options dialog is not active"
    # The close picture sits at (267, 0), 27 x 17.
    xdotool mousemove --window "$options" 281 9 click 1
    wait_gone '擦写设置' || fail "round $round: the close picture did not close the dialog"
    wait_active "$main" || fail "round $round: after the close picture, the main window is not active"
done

# Keys reach the main window: Escape there ends the program.
xdotool key --clearmodifiers Escape
for _ in $(seq 1 50); do
    kill -0 "${pids[1]}" 2>/dev/null || break
    sleep 0.2
done
kill -0 "${pids[1]}" 2>/dev/null && fail "Escape did not reach the main window"
echo "options focus passed"
