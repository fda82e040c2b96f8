#!/usr/bin/env python3
"""Share of a text's words that a search of the index finds in the text
recognised from its scans. Chinese: every sequence of four Han characters
of a line (Japanese and Korean lines left out: the engine reads Chinese
and English); English: every word of three letters or more. A sequence is
found when the recognised text holds it (spaces and line breaks removed
for Chinese), which is what a search of it in exact mode needs.

    score.py INDEX_DB TRUTH_DIR
prints one line per scanned file: kind, words found / words, share."""
import os
import re
import sqlite3
import sys

db, truth_dir = sys.argv[1], sys.argv[2]
truth = {}
for name in os.listdir(truth_dir):
    with open(os.path.join(truth_dir, name), encoding="utf-8") as f:
        truth[name[:-4]] = f.read()


def han(c):
    return "\u4e00" <= c <= "\u9fff"


def words(text):
    out = set()
    for line in text.splitlines():
        # Japanese and Korean lines are outside the engine's languages.
        if re.search(r"[\u3040-\u30ff\uac00-\ud7af]", line):
            continue
        # Runs of Han characters within the line, punctuation splitting them.
        for part in re.split(r"[^\u4e00-\u9fff]+", line):
            for i in range(len(part) - 3):
                out.add(("zh", part[i:i + 4]))
        for w in re.findall(r"[A-Za-z]{3,}", line):
            out.add(("en", w.lower()))
    return out


con = sqlite3.connect(db)
rows = con.execute("SELECT path, content FROM files").fetchall()
total = {}
for path, content in sorted(rows):
    base = os.path.basename(path)
    m = re.match(r"(zh-lines|en-letter)-(scan|photo)(\d+)(?:-p(\d+))?\.(pdf|png|jpg)$", base)
    if not m:
        continue
    name, kind, dpi, page, ext = m.groups()
    ws = words(truth[name])
    if page is not None:
        # A single page of a picture: the words of the text it shows are
        # not known page by page, so only whole documents are scored,
        # pictures by the pages they hold together.
        key = (name, kind, dpi, ext)
        total.setdefault(key, []).append(content)
        continue
    flat = re.sub(r"\s+", "", content)
    low = content.lower()
    found = sum(1 for k, w in ws if (w in flat if k == "zh" else w in low))
    print(f"{base}\t{kind}{dpi}\t{found}/{len(ws)}\t{found / max(1, len(ws)):.3f}")
for (name, kind, dpi, ext), contents in sorted(total.items()):
    ws = words(truth[name])
    joined = "\n".join(contents)
    flat = re.sub(r"\s+", "", joined)
    low = joined.lower()
    found = sum(1 for k, w in ws if (w in flat if k == "zh" else w in low))
    print(f"{name}-{kind}{dpi}.{ext} (pages)\t{kind}{dpi}\t{found}/{len(ws)}\t{found / max(1, len(ws)):.3f}")
