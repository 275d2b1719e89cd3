#!/usr/bin/python3
"""Detection on two webshell collections, counting apart the files that are near-copies of a file
in the other collection, so a rule tuned on one collection can be judged on what is new in the
other.

  detection_cross.py --verdicts FILE [--misses A|B] ROOT_A ROOT_B

FILE holds one verdict per line, "<black|suspicious><TAB><rule><TAB><absolute path>", as written by
detection_scan of tests/fixtures/detection/scan_helpers.sh (a qz scan or the yara CLI), for files
under both roots. Only PHP files are counted (by extension, "x.php.txt" included). A file is a
near-copy of the other collection when its text with all white space removed has the same MD5 as a
file there, or when its fuzzy hash (the ssdeep command) scores 50 or more against one (the score of
ssdeep_table.py). --misses prints the unflagged files of that root that are not near-copies.
"""
import argparse
import hashlib
import os
import re
import subprocess
import sys

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
from detection_report import ext_label  # noqa: E402
from ssdeep_table import score, split_hash  # noqa: E402

PHP_EXTS = {"php", "php3", "php4", "php5", "php7", "phtml", "pht", "phps"}
NEAR_SCORE = 50


def php_files(root):
    out = []
    for d, dirs, files in os.walk(root):
        dirs[:] = [x for x in dirs if x != ".git"]
        for f in files:
            p = os.path.join(d, f)
            if not os.path.islink(p) and os.path.isfile(p) and ext_label(p).split(".")[0] in PHP_EXTS:
                out.append(os.path.abspath(p))
    return out


def fingerprints(paths):
    """path -> (MD5 of the text without white space, parsed fuzzy hash or None)."""
    fuzzy = {}
    for i in range(0, len(paths), 500):
        res = subprocess.run(["ssdeep", "-s", "-c"] + paths[i:i + 500], capture_output=True, text=True).stdout
        for line in res.splitlines()[1:]:
            h, p = line.split(",", 1)
            fuzzy[p.strip('"')] = split_hash(h)
    out = {}
    for p in paths:
        with open(p, "rb") as fh:
            out[p] = (hashlib.md5(re.sub(rb"\s+", b"", fh.read())).hexdigest(), fuzzy.get(p))
    return out


def near_copies(mine, theirs):
    md5s = {v[0] for v in theirs.values()}
    hashes = [v[1] for v in theirs.values() if v[1]]
    near = set()
    for p, (m, h) in mine.items():
        if m in md5s or (h and any(score(h, o) >= NEAR_SCORE for o in hashes)):
            near.add(p)
    return near


def main():
    ap = argparse.ArgumentParser()
    ap.add_argument("--verdicts", required=True)
    ap.add_argument("--misses", choices=["A", "B"])
    ap.add_argument("root_a")
    ap.add_argument("root_b")
    a = ap.parse_args()
    verdict = {}
    with open(a.verdicts, encoding="utf-8", errors="replace") as fh:
        for line in fh:
            parts = line.rstrip("\n").split("\t")
            if len(parts) == 3:
                verdict.setdefault(os.path.abspath(parts[2]), parts[0])
    roots = {"A": os.path.abspath(a.root_a), "B": os.path.abspath(a.root_b)}
    prints = {k: fingerprints(php_files(r)) for k, r in roots.items()}
    near = {"A": near_copies(prints["A"], prints["B"]), "B": near_copies(prints["B"], prints["A"])}
    print(f"{'collection':40s} {'files':>14s} {'php':>5s} {'black':>6s} {'susp':>5s} {'found':>7s}")
    for k, root in roots.items():
        everything = sorted(prints[k])
        new = [p for p in everything if p not in near[k]]
        for label, files in (("all", everything), ("not near-copies", new)):
            b = sum(1 for p in files if verdict.get(p) == "black")
            s = sum(1 for p in files if verdict.get(p) == "suspicious")
            pct = 100.0 * (b + s) / len(files) if files else 0.0
            print(f"{root[-40:]:40s} {label:>14s} {len(files):5d} {b:6d} {s:5d} {pct:6.1f}%")
    if a.misses:
        for p in sorted(prints[a.misses]):
            if p not in verdict and p not in near[a.misses]:
                print("miss:", p)


if __name__ == "__main__":
    main()
