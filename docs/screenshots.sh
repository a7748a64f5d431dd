#!/usr/bin/env bash
# Takes the README's screenshots of the real program under Xvfb, once at 100 %
# and once on a screen scaled to 200 % (QT_SCALE_FACTOR=2, a screen twice as large):
#   docs/main.png      docs/main-200.png      the main dialog with 200 rows, one selected, scrolled to the middle
#   docs/options.png   docs/options-200.png   the options dialog over it
#   docs/running.png   docs/running-200.png   a shred run in progress
#   docs/trash.png     docs/trash-200.png     ashgrind --trash: items gio trash moved to the Trash
# Usage: docs/screenshots.sh [path to ashgrind]   (needs xvfb-run, xdotool, ImageMagick, gio)
# ASHGRIND_SHOTS_ONLY=trash takes the Trash listing alone.
# Only the fonts that scripts/setup installs are seen, so the pictures show what
# a fresh install renders, whatever else this machine has.
set -euo pipefail
root="$(cd "$(dirname "$0")/.." && pwd)"
exe="${1:-$root/build/ashgrind}"
out="$root/docs"

# Each scale on its own X server, with the screen and every position in its pixels.
if [ -z "${DISPLAY:-}" ] || [ -z "${ASHGRIND_SHOTS_SCALE:-}" ]; then
    for scale in 1 2; do
        ASHGRIND_SHOTS_SCALE=$scale xvfb-run -a -s "-screen 0 $((800 * scale))x$((520 * scale))x24" "$0" "$exe"
    done
    echo "screenshots written to $out"
    exit 0
fi
scale="$ASHGRIND_SHOTS_SCALE"
suffix=""
if [ "$scale" != 1 ]; then
    suffix="-${scale}00"
    export QT_SCALE_FACTOR="$scale"
fi

work="$(mktemp -d)"
pids=()
cleanup() {
    for p in "${pids[@]}"; do kill "$p" 2>/dev/null || true; done
    rm -rf "$work"
}
trap cleanup EXIT
# Whatever the program writes under the home folder goes to a throwaway one.
export HOME="$work/home"
mkdir "$HOME"
unset XDG_CONFIG_HOME XDG_DATA_HOME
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

# Crops the screen to a window, with a few pixels of the background around it,
# into docs/<name><suffix>.png.
shoot() {
    local win="$1" file="$out/$2$suffix.png" m=$((8 * scale))
    eval "$(xdotool getwindowgeometry --shell "$win")"
    import -window root -crop "$((WIDTH + 2 * m))x$((HEIGHT + 2 * m))+$((X - m))+$((Y - m))" +repage "$file"
}

# A signature of the pixels in x, y, w, h of the window (100 % units).
signature() {
    eval "$(xdotool getwindowgeometry --shell "$1")"
    import -window root -crop "$(($4 * scale))x$(($5 * scale))+$((X + $2 * scale))+$((Y + $3 * scale))" +repage "$work/area.png"
    identify -format '%#' "$work/area.png"
}

# Moves the pointer to x, y of the window, in the dialog's own (100 %) units.
point() {
    xdotool mousemove --window "$1" $(($2 * scale)) $(($3 * scale))
}

start() {
    export XDG_RUNTIME_DIR="$work/run-$1"
    mkdir -m 700 "$XDG_RUNTIME_DIR"
    QT_QPA_PLATFORM=xcb "$exe" "$2" &
    pids+=($!)
}

# Files and a folder moved to the Trash by GLib's own "move to trash", then
# listed with --trash: each by the name and folder it had, its record after it.
shoot_trash() {
    local place="$HOME/文档/二〇二六"
    mkdir -p "$place/旧项目/草稿"
    for name in "合同 扫描件.pdf" "工资单-十一月.xlsx" "密码备份.txt"; do
        head -c $((RANDOM * 2)) /dev/urandom > "$place/$name"
    done
    head -c 5000 /dev/urandom > "$place/旧项目/草稿/提纲.docx"
    head -c 9000 /dev/urandom > "$place/旧项目/预算.xlsx"
    gio trash "$place/合同 扫描件.pdf" "$place/工资单-十一月.xlsx" "$place/旧项目" "$place/密码备份.txt"
    start trash --trash
    local main
    main="$(wait_window '文件粉碎器')"
    sleep 0.5
    point "$main" 300 360
    sleep 0.3
    shoot "$main" trash
    kill "${pids[-1]}"
}
if [ "${ASHGRIND_SHOTS_ONLY:-}" = trash ]; then
    shoot_trash
    exit 0
fi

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
point "$main" 434 141
xdotool mousedown 1
point "$main" 434 196
xdotool mouseup 1
sleep 0.3
point "$main" 200 205
xdotool click 1
point "$main" 300 360
sleep 0.5
shoot "$main" main

# 擦写设置 opens the options dialog.
point "$main" 492 121
xdotool click 1
options="$(wait_window '擦写设置')"
sleep 0.5
shoot "$main" options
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
# The progress bar and the line above it, before the run.
before="$(signature "$main" 30 330 420 30)"
point "$main" 492 295
xdotool click 1
wait_window '操作确认' >/dev/null
xdotool key Return
# Shot once the run shows progress, however fast the disk is.
for _ in $(seq 1 100); do
    sleep 0.2
    [ "$(signature "$main" 30 330 420 30)" != "$before" ] && break
done
sleep 0.8
shoot "$main" running

shoot_trash
