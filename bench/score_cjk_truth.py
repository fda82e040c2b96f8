#!/usr/bin/env python3
"""Runs the queries of a gen_cjk_truth.py set against indexes built by one or
more command-line binaries and prints recall and precision per query class.

Usage: score_cjk_truth.py DIR LABEL=CLI:DB [LABEL=CLI:DB ...]

Each query runs with every binary in turn (alternated). Recall and precision
are pooled over a class's queries: found-and-true / true and
found-and-true / found. Rows marked related by the search (the top-up of
the normal mode) are not counted as found; they are shown apart. A
query the binary refuses (non-zero exit) finds nothing and is counted under
"refused". Per-query misses and false hits go to DIR/LABEL-misses.tsv.
"""
import json
import os
import subprocess
import sys
import time
import unicodedata


def run_query(cli, db, mode, query, root):
    cmd = [cli, "search", "--db", db, "--mode", mode, "--format", "json",
           "--limit", "100000", "--", query]
    p = subprocess.run(cmd, capture_output=True)
    found, related = set(), set()
    if p.returncode != 0:
        return None, related, p.stderr.decode("utf-8", "replace").strip()
    for line in p.stdout.decode("utf-8", "replace").splitlines():
        if not line.strip():
            continue
        h = json.loads(line)
        if h.get("semantic"):
            related.add(os.path.relpath(h["path"], root))
            continue
        found.add(os.path.relpath(h["path"], root))
    return found, related, ""


def visible(s):
    """The query with invisible and combining characters spelled out."""
    return "".join(c if c.isprintable() and not unicodedata.combining(c) and c != "\u3000"
                   else "\\u%04x" % ord(c) for c in s)


def file_kind(manifest, rel):
    kind, enc = manifest[rel]
    if enc in ("docx", "odt", "pdf"):
        return enc
    return "txt-gbk" if enc == "gbk" else "txt-utf8"


def main():
    if len(sys.argv) < 3:
        sys.exit(__doc__)
    root = os.path.abspath(sys.argv[1])
    bins = []
    for arg in sys.argv[2:]:
        label, rest = arg.split("=", 1)
        cli, db = rest.rsplit(":", 1)
        bins.append((label, cli, db))
    with open(os.path.join(root, "queries.json"), encoding="utf-8") as f:
        queries = json.load(f)
    manifest = {}
    with open(os.path.join(root, "manifest.tsv"), encoding="utf-8") as f:
        for line in f:
            rel, kind, enc = line.rstrip("\n").split("\t")
            manifest[rel] = (kind, enc)

    classes = []
    for q in queries:
        if q["class"] not in classes:
            classes.append(q["class"])
    # stats[label][class] =
    #   [true, found, right, refused, related, related and true, all right, n]
    stats = {b[0]: {c: [0] * 8 for c in classes + ["all"]} for b in bins}
    kinds = sorted({file_kind(manifest, r) for r in manifest})
    by_kind = {b[0]: {k: [0, 0] for k in kinds} for b in bins}
    secs = {b[0]: 0.0 for b in bins}
    misses = {b[0]: [] for b in bins}

    for q in queries:
        truth = set(q["truth"])
        for label, cli, db in bins:
            t0 = time.monotonic()
            found, related, err = run_query(cli, db, q["mode"], q["query"], root)
            secs[label] += time.monotonic() - t0
            refused = found is None
            found = found or set()
            right = found & truth
            for c in (q["class"], "all"):
                s = stats[label][c]
                s[0] += len(truth)
                s[1] += len(found)
                s[2] += len(right)
                s[3] += refused
                s[4] += len(related)
                s[5] += len(related & truth)
                s[6] += found == truth
                s[7] += 1
            for rel in truth:
                by_kind[label][file_kind(manifest, rel)][0] += 1
                by_kind[label][file_kind(manifest, rel)][1] += rel in right
            if found != truth:
                misses[label].append("%s\t%s\t%s\tmissed %d\tfalse %d\t%s\t%s" % (
                    q["class"], q["mode"], visible(q["query"]),
                    len(truth - found), len(found - truth),
                    " ".join(sorted(truth - found)[:5]), err))

    def ratio(a, b):
        return "%.3f" % (a / b) if b else "  -  "

    labels = [b[0] for b in bins]
    head = "%-18s %4s %5s" % ("class", "q", "true")
    for l in labels:
        head += " | %-3s recall  prec  right refused related" % l
    print(head)
    for c in classes + ["all"]:
        row = "%-18s %4d %5d" % (c, stats[labels[0]][c][7], stats[labels[0]][c][0])
        for l in labels:
            t, f, r, ref, rel, relt, perf, n = stats[l][c]
            row += " |     %6s %6s %3d/%-3d %4d %3d/%-3d" % (ratio(r, t), ratio(r, f), perf, n,
                                                         ref, relt, rel)
        print(row)
    print("(q queries; true: files that hold them; right: queries answered with exactly the "
          "true files; refused: queries the binary rejected; related: rows added as related "
          "that are true / all of them, counted in neither recall nor precision)")
    print()
    print("recall by kind of file (over every query's true files)")
    for k in kinds:
        print("  %-9s" % k + "".join("  %s %s (%d)" % (l, ratio(by_kind[l][k][1], by_kind[l][k][0]),
                                                   by_kind[l][k][0]) for l in labels))
    for l in labels:
        print("search_s_%s %.2f (%d queries)" % (l, secs[l], len(queries)))
        with open(os.path.join(root, l + "-misses.tsv"), "w", encoding="utf-8") as f:
            f.write("\n".join(misses[l]) + "\n")


if __name__ == "__main__":
    main()
