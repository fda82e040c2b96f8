#!/usr/bin/env bash
# The window's search against the command line's, and the result list's
# memory. Usage: bench/run-window-bench.sh [WORKDIR]
# Needs a build with -DFSEARCH_BUILD_BENCH=ON (BUILD_DIR, default build).
# Prints, for one run on this machine:
#  - memory: 500 hits of ~1 MB texts; peak resident set of the list that
#    carried every whole text (as the window did) against the real window,
#    which keeps snippets only and loads the previewed text by id;
#  - speed: 季度盘点 on an index of 100 000 small files (500 hits, the display
#    limit); the window's own "耗时" against the command line's whole-process
#    time for the same query, best of three each; and the list that carried
#    whole texts, timed from the search's start to the filled model; the
#    same on the 500 texts of ~1 MB.
set -euo pipefail
cd "$(dirname "$0")/.."
bin=${BUILD_DIR:-build}
tool=$bin/bench/window_bench
cli=$bin/src/cli/fsearch-cli
work=${1:-/tmp/fsearch-window-bench}
export QT_QPA_PLATFORM=offscreen XDG_RUNTIME_DIR=${XDG_RUNTIME_DIR:-$work}
mkdir -p "$work/big" "$work/many"; chmod 700 "$work"
[ -f "$work/big/index.db" ] || "$tool" prepare "$work/big/index.db" 500 0
[ -f "$work/many/index.db" ] || "$tool" prepare "$work/many/index.db" 0 100000
val() { grep "^$1 " | cut -d' ' -f2; }

before=$("$tool" carried "$work/big" 季度盘点 | val peak_kb)
after=$("$tool" window "$work/big" 季度盘点 | val peak_kb)
echo "memory_before_kb $before"
echo "memory_after_kb $after"
awk -v a="$after" -v b="$before" 'BEGIN { printf "memory_ratio_after_over_before %.3f\n", a / b }'

best() { sort -g | head -1; }
speed() {  # DB-FOLDER LABEL
  local cli_s win_s old_s hits
  cli_s=$(for i in 1 2 3; do
    /usr/bin/time -f "%e" -o "$work/t" "$cli" search --db "$1/index.db" 季度盘点 >/dev/null
    cat "$work/t"; done | best)
  win_s=$(for i in 1 2 3; do "$tool" window "$1" 季度盘点 | val seconds; done | best)
  old_s=$(for i in 1 2 3; do "$tool" carried "$1" 季度盘点 | val seconds; done | best)
  hits=$("$tool" window "$1" 季度盘点 | val hits)
  echo "speed_$2_hits $hits"
  echo "speed_$2_cli_s $cli_s"
  echo "speed_$2_window_s $win_s"
  echo "speed_$2_carried_list_s $old_s"
  awk -v w="$win_s" -v c="$cli_s" -v o="$old_s" -v l="$2" \
    'BEGIN { printf "speed_%s_ratio_window_over_cli %.2f\nspeed_%s_ratio_carried_over_cli %.2f\n", l, w / c, l, o / c }'
}
speed "$work/many" small_texts
speed "$work/big" big_texts
