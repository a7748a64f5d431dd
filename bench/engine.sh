#!/usr/bin/env bash
# Compares the shred engine with dd and GNU shred writing the same amount on
# the same file system, and prints a table (Markdown) on stdout; progress goes
# to stderr.
#
#   bench/engine.sh [--dir DIR] [--size-mib N] [--passes N] [--runs N]
#                   [--build-dir DIR] [--bin PATH]
#
# --dir        where the test file lives (default: <build-dir>/data); the file
#              system under test
# --size-mib   file size, filled with random data before every run (512)
# --passes     overwrite passes for all three (7)
# --runs       runs of each, in rotating order; medians are reported (5)
# --build-dir  Release build folder (default: build-bench-engine in the repo)
# --bin        an already built bench_engine; skips the build
set -euo pipefail

root="$(cd "$(dirname "$0")/.." && pwd)"
build="$root/build-bench-engine"
dir=""
size_mib=512
passes=7
runs=5
bin=""
while [ $# -gt 0 ]; do
    case "$1" in
    --dir) dir="$2"; shift 2 ;;
    --size-mib) size_mib="$2"; shift 2 ;;
    --passes) passes="$2"; shift 2 ;;
    --runs) runs="$2"; shift 2 ;;
    --build-dir) build="$2"; shift 2 ;;
    --bin) bin="$2"; shift 2 ;;
    *) echo "engine.sh: unknown option $1" >&2; exit 2 ;;
    esac
done
[ "$runs" -ge 1 ] || { echo "engine.sh: --runs must be at least 1" >&2; exit 2; }
log() { echo "engine.sh: $*" >&2; }

if [ -z "$bin" ]; then
    log "building bench_engine (Release) in $build"
    cmake -S "$root" -B "$build" -DCMAKE_BUILD_TYPE=Release -DASHGRIND_BENCH=ON -DBUILD_TESTING=OFF >/dev/null
    cmake --build "$build" --target bench_engine -j"$(nproc)" >/dev/null
    bin="$build/bench/engine/bench_engine"
fi
[ -n "$dir" ] || dir="$build/data"
mkdir -p "$dir"
master="$dir/engine-master.bin"
file="$dir/engine-victim.bin"
cleanup() { rm -f "$master" "$file"; }
trap cleanup EXIT

# The block device holding the file system, for its sectors-written counter.
devnum="$(stat -c '%Hd:%Ld' "$dir")"
statfile="/sys/dev/block/$devnum/stat"
[ -r "$statfile" ] || statfile=""
source_dev="$(findmnt -n -o SOURCE --target "$dir" 2>/dev/null || echo '?')"
fstype="$(findmnt -n -o FSTYPE --target "$dir" 2>/dev/null || echo '?')"
sectors() { if [ -n "$statfile" ]; then awk '{print $7}' "$statfile"; else echo n/a; fi; }

can_drop=no
[ "$(id -u)" -eq 0 ] && [ -w /proc/sys/vm/drop_caches ] && can_drop=yes

log "filling $master with $size_mib MiB of random data"
dd if=/dev/urandom of="$master" bs=1M count="$size_mib" iflag=fullblock status=none

# A fresh, fully allocated copy of the random file, on the device, out of the cache.
prepare() {
    rm -f "$file"
    cp --sparse=never "$master" "$file"
    sync
    if [ "$can_drop" = yes ]; then echo 3 >/proc/sys/vm/drop_caches; fi
}

now_ns() { date +%s%N; }

declare -A times sects gaps owgaps deletes overwrites rss
field() { sed -n "s/.*\b$1=\([0-9.]*\).*/\1/p" <<<"$2"; }
run_one() {
    local tool="$1" out="" start end s0 s1
    prepare
    s0="$(sectors)"
    start="$(now_ns)"
    case "$tool" in
    engine)
        out="$("$bin" "$file" "$passes")" || { log "bench_engine failed: $out"; exit 1; }
        ;;
    dd)
        for ((i = 0; i < passes; i++)); do
            dd if=/dev/zero of="$file" bs=1M count="$size_mib" conv=notrunc,fdatasync status=none
        done
        ;;
    shred)
        shred -n "$passes" -u "$file"
        ;;
    esac
    end="$(now_ns)"
    sync
    s1="$(sectors)"
    local elapsed
    elapsed="$(awk -v a="$start" -v b="$end" 'BEGIN { printf "%.3f", (b - a) / 1e9 }')"
    times[$tool]+="$elapsed "
    local delta=n/a
    [ "$s0" = n/a ] || delta=$((s1 - s0))
    sects[$tool]+="$delta "
    if [ "$tool" = engine ]; then
        gaps[engine]+="$(field max_gap_ms "$out") "
        owgaps[engine]+="$(field overwrite_gap_ms "$out") "
        deletes[engine]+="$(field delete_ms "$out") "
        overwrites[engine]+="$(awk -v t="$(field engine_ms "$out")" -v d="$(field delete_ms "$out")" \
            'BEGIN { printf "%.3f", (t - d) / 1000 }') "
        rss[engine]+="$(field peak_rss_kib "$out") "
    fi
    log "$tool: ${elapsed}s, $delta sectors written ${out}"
}

median() {
    tr ' ' '\n' <<<"$1" | grep -v '^$' | sort -g | awk '
        { v[NR] = $1 }
        END {
            if (NR == 0 || v[1] == "n/a") { print "n/a"; exit }
            if (NR % 2) print v[(NR + 1) / 2]; else print (v[NR / 2] + v[NR / 2 + 1]) / 2
        }'
}

tools=(engine dd shred)
for ((r = 0; r < runs; r++)); do
    for ((k = 0; k < 3; k++)); do
        run_one "${tools[$(((r + k) % 3))]}"
    done
done

t_engine="$(median "${times[engine]}")"
t_dd="$(median "${times[dd]}")"
t_shred="$(median "${times[shred]}")"
gap="$(median "${gaps[engine]}")"
owgap="$(median "${owgaps[engine]}")"
delete_ms="$(median "${deletes[engine]}")"
t_overwrite="$(median "${overwrites[engine]}")"
rss_kib="$(median "${rss[engine]}")"
ratio() { awk -v a="$1" -v b="$2" 'BEGIN { printf "%.2fx", a / b }'; }
verdict() { awk -v v="$1" -v lim="$2" 'BEGIN { print (v <= lim) ? "met" : "MISSED" }'; }

echo "Shred engine benchmark: $size_mib MiB of random data, $passes passes, median of $runs runs each (rotating order)"
echo "File system: $fstype on $source_dev ($dir); sectors from ${statfile:-n/a}; caches dropped before each run: $can_drop"
echo
echo "| run | time (s) | vs dd | vs shred | sectors written | longest event-loop gap (ms) | gap while overwriting (ms) | final removal (ms) | peak RSS (MiB) |"
echo "|---|---|---|---|---|---|---|---|---|"
printf '| ShredPath + TimeSlicedPump | %s | %s | %s | %s | %s | %s | %s | %s |\n' "$t_engine" \
    "$(ratio "$t_engine" "$t_dd")" "$(ratio "$t_engine" "$t_shred")" "$(median "${sects[engine]}")" "$gap" "$owgap" \
    "$delete_ms" "$(awk -v k="$rss_kib" 'BEGIN { printf "%.1f", k / 1024 }')"
printf '| dd bs=1M conv=notrunc,fdatasync x%s | %s | 1.00x | %s | %s | n/a | n/a | n/a | n/a |\n' "$passes" "$t_dd" \
    "$(ratio "$t_dd" "$t_shred")" "$(median "${sects[dd]}")"
printf '| shred -n %s -u | %s | %s | 1.00x | %s | n/a | n/a | n/a | n/a |\n' "$passes" "$t_shred" \
    "$(ratio "$t_shred" "$t_dd")" "$(median "${sects[shred]}")"
echo
echo "Targets: engine within 1.10x of dd: $(verdict "$(awk -v a="$t_engine" -v b="$t_dd" 'BEGIN { print a / b }')" 1.10);" \
    "engine no slower than shred: $(verdict "$t_engine" "$t_shred");" \
    "longest gap <= 100 ms: $(verdict "$gap" 100) (while overwriting: $(verdict "$owgap" 100))"
echo "Engine without its final removal (dd deletes nothing): $t_overwrite s, $(ratio "$t_overwrite" "$t_dd") of dd"
