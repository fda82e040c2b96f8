#!/usr/bin/env bash
# No-change re-runs of two command-line binaries on one indexed tree, each
# round beside `find ROOT -type f -printf '%s %T@\n'` (the stat walk a
# re-run is held against), alternated so that all three meet the same
# machine. Usage:
#   bench/run-rerun-ab.sh OLD_CLI NEW_CLI DB CORPUS [ROUNDS] [-- INDEX-ARGS...]
# DB must already index CORPUS (one full run of either binary). Prints per
# round: wall and processor seconds and peak resident memory of each; then
# the medians' ratios.
set -euo pipefail
old=$(realpath "$1") new=$(realpath "$2") db=$3 corpus=$(realpath "$4")
rounds=${5:-5}
shift $(($# < 5 ? $# : 5))
[ "${1:-}" = "--" ] && shift
out=$(mktemp)
trap 'rm -f "$out" "$out.t"' EXIT

# command... -> "wall cpu rss_kb"
timed() {
  /usr/bin/time -f "%e %U %S %M" -o "$out.t" "$@" >/dev/null 2>&1
  read -r wall user sys kb <"$out.t"
  printf '%s %.2f %s' "$wall" "$(awk -v u="$user" -v s="$sys" 'BEGIN{print u+s}')" "$kb"
}

"$new" index --db "$db" "$@" "$corpus" >/dev/null 2>&1  # pages into the cache
echo "round find_wall find_cpu find_kb old_wall old_cpu old_kb new_wall new_cpu new_kb"
for i in $(seq "$rounds"); do
  echo "$i $(timed find "$corpus" -type f -printf '%s %T@\n') $(timed "$old" index --db "$db" "$@" "$corpus") $(timed "$new" index --db "$db" "$@" "$corpus")" |
    tee -a "$out"
done
median() { sort -g | awk '{a[NR]=$1} END {print (NR%2) ? a[(NR+1)/2] : (a[NR/2]+a[NR/2+1])/2}'; }
f=$(cut -d' ' -f2 "$out" | median) o=$(cut -d' ' -f5 "$out" | median) n=$(cut -d' ' -f8 "$out" | median)
awk -v f="$f" -v o="$o" -v n="$n" \
  'BEGIN {printf "median wall: find %.2f old %.2f new %.2f; old/find %.2f new/find %.2f new/old %.3f\n", f, o, n, o/f, n/f, n/o}'
