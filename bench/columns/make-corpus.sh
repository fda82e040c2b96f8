#!/usr/bin/env bash
# Builds the column corpus for pdf_columns: Writer documents from
# make_corpus.py, exported to PDF by LibreOffice headless.
#   bench/columns/make-corpus.sh OUTDIR
set -euo pipefail
out=${1:?usage: make-corpus.sh OUTDIR}
if ! command -v soffice >/dev/null; then
  apt-get install -y --no-install-recommends libreoffice-writer-nogui fonts-liberation fonts-wqy-microhei
fi
python3 "$(dirname "$0")/make_corpus.py" "$out"
soffice --headless --convert-to pdf --outdir "$out" "$out"/*.fodt >/dev/null
rm -f "$out"/*.fodt
