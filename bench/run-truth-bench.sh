#!/usr/bin/env bash
# Chinese matching against ground truth: recall and precision per query
# class for an old and a new command-line binary, with each one's index time
# and size. The set comes from bench/gen_cjk_truth.py (made in DIR when
# DIR/queries.json is missing; with .docx/.odt/.pdf copies when soffice is
# installed, unless OFFICE=0).
#
# Usage: bench/run-truth-bench.sh OLD_CLI NEW_CLI [DIR]
# REPS (default 5) index runs per binary, alternated old, new, old, ...;
# the times printed are the median and the range. Both indexes of the last
# run answer the queries (bench/score_cjk_truth.py), alternated per query.
set -euo pipefail
cd "$(dirname "$0")/.."
[ $# -ge 2 ] || { sed -n '2,12p' "$0"; exit 2; }
old=$(realpath "$1")
new=$(realpath "$2")
dir=${3:-/tmp/fsearch-cjk-truth}
reps=${REPS:-5}

mkdir -p "$dir"
dir=$(realpath "$dir")
if [ ! -f "$dir/queries.json" ]; then
  office=()
  if [ "${OFFICE:-1}" != 0 ] && command -v soffice >/dev/null; then office=(--office); fi
  python3 bench/gen_cjk_truth.py "${office[@]}" "$dir"
fi
echo "files $(wc -l <"$dir/manifest.tsv"), queries $(python3 -c 'import json,sys; print(len(json.load(open(sys.argv[1]))))' "$dir/queries.json")"

declare -A times
for ((i = 1; i <= reps; i++)); do
  for label in old new; do
    cli=$old
    [ "$label" = new ] && cli=$new
    db="$dir/$label.db"
    rm -f "$db" "$db"-wal "$db"-shm "$db".lock
    sync
    /usr/bin/time -f "%e" -o "$dir/time.out" \
      "$cli" index --db "$db" --full-speed "$dir/files" >"$dir/index-$label.out" 2>&1
    times[$label]+="$(tail -n1 "$dir/time.out") "
  done
done

median() { printf '%s\n' "$@" | sort -g | awk '{a[NR]=$1} END {print a[int((NR+1)/2)]}'; }
for label in old new; do
  db="$dir/$label.db"
  # shellcheck disable=SC2086
  set -- ${times[$label]}
  sorted=$(printf '%s\n' "$@" | sort -g | tr '\n' ' ')
  bytes=$(find "$dir" -maxdepth 1 \( -name "$label.db" -o -name "$label.db-wal" \) -printf '%s\n' |
    awk '{s += $1} END {print s + 0}')
  echo "index_$label: median $(median "$@") s (runs, sorted: $sorted) db $((bytes / 1024)) KiB; $(tail -n1 "$dir/index-$label.out")"
done
med_old=$(median ${times[old]})
med_new=$(median ${times[new]})
echo "index_time_new_vs_old $(awk -v a="$med_new" -v b="$med_old" 'BEGIN{printf "%.2f", (b>0)?a/b:0}')"
echo
python3 bench/score_cjk_truth.py "$dir" "old=$old:$dir/old.db" "new=$new:$dir/new.db"
