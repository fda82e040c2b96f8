#!/bin/sh
# Validates the software-centre metadata (offline) and the desktop entry.
# Exits 77 (skipped) when a validator is not installed.
#   validate_metadata.sh METAINFO DESKTOP
set -eu
for tool in appstreamcli desktop-file-validate; do
  command -v "$tool" >/dev/null || { echo "$tool not installed; skipped"; exit 77; }
done
appstreamcli validate --no-net "$1"
desktop-file-validate "$2"
