#!/usr/bin/env bash
# What a removal leaves on the disk, per file system and per tool. A folder of
# files full of numbered lines, under telling names, is made on a small image
# of its own, settled on the disk (unmounted and mounted again), removed by the
# tool, and the raw image is then searched for the lines and the names: whole,
# as UTF-8 and as UTF-16LE (NTFS), and on exFAT and FAT rebuilt from their
# directory entries, deleted ones included (bench/residue-names.py), where a
# name longer than one entry is never contiguous. (FAT is not among the file
# systems: this kernel has no vfat driver, and the FUSE one, fusefat, cannot
# write a file's contents.) Each tool works on an image
# of its own, each run on a fresh one. Runs as root, in a mount namespace of
# its own; only images in a temporary folder are ever mounted. The tools and
# drivers the tests do not need are installed here when missing.
#
#   bench/residue.sh --bin PATH [--fs "LIST"] [--tools "LIST"] [--passes N] [--runs N]
#
# --bin     the built bench_residue
# --fs      ext4-nojournal ext4 ext4-datajournal xfs btrfs btrfs-nocow ntfs exfat overlay (all);
#           also ext4-datajournal-1g, whose journal (64 MiB) outgrows all the passes' writes.
#           ntfs and exfat through their FUSE drivers (ntfs-3g, exfat-fuse)
# --tools   ours ours-fill shred srm wipe rm bleachbit (all):
#             ours       this program's run, every box answered Yes but the offer to overwrite
#                        the free space after it (No)
#             ours-fill  the same, the free-space offer answered Yes
#             shred      GNU shred -n PASSES -u on every file, then rmdir
#             srm        srm -r (secure-delete, its own 38 passes; renames each name)
#             wipe       wipe -rf (its own passes; renames each name)
#             rm         rm -r
#             bleachbit  bleachbit --shred (its own overwrite; renames each name)
#           and, to measure which names' scrub suits a file system (not in "all"):
#             ours-renames, ours-remove  ours with every name renamed to stand-ins first, or
#                        removed under its own name, whatever the file system
# --passes  overwrite passes for ours and GNU shred (7)
# --runs    runs of each tool on each file system (1); a cell shows every run's figure
#
# Prints a Markdown table: file system | tool | content lines left | names left | ours' summary (last run)
set -euo pipefail

bin=""
filesystems="ext4-nojournal ext4 ext4-datajournal xfs btrfs btrfs-nocow ntfs exfat overlay"
tools="ours ours-fill shred srm wipe rm bleachbit"
passes=7
runs=1
# shellcheck source=bench/residue-lib.sh
source "$(dirname "$0")/residue-lib.sh"
residue_options residue.sh "$@"
here="$(cd "$(dirname "$0")" && pwd)"

packages=(python3)
for tool in $tools; do
    case "$tool" in
    shred) packages+=(coreutils) ;;
    srm) packages+=(secure-delete) ;;
    wipe) packages+=(wipe) ;;
    bleachbit) packages+=(bleachbit) ;;
    esac
done
residue_install "${packages[@]}"

work="$(mktemp -d)"
runtime="$(mktemp -d)"
chmod 700 "$runtime"
device=""
cleanup() {
    for m in "$work"/*/merged "$work"/*/mnt; do
        mountpoint -q "$m" 2>/dev/null && umount "$m"
    done
    [ -n "$device" ] && losetup -d "$device" 2>/dev/null
    rm -rf "$work" "$runtime"
}
trap cleanup EXIT
log() { echo "residue.sh: $*" >&2; }

top="案卷-ashgrind"
sub="账本-ashgrind"
names=("q-ashgrind" "离婚协议-ashgrind.docx" "薪资-ashgrind-2024.xlsx"
    "medical-record-ashgrind-$(printf 'm%.0s' $(seq 60)).pdf")
lines=(10 1000 1000 20000)
total_lines=$((10 + 1000 + 1000 + 20000))

size_of() {
    case "$1" in
    xfs) echo 300 ;;
    btrfs*) echo 128 ;;
    *-1g) echo 1024 ;;
    *) echo 64 ;;
    esac
}

make_fs() { # fs image
    case "$1" in
    ext4-nojournal) mkfs.ext4 -q -F -O ^has_journal "$2" ;;
    ext4 | ext4-datajournal* | overlay) mkfs.ext4 -q -F "$2" ;;
    xfs) mkfs.xfs -q -f "$2" ;;
    btrfs*) mkfs.btrfs -q -f "$2" >/dev/null ;;
    ntfs) mkfs.ntfs -q -F -f "$2" >/dev/null 2>&1 ;;
    exfat) mkfs.exfat "$2" >/dev/null ;;
    esac
}

mount_fs() { # fs device mountpoint
    case "$1" in
    ext4-nojournal | ext4 | overlay) mount -t ext4 "$2" "$3" ;;
    ext4-datajournal*) mount -t ext4 -o data=journal "$2" "$3" ;;
    xfs) mount -t xfs "$2" "$3" ;;
    btrfs*) mount -t btrfs "$2" "$3" ;;
    ntfs) mount -t ntfs-3g "$2" "$3" ;;
    exfat) mount.exfat-fuse "$2" "$3" >/dev/null ;;
    esac
}

make_tree() { # folder nocow
    mkdir "$1/$top"
    [ "$2" = 1 ] && chattr +C "$1/$top"
    mkdir "$1/$top/$sub"
    for i in "${!names[@]}"; do
        seq -f "ASHGRIND-LINE-F$i-%06g|" 1 "${lines[$i]}" > "$1/$top/${names[$i]}"
    done
}

# Copies of the names in the image: whole (UTF-8, UTF-16LE), and on exFAT and
# FAT rebuilt from directory entries.
names_left() { # fs image
    local entries=()
    case "$1" in
    exfat) entries=(--entries) ;;
    esac
    python3 "$here/residue-names.py" "${entries[@]}" "$2" "${names[@]}" "$sub" "$top" 2>/dev/null
}

lines_left() { # image (grep finding none is no failure)
    { LC_ALL=C grep -aoE 'ASHGRIND-LINE-F[0-9]-[0-9]{6}\|' "$1" || true; } | sort -u | wc -l
}

run_tool() { # tool folder
    case "$1" in
    ours | ours-fill | ours-renames | ours-remove)
        local options=(--passes "$passes" --free-space no)
        case "$1" in
        ours-fill) options+=(--free-space yes) ;;
        ours-renames) options+=(--names renames) ;;
        ours-remove) options+=(--names remove) ;;
        esac
        XDG_RUNTIME_DIR="$runtime" QT_QPA_PLATFORM=offscreen "$bin" "${options[@]}" "$2" | tr '\n' ' '
        ;;
    shred)
        find "$2" -type f -exec shred -n "$passes" -u {} +
        find "$2" -depth -type d -exec rmdir {} +
        ;;
    srm) srm -r "$2" ;;
    wipe) wipe -rf "$2" >/dev/null ;;
    rm) rm -r "$2" ;;
    # Its settings and logs go to a throwaway home.
    bleachbit) HOME="$runtime/bleachbit-home" bleachbit --shred "$2" >/dev/null 2>&1 ;;
    esac
}

measure() { # fs tool: sets m_lines, m_names and m_summary
    local fs="$1" tool="$2" dir="$work/$1-$2"
    mkdir -p "$dir/mnt"
    local image="$dir/image"
    truncate -s "$(size_of "$fs")M" "$image"
    make_fs "$fs" "$image"
    device="$(losetup -f --show "$image")"
    mount_fs "$fs" "$device" "$dir/mnt"
    local base="$dir/mnt"
    if [ "$fs" = overlay ]; then
        mkdir "$dir/mnt/lower" "$dir/mnt/upper" "$dir/mnt/work"
        base="$dir/mnt/lower"
    fi
    make_tree "$base" "$([ "$fs" = btrfs-nocow ] && echo 1 || echo 0)"
    # Settled: as on a disk that has held the files for a while.
    umount "$dir/mnt"
    mount_fs "$fs" "$device" "$dir/mnt"
    local target="$dir/mnt/$top"
    if [ "$fs" = overlay ]; then
        mkdir -p "$dir/merged"
        mount -t overlay overlay -o "lowerdir=$dir/mnt/lower,upperdir=$dir/mnt/upper,workdir=$dir/mnt/work" "$dir/merged"
        target="$dir/merged/$top"
    fi
    local summary
    summary="$(run_tool "$tool" "$target")"
    sync
    [ "$fs" = overlay ] && umount "$dir/merged"
    umount "$dir/mnt"
    losetup -d "$device"
    device=""
    m_lines="$(lines_left "$image")"
    m_names="$(names_left "$fs" "$image")"
    m_summary="${summary% }"
    rm -rf "$dir"
}

echo "| file system | tool | content lines left (of $total_lines) | names left | summary |"
echo "|---|---|---|---|---|"
for fs in $filesystems; do
    for tool in $tools; do
        lines_cell="" names_cell=""
        for run in $(seq "$runs"); do
            log "$fs, $tool, run $run of $runs"
            measure "$fs" "$tool"
            lines_cell="${lines_cell:+$lines_cell, }$m_lines"
            names_cell="${names_cell:+$names_cell, }$m_names"
        done
        echo "| $fs | $tool | $lines_cell | $names_cell | $m_summary |"
    done
done
