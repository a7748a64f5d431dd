#!/usr/bin/env bash
# Shreds a tree of small files (450 files of 1 byte to 64 KiB in nested
# folders) through the program's own run, and the same tree with GNU shred
# (shred -n PASSES -u on every file, then rmdir of the folders), and prints
# one line: ours_s=<s> shred_s=<s> (medians). Progress goes to stderr.
#
#   bench/smallfiles.sh --bin PATH [--dir DIR] [--passes N] [--runs N]
#
# --bin     the built bench_smallfiles
# --dir     the file system under test (default: a new folder under the build's data)
# --passes  overwrite passes for both (7)
# --runs    runs of each, alternating; medians are reported (3)
set -euo pipefail

bin=""
dir=""
passes=7
runs=3
while [ $# -gt 0 ]; do
    case "$1" in
    --bin) bin="$2"; shift 2 ;;
    --dir) dir="$2"; shift 2 ;;
    --passes) passes="$2"; shift 2 ;;
    --runs) runs="$2"; shift 2 ;;
    *) echo "smallfiles.sh: unknown option $1" >&2; exit 2 ;;
    esac
done
[ -x "$bin" ] || { echo "smallfiles.sh: --bin must name the built bench_smallfiles" >&2; exit 2; }
[ -n "$dir" ] || dir="$(dirname "$bin")/data"
mkdir -p "$dir"
work="$(mktemp -d "$dir/smallfiles.XXXXXX")"
runtime="$(mktemp -d)"
trap 'rm -rf "$work" "$runtime"' EXIT
log() { echo "smallfiles.sh: $*" >&2; }

# The master tree: 5 folders of 3 sub-folders of 30 files, sizes spread evenly
# from 1 byte to 64 KiB, random contents.
master="$work/master"
i=0
for a in 1 2 3 4 5; do
    for b in 1 2 3; do
        mkdir -p "$master/top$a/sub$b"
        for c in $(seq 1 30); do
            size=$((1 + i * 65535 / 449))
            head -c "$size" /dev/urandom >"$master/top$a/sub$b/file$c.bin"
            i=$((i + 1))
        done
    done
done
log "master tree: $i files in $(find "$master" -type d | wc -l) folders"

can_drop=no
[ "$(id -u)" -eq 0 ] && [ -w /proc/sys/vm/drop_caches ] && can_drop=yes
prepare() {
    rm -rf "$work/victim"
    cp -a "$master" "$work/victim"
    sync
    if [ "$can_drop" = yes ]; then echo 3 >/proc/sys/vm/drop_caches; fi
}
now_ns() { date +%s%N; }
seconds() { awk -v a="$1" -v b="$2" 'BEGIN { printf "%.3f", (b - a) / 1e9 }'; }

ours=()
theirs=()
for ((r = 0; r < runs; r++)); do
    for tool in ours shred; do
        prepare
        start="$(now_ns)"
        if [ "$tool" = ours ]; then
            out="$(XDG_RUNTIME_DIR="$runtime" QT_QPA_PLATFORM=offscreen "$bin" "$work/victim" "$passes" \
                2> >(grep -v "does not support setting window masks" >&2))" ||
                { log "bench_smallfiles failed: $out"; exit 1; }
        else
            find "$work/victim" -type f -exec shred -n "$passes" -u {} +
            find "$work/victim" -depth -type d -exec rmdir {} +
        fi
        end="$(now_ns)"
        [ ! -e "$work/victim" ] || { log "$tool left $work/victim behind"; exit 1; }
        t="$(seconds "$start" "$end")"
        if [ "$tool" = ours ]; then ours+=("$t"); else theirs+=("$t"); fi
        log "$tool: ${t}s ${out:-}"
        out=""
    done
done
median() { printf '%s\n' "$@" | sort -g | awk '{ v[NR] = $1 } END { print (NR % 2) ? v[(NR + 1) / 2] : (v[NR / 2] + v[NR / 2 + 1]) / 2 }'; }
echo "ours_s=$(median "${ours[@]}") shred_s=$(median "${theirs[@]}")"
