#!/usr/bin/env bash
# The free-space step against dd writing zeros into a file on the same volume,
# and the passes separated by commits on btrfs against the same passes without
# them. Each on a loop image of its own, mounted in a private mount namespace
# over a temporary folder (root only). Prints one line on stdout:
#   fill_s_per_gib=<s> dd_s_per_gib=<s> commit_s=<s> plain_s=<s>
# (medians); progress goes to stderr.
#
#   bench/freespace.sh --bin PATH [--size-mib N] [--file-mib N] [--passes N] [--runs N]
#
# --bin       the built bench_freespace
# --size-mib  each image's size (1024)
# --file-mib  the file the passes write on btrfs (256)
# --passes    passes (7)
# --runs      runs of each, alternating; medians are reported (3)
set -euo pipefail

bin=""
size_mib=1024
file_mib=256
passes=7
runs=3
while [ $# -gt 0 ]; do
    case "$1" in
    --bin) bin="$2"; shift 2 ;;
    --size-mib) size_mib="$2"; shift 2 ;;
    --file-mib) file_mib="$2"; shift 2 ;;
    --passes) passes="$2"; shift 2 ;;
    --runs) runs="$2"; shift 2 ;;
    *) echo "freespace.sh: unknown option $1" >&2; exit 2 ;;
    esac
done
[ -x "$bin" ] || { echo "freespace.sh: --bin must name the built bench_freespace" >&2; exit 2; }
[ "$(id -u)" -eq 0 ] || { echo "freespace.sh: needs root (loop images)" >&2; exit 2; }
log() { echo "freespace.sh: $*" >&2; }

if [ -z "${ASHGRIND_FREESPACE_INSIDE:-}" ]; then
    # Everything below runs again in a mount namespace of its own: the
    # images' mounts never show outside it.
    exec env ASHGRIND_FREESPACE_INSIDE=1 unshare -m --propagation private "$0" --bin "$bin" \
        --size-mib "$size_mib" --file-mib "$file_mib" --passes "$passes" --runs "$runs"
fi

work="$(mktemp -d)"
mnt="$work/mnt"
mkdir -p "$mnt"
cleanup() {
    umount "$mnt" 2>/dev/null || true
    rm -rf "$work"
}
trap cleanup EXIT

# make_volume TYPE: a fresh image of that type, mounted on $mnt.
make_volume() {
    umount "$mnt" 2>/dev/null || true
    rm -f "$work/img"
    truncate -s "${size_mib}M" "$work/img"
    case "$1" in
    ext4) mkfs.ext4 -q -F "$work/img" ;;
    btrfs) mkfs.btrfs -q -f "$work/img" ;;
    esac
    mount -o loop "$work/img" "$mnt"
}
now_ns() { date +%s%N; }
median() { sort -g | awk '{ v[NR] = $1 } END { print (NR % 2) ? v[(NR + 1) / 2] : (v[NR / 2] + v[NR / 2 + 1]) / 2 }'; }
field() { sed -n "s/.*\b$1=\([0-9.]*\).*/\1/p" <<<"$2"; }

fill=()
dd_runs=()
for run in $(seq 1 "$runs"); do
    # dd: as many MiB as the volume has free for a user, zeros, flushed at the end.
    make_volume ext4
    avail_mib=$(($(stat -f -c '%a * %S' "$mnt") / 1048576 - 2))
    start=$(now_ns)
    dd if=/dev/zero of="$mnt/dd.bin" bs=1M count="$avail_mib" conv=fdatasync status=none
    end=$(now_ns)
    rm -f "$mnt/dd.bin"
    dd_runs+=("$(awk -v ns=$((end - start)) -v mib="$avail_mib" 'BEGIN { printf "%.3f", ns / 1e9 / (mib / 1024) }')")
    # Ours, on a fresh volume of the same kind.
    make_volume ext4
    out="$("$bin" fill "$mnt")"
    log "fill run $run: $out; dd: $avail_mib MiB"
    fill+=("$(awk -v ms="$(field fill_ms "$out")" -v b="$(field bytes "$out")" \
        'BEGIN { printf "%.3f", ms / 1e3 / (b / 1073741824) }')")
done

commit=()
plain=()
for run in $(seq 1 "$runs"); do
    for mode in commit plain; do
        make_volume btrfs
        dd if=/dev/urandom of="$mnt/victim.bin" bs=1M count="$file_mib" status=none
        sync -f "$mnt"
        out="$("$bin" passes "$mnt/victim.bin" "$passes" "$mode")"
        log "btrfs $mode run $run: $out"
        ms="$(field engine_ms "$out")"
        if [ "$mode" = commit ]; then commit+=("$(awk -v ms="$ms" 'BEGIN { printf "%.3f", ms / 1e3 }')")
        else plain+=("$(awk -v ms="$ms" 'BEGIN { printf "%.3f", ms / 1e3 }')"); fi
    done
done

echo "fill_s_per_gib=$(printf '%s\n' "${fill[@]}" | median) dd_s_per_gib=$(printf '%s\n' "${dd_runs[@]}" | median)" \
    "commit_s=$(printf '%s\n' "${commit[@]}" | median) plain_s=$(printf '%s\n' "${plain[@]}" | median)"
