#!/usr/bin/env bash
# Long queries in every mode and scope, through two command-line binaries
# alternated (case by case: old, then new).
# Usage: bench/run-long-query-bench.sh OLD_CLI NEW_CLI DB [WORKDIR]
# DB is an index of the generated corpus (run-index-bench.sh makes one).
# Env: LENGTHS (characters, default "1000 2000 5000 10000"), MODES (default
# every mode), SCOPES (default "all name content"), LANGS (default "zh en"),
# LIMIT_S (a run is stopped after this many seconds, default 60), LIMIT_MB
# (address-space cap of a run, default 6000: an unbounded one could take
# the machine down).
# Prints one line per case and binary: seconds, peak resident MB, exit
# status, number of result lines; then the new binary's time and memory
# over the old one's.
set -euo pipefail
cd "$(dirname "$0")/.."
old=$1 new=$2 db=$3
work=${4:-/tmp/fsearch-long-query-bench}
lengths=${LENGTHS:-1000 2000 5000 10000}
modes=${MODES:-normal exact regex fts semantic}
scopes=${SCOPES:-all name content}
langs=${LANGS:-zh en}
limit_s=${LIMIT_S:-60}
limit_mb=${LIMIT_MB:-6000}
mkdir -p "$work/q"
# shellcheck disable=SC2086
python3 bench/long_queries.py "$db" "$work/q" $lengths

run() {  # CLI QUERYFILE MODE SCOPE -> "secs peak_mb exit lines"
  local rc=0
  ( ulimit -v $((limit_mb * 1024))
    exec /usr/bin/time -f "%e %M" -o "$work/time.out" \
      timeout -s KILL "$limit_s" "$1" search --db "$db" --mode "$3" --scope "$4" \
      --format tsv -- "$(cat "$2")" >"$work/out" 2>"$work/err" ) || rc=$?
  local secs kb
  read -r secs kb < <(grep -E '^[0-9.]+ [0-9]+$' "$work/time.out" | tail -1)
  [ "$rc" = 137 ] && secs=">$limit_s"
  echo "$secs $((kb / 1024)) $rc $(wc -l <"$work/out")"
}

printf '%-9s %-8s %-3s %6s | %8s %7s %4s %5s | %8s %7s %4s %5s\n' \
  mode scope q chars old_s old_mb rc hits new_s new_mb rc hits
for mode in $modes; do
  for scope in $scopes; do
    for lang in $langs; do
      for n in $lengths; do
        q="$work/q/$lang-$n.txt"
        read -r os om orc oh < <(run "$old" "$q" "$mode" "$scope")
        read -r ns nm nrc nh < <(run "$new" "$q" "$mode" "$scope")
        printf '%-9s %-8s %-3s %6s | %8s %7s %4s %5s | %8s %7s %4s %5s' \
          "$mode" "$scope" "$lang" "$n" "$os" "$om" "$orc" "$oh" "$ns" "$nm" "$nrc" "$nh"
        awk -v os="$os" -v ns="$ns" -v om="$om" -v nm="$nm" 'BEGIN {
          if (os ~ /^>/) os = substr(os, 2)
          printf "   time %.3f  mem %.2f\n", (os > 0 ? ns / os : 0), (om > 0 ? nm / om : 0) }'
        if [ "$nrc" != 0 ]; then sed 's/^/    new: /' "$work/err" | head -2; fi
      done
    done
  done
done
