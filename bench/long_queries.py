#!/usr/bin/env python3
"""Long queries for bench/run-long-query-bench.sh, as a user pastes them.

long_queries.py DB DIR LENGTH... writes DIR/zh-LENGTH.txt and DIR/en-LENGTH.txt
for each LENGTH (in characters): the Chinese text of the indexed files (Han
characters and Chinese punctuation, one file after another) and their
English words with one blank between, cut at LENGTH characters.
"""
import re
import sqlite3
import sys


def main():
    db, out, lengths = sys.argv[1], sys.argv[2], [int(n) for n in sys.argv[3:]]
    need = max(lengths)
    con = sqlite3.connect(f"file:{db}?mode=ro", uri=True)
    zh, en = [], []
    zh_len = en_len = 0
    han = re.compile(r"[\u3000-\u303f\u4e00-\u9fff\uff01-\uff5e]+")
    word = re.compile(r"[A-Za-z]+")
    for (content,) in con.execute("SELECT content FROM files ORDER BY id"):
        if zh_len < need:
            for run in han.findall(content):
                zh.append(run)
                zh_len += len(run)
        if en_len < need:
            for w in word.findall(content):
                en.append(w)
                en_len += len(w) + 1
        if zh_len >= need and en_len >= need:
            break
    zh_text, en_text = "".join(zh), " ".join(en)
    if len(zh_text) < need or len(en_text) < need:
        sys.exit("the index has too little text for %d characters" % need)
    for n in lengths:
        with open(f"{out}/zh-{n}.txt", "w", encoding="utf-8") as f:
            f.write(zh_text[:n])
        with open(f"{out}/en-{n}.txt", "w", encoding="utf-8") as f:
            f.write(en_text[:n].rstrip())


if __name__ == "__main__":
    main()
