#!/usr/bin/env bash
# Index and search benchmark. Usage: bench/run-index-bench.sh [N] [WORKDIR]
# Builds Release, generates N files (default 20000), then prints, for one run
# on this machine: the full index run against a straight-insert baseline, the
# unchanged re-run against a bare stat walk, search latencies per mode, and
# the same corpus indexed by recollindex when it is installed (SKIP_RECOLL=1
# leaves it out).
set -euo pipefail
cd "$(dirname "$0")/.."
n=${1:-20000}
work=${2:-/tmp/fsearch-bench-$n}
BUILD_DIR=${BUILD_DIR:-build} scripts/build >/dev/null
bin=${BUILD_DIR:-build}
cli=$bin/src/cli/fsearch-cli
tool=$bin/bench/bench_tool
mkdir -p "$work"
if [ ! -d "$work/corpus" ]; then
  python3 bench/gen_corpus.py "$n" "$work/corpus"
fi
corpus_mb=$(du -sm "$work/corpus" | cut -f1)
echo "files $n"
echo "corpus_mb $corpus_mb"

# The command's wall time and peak resident set, from GNU time.
timed() {
  /usr/bin/time -f "%e %M" -o "$work/time.out" "$@" >"$work/cmd.out" 2>"$work/cmd.err"
  read -r secs kb <"$work/time.out"
  echo "$secs $kb"
}

sync
$tool baseline "$work/baseline.db" "$work/corpus" | tee "$work/baseline.out"
base_s=$(awk '/baseline_insert_s/{print $2}' "$work/baseline.out")

rm -f "$work"/index.db*
read -r full_s full_kb < <(timed "$cli" index --db "$work/index.db" --full-speed "$work/corpus")
cat "$work/cmd.out"
text_mb=$(awk '/baseline_text_mb/{print $2}' "$work/baseline.out")
echo "full_run_s $full_s"
echo "full_run_files_per_s $(awk -v n="$n" -v s="$full_s" 'BEGIN{printf "%.0f", n/s}')"
echo "full_run_text_mb_per_s $(awk -v m="$text_mb" -v s="$full_s" 'BEGIN{printf "%.2f", m/s}')"
echo "full_run_peak_rss_mb $((full_kb / 1024))"
echo "full_run_vs_baseline $(awk -v a="$full_s" -v b="$base_s" 'BEGIN{printf "%.2f", a/b}')"

# Unchanged re-runs and stat walks, alternated, three of each; medians.
re_all=() walk_all=()
for _ in 1 2 3; do
  read -r secs _ < <(timed "$cli" index --db "$work/index.db" "$work/corpus")
  re_all+=("$secs")
  walk_all+=("$($tool statwalk "$work/corpus" | awk '/statwalk_s/{print $2}')")
done
cat "$work/cmd.out"
median() { printf '%s\n' "$@" | sort -g | sed -n 2p; }
re_s=$(median "${re_all[@]}")
walk_s=$(median "${walk_all[@]}")
echo "rerun_s $re_s (runs: ${re_all[*]})"
echo "statwalk_s $walk_s (runs: ${walk_all[*]})"
echo "rerun_vs_statwalk $(awk -v a="$re_s" -v b="$walk_s" 'BEGIN{printf "%.2f", (b>0)?a/b:0}')"

$tool latency "$work/index.db"
# Short CJK terms and regex literals, each beside the scan it replaces.
$tool shortterms "$work/index.db"
# Searches while a full-speed run writes, beside the same on the idle index.
$tool duringrun "$work/index.db" "$work/during.db" "$work/corpus"

if [ -z "${SKIP_RECOLL:-}" ] && command -v recollindex >/dev/null; then
  conf="$work/recoll"
  rm -rf "$conf" && mkdir -p "$conf"
  printf 'topdirs = %s\nloglevel = 1\n' "$work/corpus" >"$conf/recoll.conf"
  read -r rc_s rc_kb < <(timed recollindex -c "$conf" -z)
  echo "recoll_s $rc_s"
  echo "recoll_peak_rss_mb $((rc_kb / 1024))"
  echo "recoll_time_vs_ours $(awk -v a="$rc_s" -v b="$full_s" 'BEGIN{printf "%.2f", a/b}')"
  echo "recoll_rss_vs_ours $(awk -v a="$rc_kb" -v b="$full_kb" 'BEGIN{printf "%.2f", a/b}')"
fi
