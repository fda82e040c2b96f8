#!/usr/bin/env bash
# Watching benchmark. Usage: bench/run-watch-bench.sh [CHANGES] [FOLDERS] [IDLE_SECONDS] [FILES]
# Builds Release with the benchmarks, then prints: the seconds from a change
# in a watched folder to its search result (median and p95), the memory and
# processor time of watching many folders while nothing changes, and a burst
# of new files in a watched folder against a run over the same files.
set -euo pipefail
cd "$(dirname "$0")/.."
bin=${BUILD_DIR:-build}
cmake -S . -B "$bin" -G Ninja -DCMAKE_BUILD_TYPE=Release -DFSEARCH_BUILD_BENCH=ON >/dev/null
cmake --build "$bin" --target watch_bench >/dev/null
"$bin/bench/watch_bench" latency "${1:-50}"
"$bin/bench/watch_bench" idle "${2:-10000}" "${3:-60}"
"$bin/bench/watch_bench" burst "${4:-5000}"
