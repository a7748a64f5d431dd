#!/usr/bin/env bash
# A user's journey with the real program: start it with a folder and a file,
# hand it one more file from a second launch (without a display, as from a
# terminal over ssh), shred, answer the confirmation, and check on disk that
# exactly the listed files went.
set -euo pipefail

exe="$1"
. "$(dirname "$0")/lib.sh"

export XDG_RUNTIME_DIR="$work/run"
mkdir -m 700 "$XDG_RUNTIME_DIR"
export QT_QPA_PLATFORM=xcb

data="$work/data"
mkdir -p "$data/folder/sub"
head -c 30000 /dev/urandom > "$data/folder/a.txt"
head -c 12345 /dev/urandom > "$data/folder/sub/b.txt"
head -c 5000 /dev/urandom > "$data/handed.txt"
head -c 7000 /dev/urandom > "$data/also.txt"
echo "not in the list" > "$data/neighbour.txt"
cp "$data/neighbour.txt" "$work/neighbour.expected"

"$exe" "$data/folder" "$data/also.txt" &
app_pid=$!
pids+=("$app_pid")
main="$(wait_window '文件粉碎器')" || fail "the main window did not appear"

# A later launch hands its path over and ends at once without a window.
env -u DISPLAY -u QT_QPA_PLATFORM timeout 20 "$exe" "$data/handed.txt" ||
    fail "the later instance did not end cleanly"
kill -0 "$app_pid" || fail "the first instance ended"

# 开始粉碎 sits at (452, 282), 80 x 26.
xdotool mousemove --window "$main" 492 295 click 1
confirm="$(wait_window '操作确认')" || fail "no confirmation box"
# The box is a dialog kept above other windows, not a sheet.
state="$(xprop -id "$confirm" _NET_WM_STATE _NET_WM_WINDOW_TYPE)"
grep -q '_NET_WM_STATE_ABOVE' <<<"$state" || fail "the box is not kept above other windows: $state"
grep -q '_NET_WM_WINDOW_TYPE_DIALOG' <<<"$state" || fail "the box is not a dialog: $state"
xdotool key --clearmodifiers Return
summary="$(wait_window '粉碎完成')" || fail "no summary box"
echo "summary window $summary appeared"
xdotool key --clearmodifiers Return

for gone in folder/a.txt folder/sub/b.txt folder/sub folder also.txt handed.txt; do
    [ ! -e "$data/$gone" ] || fail "$gone is still there"
done
cmp -s "$data/neighbour.txt" "$work/neighbour.expected" || fail "the unlisted neighbour changed"

# 退出系统 at (452, 326) ends the program.
xdotool mousemove --window "$main" 492 339 click 1
for _ in $(seq 1 50); do
    kill -0 "$app_pid" 2>/dev/null || break
    sleep 0.2
done
if kill -0 "$app_pid" 2>/dev/null; then
    fail "the program did not end on 退出系统"
fi
wait "$app_pid" || fail "the program ended with an error"
echo "journey passed"
