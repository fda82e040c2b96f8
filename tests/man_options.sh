#!/bin/sh
# Compares the long options of `fsearch-cli --help` with those the manual
# page names, both ways, and prints what one has and the other lacks.
#   man_options.sh FSEARCH-CLI MANPAGE
set -eu
cli=$1
page=$2
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT

"$cli" --help | grep -o -e '--[a-z][a-z0-9-]*' | sort -u >"$work/help"
# roff writes a hyphen as \- ; comment lines are not the page.
grep -v '^\.\\"' "$page" | sed 's/\\-/-/g' | grep -o -e '--[a-z][a-z0-9-]*' | sort -u >"$work/man"

[ -s "$work/help" ] || { echo "no options found in $cli --help" >&2; exit 1; }
status=0
for o in $(comm -23 "$work/help" "$work/man"); do
  echo "in --help but not in the manual page: $o" >&2
  status=1
done
for o in $(comm -13 "$work/help" "$work/man"); do
  echo "in the manual page but not in --help: $o" >&2
  status=1
done
[ $status -eq 0 ] && echo "$(wc -l <"$work/help") options, the same in both"
exit $status
