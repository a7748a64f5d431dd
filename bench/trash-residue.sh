#!/usr/bin/env bash
# What shredding the Trash leaves on the disk, against emptying it. On an ext4
# image of its own (64 MiB) a home folder holds files full of numbered lines
# under telling names in a telling folder; GLib's "move to trash" (gio trash)
# moves four files and a sub-folder into the home trash on the image, which is
# then settled (unmounted and mounted again). Then either tool runs:
#   ours   ashgrind's run over everything --trash lists, every box answered Yes
#   empty  "Empty Trash" as GNOME does it: gio trash --empty (through gvfsd-trash)
# and the raw image is searched: content lines left; the items' names left;
# and the original folder's name, which only the records (Path=) hold.
# Runs as root, in a mount namespace of its own; only the image is mounted.
#
#   bench/trash-residue.sh --bin PATH [--fs "ext4 ext4-nojournal"] [--tools "ours empty"] [--passes N]
#
# --bin  the built bench_residue
# --fs   ext4 (with its journal, which keeps copies of folder blocks, names
#        included), ext4-nojournal (what the file system itself keeps)
set -euo pipefail

bin=""
tools="ours empty"
filesystems="ext4 ext4-nojournal"
passes=7
# shellcheck source=bench/residue-lib.sh
source "$(dirname "$0")/residue-lib.sh"
residue_options trash-residue.sh "$@"

work="$(mktemp -d)"
device=""
cleanup() {
    mountpoint -q "$work/mnt" 2>/dev/null && umount "$work/mnt"
    [ -n "$device" ] && losetup -d "$device" 2>/dev/null
    rm -rf "$work"
}
trap cleanup EXIT

folder="机密案卷-ashgrindorig"
sub="账本-ashgrind"
names=("q-ashgrind" "离婚协议-ashgrind.docx" "薪资-ashgrind-2024.xlsx" "病历-ashgrind.pdf")
lines=(10 1000 1000 20000)
total_lines=$((10 + 1000 + 1000 + 20000 + 500))

names_left() {
    local n=0 name
    for name in "${names[@]}" "$sub"; do
        n=$((n + $(count_bytes "$1" "$(printf '%s' "$name" | escaped)")))
        # As the records write them: percent-escaped.
        n=$((n + $(count_bytes "$1" "$(printf '%s' "$name" | python3 -c 'import sys, urllib.parse; print(urllib.parse.quote(sys.stdin.buffer.read()), end="")' | escaped)")))
    done
    echo "$n"
}
folder_left() {
    local escaped_name
    escaped_name="$(printf '%s' "$folder" | python3 -c 'import sys, urllib.parse; print(urllib.parse.quote(sys.stdin.buffer.read()), end="")')"
    echo $(($(count_bytes "$1" "$(printf '%s' "$folder" | escaped)") + $(count_bytes "$1" "$(printf '%s' "$escaped_name" | escaped)")))
}
lines_left() { LC_ALL=C grep -aoE 'ASHGRIND-LINE-F[0-9]-[0-9]{6}\|' "$1" | sort -u | wc -l; }

measure() { # fs tool
    local fs="$1" tool="$2" image="$work/image" mnt="$work/mnt"
    mkdir -p "$mnt"
    truncate -s 64M "$image"
    if [ "$fs" = ext4-nojournal ]; then mkfs.ext4 -q -F -O ^has_journal "$image"; else mkfs.ext4 -q -F "$image"; fi
    device="$(losetup -f --show "$image")"
    mount -t ext4 "$device" "$mnt"
    local home="$mnt/home"
    mkdir -p "$home/$folder/$sub"
    for i in "${!names[@]}"; do
        seq -f "ASHGRIND-LINE-F$i-%06g|" 1 "${lines[$i]}" > "$home/$folder/${names[$i]}"
    done
    seq -f "ASHGRIND-LINE-F9-%06g|" 1 500 > "$home/$folder/$sub/内页"
    local env=(env -i PATH="$PATH" HOME="$home" XDG_DATA_HOME="$home/.local/share" XDG_RUNTIME_DIR="$work/run"
        LANG=C.UTF-8 LC_ALL=C.UTF-8)
    mkdir -m 700 -p "$work/run"
    "${env[@]}" gio trash "$home/$folder/${names[0]}" "$home/$folder/${names[1]}" "$home/$folder/${names[2]}" \
        "$home/$folder/${names[3]}" "$home/$folder/$sub"
    # Settled: as on a disk that has held the Trash for a while.
    umount "$mnt"
    mount -t ext4 "$device" "$mnt"
    local summary=""
    case "$tool" in
    ours) summary="$("${env[@]}" QT_QPA_PLATFORM=offscreen "$bin" --passes "$passes" --trash | tr '\n' ' ')" ;;
    empty) "${env[@]}" dbus-run-session -- gio trash --empty 2>/dev/null ;;
    esac
    local left
    left="$(find "$home/.local/share/Trash" -mindepth 2 | wc -l)"
    sync
    umount "$mnt"
    losetup -d "$device"
    device=""
    echo "| $fs | $tool | $left | $(lines_left "$image") of $total_lines | $(names_left "$image") | $(folder_left "$image") | ${summary% } |"
    rm -rf "$image" "$mnt" "$work/run"
}

echo "| file system | tool | entries left in the Trash | content lines left | item names left | original folder's name left | summary |"
echo "|---|---|---|---|---|---|---|"
for fs in $filesystems; do
    for tool in $tools; do
        measure "$fs" "$tool"
    done
done
