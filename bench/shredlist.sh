#!/usr/bin/env bash
# Builds the shred list benchmark (Release, in its own build folder) and runs it.
set -euo pipefail
root="$(cd "$(dirname "$0")/.." && pwd)"
build="$root/build-bench-shredlist"
cmake -S "$root" -B "$build" -DCMAKE_BUILD_TYPE=Release -DASHGRIND_BENCH=ON -DBUILD_TESTING=OFF >/dev/null
cmake --build "$build" --target bench_shredlist -j"$(nproc)" >/dev/null
"$build/bench/shredlist/bench_shredlist"
