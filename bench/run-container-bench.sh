#!/usr/bin/env bash
# Archives, mail and OFD: time per MB of text against .docx, then each
# hostile input extracted in a process of its own under GNU time (peak
# resident set, seconds). Targets: every hostile input within 300 MB and 10 s.
#   bench/run-container-bench.sh [WORKDIR]
set -euo pipefail
cd "$(dirname "$0")/.."
work=${1:-/tmp/fsearch-containers}
bin=build/bench/container_bench
mkdir -p "$work/speed" "$work/hostile"
"$bin" speed "$work/speed"
[ -f "$work/hostile/pages.ofd" ] || "$bin" hostile "$work/hostile"
for f in bomb.zip tiny.7z nested.eml pages.ofd; do
  /usr/bin/time -v "$bin" extract "$work/hostile/$f" 2>"$work/time.out"
  peak=$(sed -n 's/.*Maximum resident set size (kbytes): //p' "$work/time.out")
  wall=$(sed -n 's/.*Elapsed (wall clock) time (h:mm:ss or m:ss): //p' "$work/time.out")
  printf "%-12s peak %4d MB  wall %s\n" "$f" "$((peak / 1024))" "$wall"
done
