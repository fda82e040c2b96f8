#!/usr/bin/env bash
# Reader-bounds benchmark: each hostile input (bench/gen_hostile.py) indexed
# beside two good files, then all of them in one folder. Prints, per case
# and binary, the exit status, the peak resident set of the run (GNU time:
# the largest of the process and the children it waited for), its seconds,
# and whether the good files were still found.
#
# Usage: bench/run-hostile-bench.sh [WORKDIR] [CLI...]
# With several CLI binaries (an old and a new build, say) each case runs
# with each in turn, alternated. Default: build/src/cli/fsearch-cli.
set -euo pipefail
cd "$(dirname "$0")/.."
work=${1:-/tmp/fsearch-hostile}
shift || true
clis=("$@")
[ ${#clis[@]} -eq 0 ] && clis=(build/src/cli/fsearch-cli)
limit_s=${LIMIT_S:-600}

mkdir -p "$work"
[ -f "$work/inputs/good.txt" ] || python3 bench/gen_hostile.py "$work/inputs"

cases=()
for f in "$work"/inputs/*; do
  case "$(basename "$f")" in good.*) ;; *) cases+=("$(basename "$f")") ;; esac
done

run_case() {  # name cli folder
  local name=$1 cli=$2 folder=$3 db="$work/run.db"
  rm -f "$db" "$db"-wal "$db"-shm
  local status=0
  /usr/bin/time -f "%e %M" -o "$work/time.out" timeout "$limit_s" \
    "$cli" index --db "$db" --full-speed --max-file-mb 1024 "$folder" >"$work/cmd.out" 2>"$work/cmd.err" || status=$?
  local secs kb found
  read -r secs kb < <(tail -n1 "$work/time.out")
  found=$("$cli" search --db "$db" --format tsv goodword 2>/dev/null | grep -c "/good\." || true)
  printf "%-26s %-40s exit %-3s peak_mb %-6s s %-7s good_found %s/2\n" \
    "$name" "$cli" "$status" "$((kb / 1024))" "$secs" "$found"
}

for name in "${cases[@]}"; do
  folder="$work/one-$name"
  rm -rf "$folder" && mkdir -p "$folder"
  ln "$work/inputs/$name" "$folder/" 2>/dev/null || cp "$work/inputs/$name" "$folder/"
  cp "$work/inputs"/good.* "$folder/"
  for cli in "${clis[@]}"; do run_case "$name" "$cli" "$folder"; done
done
for cli in "${clis[@]}"; do run_case "all-together" "$cli" "$work/inputs"; done
