#!/usr/bin/env bash
# Makes the scanned pages of the recognition bench from text whose words
# are known: the Chinese office lines and an English letter of the test
# fixtures, set by LibreOffice, drawn at 200 and 300 dpi in grey and put
# back into PDF pages that hold only the picture; plus a photo-like copy
# of each (turned by 2 degrees, noise, slight blur) as a JPEG.
#   bench/ocr/make-scans.sh OUTDIR
# Needs libreoffice-writer, poppler-utils, img2pdf and imagemagick.
set -euo pipefail
out=${1:?usage: make-scans.sh OUTDIR}
here=$(cd "$(dirname "$0")" && pwd)
fixtures=$here/../../tests/fixtures
mkdir -p "$out/scans" "$out/truth"
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
cp "$fixtures/zh/lines.txt" "$work/zh-lines.txt"
cp "$here/en-letter.txt" "$work/en-letter.txt"
soffice --headless --convert-to pdf --outdir "$work" "$work"/*.txt >/dev/null 2>&1
for name in zh-lines en-letter; do
  cp "$work/$name.txt" "$out/truth/$name.txt"
  for dpi in 200 300; do
    pdftoppm -r "$dpi" -gray -png "$work/$name.pdf" "$work/$name-$dpi"
    # One image-only PDF of all pages, and each page as a picture.
    img2pdf --imgsize "${dpi}dpi" -o "$out/scans/$name-scan$dpi.pdf" "$work/$name-$dpi"-*.png
    n=0
    for page in "$work/$name-$dpi"-*.png; do
      n=$((n + 1))
      cp "$page" "$out/scans/$name-scan$dpi-p$n.png"
      convert "$page" -background white -rotate 2 -attenuate 0.5 +noise Gaussian -blur 0x0.6 \
        -quality 85 "$out/scans/$name-photo$dpi-p$n.jpg"
    done
  done
done
ls "$out/scans" | wc -l
