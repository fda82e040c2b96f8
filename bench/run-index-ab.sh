#!/usr/bin/env bash
# Full index runs of two command-line binaries alternated on one tree, so
# that both meet the same machine. Usage:
#   bench/run-index-ab.sh OLD_CLI NEW_CLI CORPUS [ROUNDS] [WORKDIR]
# Prints per run: wall and processor seconds, peak resident memory, index
# size; then the sums' ratios new/old. RECOLL=1 also times
# `recollindex -z` on the same tree once, between two runs of NEW_CLI.
set -euo pipefail
old=$(realpath "$1") new=$(realpath "$2") corpus=$(realpath "$3")
rounds=${4:-3}
work=${5:-/tmp/fsearch-ab}
mkdir -p "$work"

# label binary -> "wall cpu rss_kb size"
one() {
  rm -f "$work/$1.db"*
  /usr/bin/time -f "%e %U %S %M" -o "$work/time.out" "$2" index --db "$work/$1.db" --full-speed "$corpus" \
    >"$work/$1.out" 2>"$work/$1.err"
  read -r wall user sys kb <"$work/time.out"
  local size
  size=$(stat -c %s "$work/$1.db")
  printf '%s %s %.2f %s %s\n' "$1" "$wall" "$(awk -v u="$user" -v s="$sys" 'BEGIN{print u+s}')" "$kb" "$size"
}

echo "label wall_s cpu_s peak_rss_kb index_bytes"
: >"$work/runs.txt"
for _ in $(seq "$rounds"); do
  one old "$old" | tee -a "$work/runs.txt"
  one new "$new" | tee -a "$work/runs.txt"
done
awk '{w[$1]+=$2; c[$1]+=$3; if ($4>m[$1]) m[$1]=$4; s[$1]=$5}
     END {printf "new/old wall %.3f cpu %.3f peak_rss %.3f size %.3f\n",
          w["new"]/w["old"], c["new"]/c["old"], m["new"]/m["old"], s["new"]/s["old"]}' "$work/runs.txt"

if [ -n "${RECOLL:-}" ] && command -v recollindex >/dev/null; then
  conf="$work/recoll"
  rm -rf "$conf" && mkdir -p "$conf"
  printf 'topdirs = %s\nloglevel = 1\n' "$corpus" >"$conf/recoll.conf"
  one new "$new"
  /usr/bin/time -f "%e %U %S %M" -o "$work/time.out" recollindex -c "$conf" -z >/dev/null 2>&1
  read -r wall user sys kb <"$work/time.out"
  echo "recoll $wall $(awk -v u="$user" -v s="$sys" 'BEGIN{print u+s}') $kb"
  one new "$new"
fi
