#!/usr/bin/env bash
# Takes the README's screenshots of the real program under Xvfb:
#   docs/main.png      the main dialog with 200 rows, one selected, scrolled to the middle
#   docs/options.png   the options dialog over it
#   docs/running.png   a shred run in progress
# Usage: docs/screenshots.sh [path to ashgrind]   (needs xvfb-run, xdotool, ImageMagick)
# Only the fonts that scripts/setup installs are seen, so the pictures show what
# a fresh install renders, whatever else this machine has.
set -euo pipefail
root="$(cd "$(dirname "$0")/.." && pwd)"
exe="${1:-$root/build/ashgrind}"
out="$root/docs"

if [ -z "${DISPLAY:-}" ] || [ -z "${ASHGRIND_SHOTS_INNER:-}" ]; then
    ASHGRIND_SHOTS_INNER=1 exec xvfb-run -a -s "-screen 0 800x520x24" "$0" "$exe"
fi

work="$(mktemp -d)"
pids=()
cleanup() {
    for p in "${pids[@]}"; do kill "$p" 2>/dev/null || true; done
    rm -rf "$work"
}
trap cleanup EXIT
FONTCONFIG_FILE="$("$root/scripts/setup-fonts-only" "$work/fontconfig")"
export FONTCONFIG_FILE

wait_window() {
    for _ in $(seq 1 100); do
        id="$(xdotool search --onlyvisible --name "^$1\$" 2>/dev/null | head -n 1 || true)"
        [ -n "$id" ] && { echo "$id"; return 0; }
        sleep 0.1
    done
    return 1
}

# Crops the screen to a window, with a few pixels of the background around it.
shoot() {
    local win="$1" file="$2"
    eval "$(xdotool getwindowgeometry --shell "$win")"
    import -window root -crop "$((WIDTH + 16))x$((HEIGHT + 16))+$((X - 8))+$((Y - 8))" +repage "$file"
}

start() {
    export XDG_RUNTIME_DIR="$work/run-$1"
    mkdir -m 700 "$XDG_RUNTIME_DIR"
    QT_QPA_PLATFORM=xcb "$exe" "$2" &
    pids+=($!)
}

# 199 documents and their folder: 200 rows.
docs="$work/资料/项目文档"
mkdir -p "$docs"
for i in $(seq -w 1 199); do
    head -c $((RANDOM * 4)) /dev/urandom > "$docs/季度报告-$i.docx"
done
start list "$docs"
main="$(wait_window '文件粉碎器')"
sleep 0.5
# Drag the vertical thumb (x 434, from y 141) to the bar's middle, then select a row.
xdotool mousemove --window "$main" 434 141 mousedown 1 mousemove --window "$main" 434 196 mouseup 1
sleep 0.3
xdotool mousemove --window "$main" 200 205 click 1
xdotool mousemove --window "$main" 300 360
sleep 0.5
shoot "$main" "$out/main.png"

# 擦写设置 opens the options dialog.
xdotool mousemove --window "$main" 492 121 click 1
options="$(wait_window '擦写设置')"
sleep 0.5
shoot "$main" "$out/options.png"
xdotool key Escape
kill "${pids[-1]}"

# A run in progress over a few large files.
big="$work/待粉碎"
mkdir -p "$big"
for i in 1 2 3; do
    head -c $((96 * 1024 * 1024)) /dev/zero | tr '\0' 'x' > "$big/备份-$i.img"
done
start run "$big"
main="$(wait_window '文件粉碎器')"
sleep 0.5
xdotool mousemove --window "$main" 492 295 click 1
wait_window '操作确认' >/dev/null
xdotool key Return
sleep 1.2
shoot "$main" "$out/running.png"
echo "screenshots written to $out"
