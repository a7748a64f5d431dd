#!/usr/bin/env bash
# Start-up figures of ashgrind against a minimal Qt Widgets program, both on
# the xcb platform of one X display (Xvfb; started here when DISPLAY is unset).
# Prints medians as key=value lines on stdout; progress goes to stderr.
#
#   bench/startup.sh --build-dir DIR [--runs N]
#
# --build-dir  a build with ashgrind, bench_launch and bench_minimal in it
# --runs       timed runs of each, after one untimed warm-up (3)
#
# paint_ours/paint_ref   fork to the first paint of the main (empty) dialog, ms
# handoff_ours           a later `ashgrind FILE` from fork to exit, ms; it exits
#                        once the running instance has listed FILE and answered
# handoff_ref            `bench_minimal --exit` from fork to exit, ms
# handoff_many           a later `ashgrind FILE...` with 10,000 files, from fork
#                        to exit, into a fresh running instance each run; it
#                        exits once all are listed and answered
# rss_ours/rss_ref       VmRSS 2 s after the first paint, KiB; ours lists a
#                        folder of 499 files (500 rows with the folder's own)
set -euo pipefail

if [ -z "${DISPLAY:-}" ]; then
    exec xvfb-run -a -s "-screen 0 1280x1024x24 -nolisten tcp" "$0" "$@"
fi

build=""
runs=3
while [ $# -gt 0 ]; do
    case "$1" in
    --build-dir) build="$2"; shift 2 ;;
    --runs) runs="$2"; shift 2 ;;
    *) echo "startup.sh: unknown option $1" >&2; exit 2 ;;
    esac
done
[ -n "$build" ] || { echo "startup.sh: --build-dir is required" >&2; exit 2; }
[ "$runs" -ge 1 ] || { echo "startup.sh: --runs must be at least 1" >&2; exit 2; }
log() { echo "startup.sh: $*" >&2; }

launch="$build/bench/launch/bench_launch"
ashgrind="$build/ashgrind"
minimal="$build/bench/minimal/bench_minimal"
for exe in "$launch" "$ashgrind" "$minimal"; do
    [ -x "$exe" ] || { echo "startup.sh: missing $exe" >&2; exit 1; }
done

export QT_QPA_PLATFORM=xcb
work="$(mktemp -d)"
first_pid=""
cleanup() {
    if [ -n "$first_pid" ]; then
        kill "$first_pid" 2>/dev/null || true
        wait "$first_pid" 2>/dev/null || true
    fi
    rm -rf "$work"
}
trap cleanup EXIT

# Every program started gets a runtime folder of its own: ashgrind is then a
# first instance, and both find the same kind of environment.
fresh_runtime() { mktemp -d "$work/runtime.XXXXXX"; }
field() { sed -n "s/.*\b$1=\([0-9.]*\).*/\1/p" <<<"$2"; }
median() {
    tr ' ' '\n' <<<"$1" | grep -v '^$' | sort -g | awk '
        { v[NR] = $1 }
        END { if (NR % 2) print v[(NR + 1) / 2]; else print (v[NR / 2] + v[NR / 2 + 1]) / 2 }'
}

mkdir "$work/rows" "$work/handoff"
for ((i = 0; i < 499; i++)); do printf 'x' >"$work/rows/file$i.dat"; done
for ((r = 0; r <= runs; r++)); do printf 'x' >"$work/handoff/file$r.dat"; done

declare -A samples
# One measurement; run 0 is the warm-up (font and library caches) and is not kept.
measure() {
    local key="$1" run="$2" what="$3" out
    shift 3
    out="$("$@")" || { log "$key failed: $*"; exit 1; }
    log "$key run $run: $out"
    [ "$run" -eq 0 ] || samples[$key]+="$(field "$what" "$out") "
}

log "first paint and idle memory on display $DISPLAY, $runs runs after a warm-up"
for ((r = 0; r <= runs; r++)); do
    # Alternating which goes first keeps drifts from favouring either.
    if ((r % 2)); then order=(ref ours); else order=(ours ref); fi
    for who in "${order[@]}"; do
        if [ "$who" = ours ]; then
            XDG_RUNTIME_DIR="$(fresh_runtime)" measure paint_ours "$r" paint_ms "$launch" paint "$ashgrind"
            XDG_RUNTIME_DIR="$(fresh_runtime)" measure rss_ours "$r" rss_kib \
                "$launch" paint --settle-ms 2000 "$ashgrind" "$work/rows"
        else
            XDG_RUNTIME_DIR="$(fresh_runtime)" measure paint_ref "$r" paint_ms "$launch" paint "$minimal"
            XDG_RUNTIME_DIR="$(fresh_runtime)" measure rss_ref "$r" rss_kib \
                "$launch" paint --settle-ms 2000 "$minimal"
        fi
    done
done

# start_first RUNTIME: a running instance in that runtime folder (first_pid),
# once its channel is there; stop_first ends it (it must still be running).
start_first() {
    XDG_RUNTIME_DIR="$1" "$ashgrind" 2>/dev/null &
    first_pid=$!
    # Its channel appears once its dialog has initialised.
    for ((t = 0; t < 200; t++)); do
        [ -S "$1/Tarnwicke_smash_file_mutex_flag" ] && return 0
        kill -0 "$first_pid" 2>/dev/null || { log "the first instance ended early"; exit 1; }
        sleep 0.05
    done
    log "the first instance opened no channel"
    exit 1
}
stop_first() {
    kill -0 "$first_pid" 2>/dev/null || { log "the first instance ended during the hand-off"; exit 1; }
    kill "$first_pid"
    wait "$first_pid" 2>/dev/null || true
    first_pid=""
}

log "hand-off to a running instance, $runs runs after a warm-up"
runtime="$(fresh_runtime)"
start_first "$runtime"
for ((r = 0; r <= runs; r++)); do
    if ((r % 2)); then order=(ref ours); else order=(ours ref); fi
    for who in "${order[@]}"; do
        if [ "$who" = ours ]; then
            XDG_RUNTIME_DIR="$runtime" measure handoff_ours "$r" exit_ms \
                "$launch" exit "$ashgrind" "$work/handoff/file$r.dat"
        else
            XDG_RUNTIME_DIR="$runtime" measure handoff_ref "$r" exit_ms "$launch" exit "$minimal" --exit
        fi
    done
done
stop_first

log "hand-off of 10,000 files in one launch, $runs runs after a warm-up, a fresh running instance each"
mkdir "$work/many"
(cd "$work/many" && seq -f "file%05g.dat" 0 9999 | xargs touch)
for ((r = 0; r <= runs; r++)); do
    runtime="$(fresh_runtime)"
    start_first "$runtime"
    XDG_RUNTIME_DIR="$runtime" measure handoff_many "$r" exit_ms "$launch" exit --timeout-ms 120000 "$ashgrind" \
        "$work/many/"*
    stop_first
done

for key in paint_ours paint_ref handoff_ours handoff_ref handoff_many rss_ours rss_ref; do
    echo "$key=$(median "${samples[$key]}")"
done
