#!/usr/bin/env bash
# Search latency while pages are recognised, against idle, alternated:
# each round runs bench_tool latency on DB once with nothing else running
# and once while fsearch-cli recognises the scans of make-scans.sh into an
# index of its own (its children at the lowest priority, as the window's).
#   bench/ocr/run-latency-during.sh BENCH_TOOL FSEARCH_CLI DB SCANS_DIR [ROUNDS]
set -euo pipefail
tool=$1 cli=$2 db=$3 scans=$4 rounds=${5:-3}
work=$(mktemp -d)
trap 'kill "$busy" 2>/dev/null || true; rm -rf "$work"' EXIT
busy=
for r in $(seq "$rounds"); do
  echo "round $r idle"
  "$tool" latency "$db" 2>&1 | grep _median_ms
  ( while :; do rm -f "$work"/ocr.db*; "$cli" index --db "$work/ocr.db" "$scans" >/dev/null 2>&1; done ) &
  busy=$!
  sleep 5  # the first page is being recognised
  echo "round $r recognising"
  "$tool" latency "$db" 2>&1 | grep _median_ms
  kill "$busy"; wait "$busy" 2>/dev/null || true
  pkill -f "$work/ocr.db" 2>/dev/null || true
done
