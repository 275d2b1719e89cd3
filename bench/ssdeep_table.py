#!/usr/bin/python3
"""Builds the fuzzy-hash table (data/ssdeep.csv) from a folder of known webshells, and scores
folders against a table.

  ssdeep_table.py build --shells DIR [--shells DIR ...] --benign DIR [--threshold 90]
                        [--exclude SUBSTRING ...] --out FILE
  ssdeep_table.py match --table FILE --root DIR [--threshold 90]

build: every server-script file of 4096 bytes or more under the shell folders is hashed (its first
2 MiB, as the scanner hashes a file); identical hashes are kept once; a row is dropped when it
scores at or above the threshold against any file of 4096 bytes or more under the benign folders.
Files whose path contains an --exclude text (case-insensitive) are left out: legitimate tools that
the collections carry, such as copies of the adminer database manager, must not become rules.
Rows are written "id,hash,language,category" with ids from 1, in path order.

match: prints "path<TAB>rule_ssdeep_<id>" for every file under root that a row of the table
matches, the last matching row winning as in the scanner.

Hashes come from the ssdeep command (the same context-triggered piecewise hash the scanner uses);
the score is the scanner's: equal block sizes compare both parts, block sizes a factor of two
apart compare the matching parts, and a part score is 100 - (d*64/(la+lb))*100/64 in whole
numbers, d being the edit distance with substitution costing 2.
"""
import argparse
import os
import subprocess
import sys
import tempfile
from collections import defaultdict

import Levenshtein

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
from detection_report import ext_label, is_script  # noqa: E402

MIN_INPUT = 4096
MAX_INPUT = 2097152

LANG_OF = {
    "php": "php", "php3": "php", "php4": "php", "php5": "php", "php7": "php", "phtml": "php",
    "pht": "php", "phps": "php",
    "asp": "asp", "asa": "asp", "cer": "asp", "cdx": "asp",
    "aspx": "aspx", "ashx": "aspx", "asmx": "aspx", "ascx": "aspx", "cshtml": "aspx", "vbhtml": "aspx",
    "jsp": "jsp", "jspf": "jsp", "jhtml": "jsp", "jspx": "jspx",
    "pl": "pl", "cgi": "pl", "pm": "pl",
    "cfm": "cfm", "cfml": "cfm", "cfc": "cfm",
}


def part_score(x, y):
    if not x or not y:
        return 0
    lensum = len(x) + len(y)
    # Levenshtein.ratio is (lensum - d) / lensum with substitutions costing 2.
    d = round(lensum - Levenshtein.ratio(x, y) * lensum)
    return 100 - (d * 64 // lensum) * 100 // 64


def split_hash(h):
    p = h.split(":")
    if len(p) != 3 or not p[0].isdigit():
        return None
    return int(p[0]), p[1], p[2]


def score(a, b):
    """Score of rule hash a against file hash b (parsed)."""
    ba, a1, a2 = a
    bb, b1, b2 = b
    if ba == bb:
        if a1 == b1:
            return 100
        return max(part_score(a1, b1), part_score(a2, b2))
    if ba == 2 * bb:
        return part_score(a1, b2)
    if bb == 2 * ba:
        return part_score(a2, b1)
    return 0


def list_files(roots, scripts_only):
    out = []
    for root in roots:
        for d, dirs, files in os.walk(root):
            dirs[:] = sorted(x for x in dirs if x != ".git")
            for f in sorted(files):
                p = os.path.join(d, f)
                if os.path.islink(p) or not os.path.isfile(p):
                    continue
                if os.path.getsize(p) < MIN_INPUT:
                    continue
                if scripts_only and not is_script(ext_label(p)):
                    continue
                out.append(os.path.abspath(p))
    return out


def hash_files(paths):
    """path -> hash text, hashing at most the first 2 MiB of each file."""
    res = {}
    with tempfile.TemporaryDirectory() as tmp:
        big = {}
        small = []
        for p in paths:
            if os.path.getsize(p) > MAX_INPUT:
                t = os.path.join(tmp, str(len(big)))
                with open(p, "rb") as src, open(t, "wb") as dst:
                    dst.write(src.read(MAX_INPUT))
                big[t] = p
            else:
                small.append(p)
        todo = small + list(big)
        for i in range(0, len(todo), 500):
            chunk = todo[i:i + 500]
            out = subprocess.run(["ssdeep", "-s", "-c", "-b", "--"] + chunk, capture_output=True, check=False)
            # -b prints base names; map them back in order (ssdeep keeps argument order).
            lines = out.stdout.decode("utf-8", "replace").splitlines()[1:]
            hashes = [ln.split(",", 1)[0] for ln in lines]
            if len(hashes) != len(chunk):
                # Fall back to one call per file when some file failed to hash.
                hashes = []
                for p in chunk:
                    o = subprocess.run(["ssdeep", "-s", "-c", "-b", "--", p], capture_output=True, check=False)
                    ls = o.stdout.decode("utf-8", "replace").splitlines()[1:]
                    hashes.append(ls[0].split(",", 1)[0] if ls else "")
            for p, h in zip(chunk, hashes):
                h = h.strip('"')
                if h:
                    res[big.get(p, p)] = h
    return res


def index_by_blocksize(hashes):
    idx = defaultdict(list)
    for key, h in hashes:
        s = split_hash(h)
        if s:
            idx[s[0]].append((key, s))
    return idx


def best_match(rule, idx, threshold):
    """First item of idx that the rule hash matches at the threshold, or None."""
    r = split_hash(rule)
    if not r:
        return None
    for bs in (r[0], r[0] // 2 if r[0] % 2 == 0 else None, r[0] * 2):
        if bs is None:
            continue
        for key, s in idx.get(bs, ()):
            if score(r, s) >= threshold:
                return key
    return None


def build(a):
    excl = [e.lower() for e in a.exclude]
    shells = [p for p in list_files(a.shells, True) if not any(e in p.lower() for e in excl)]
    print(f"webshell scripts of {MIN_INPUT} bytes or more: {len(shells)}", file=sys.stderr)
    sh = hash_files(shells)
    benign = list_files(a.benign, False)
    print(f"benign files of {MIN_INPUT} bytes or more: {len(benign)}", file=sys.stderr)
    bh = hash_files(benign)
    bidx = index_by_blocksize(bh.items())
    rows, seen, dropped = [], set(), []
    for p in shells:
        h = sh.get(p)
        if not h or h in seen:
            continue
        seen.add(h)
        hit = best_match(h, bidx, a.threshold)
        if hit:
            dropped.append((p, hit))
            continue
        lab = ext_label(p).split(".")[0]
        lang = LANG_OF.get(lab, lab)
        rows.append((h, lang, f"{lang} webshell"))
    with open(a.out, "w", encoding="utf-8", newline="\n") as fh:
        for i, (h, lang, cat) in enumerate(rows, 1):
            fh.write(f"{i},{h},{lang},{cat}\n")
    print(f"rows written: {len(rows)}; dropped for matching benign files: {len(dropped)}", file=sys.stderr)
    for p, hit in dropped:
        print(f"dropped {p} (matches {hit})", file=sys.stderr)


def load_table(path):
    rows = []
    with open(path, encoding="utf-8") as fh:
        for ln in fh:
            f = ln.rstrip("\r\n").split(",")
            if len(f) >= 4:
                rows.append((f[0], f[1]))
    return rows


def match(a):
    rows = load_table(a.table)
    files = list_files([a.root], False)
    fh = hash_files(files)
    fidx = index_by_blocksize(fh.items())
    hits = {}
    for rid, h in rows:
        r = split_hash(h)
        if not r:
            continue
        for bs in (r[0], r[0] // 2 if r[0] % 2 == 0 else None, r[0] * 2):
            if bs is None:
                continue
            for path, s in fidx.get(bs, ()):
                if score(r, s) >= a.threshold:
                    hits[path] = rid  # later rows win
    for path in sorted(hits):
        print(f"{path}\trule_ssdeep_{hits[path]}")


def main():
    ap = argparse.ArgumentParser()
    sub = ap.add_subparsers(dest="cmd", required=True)
    b = sub.add_parser("build")
    b.add_argument("--shells", action="append", required=True)
    b.add_argument("--benign", action="append", required=True)
    b.add_argument("--threshold", type=int, default=90)
    b.add_argument("--exclude", action="append", default=[])
    b.add_argument("--out", required=True)
    m = sub.add_parser("match")
    m.add_argument("--table", required=True)
    m.add_argument("--root", required=True)
    m.add_argument("--threshold", type=int, default=90)
    a = ap.parse_args()
    return build(a) if a.cmd == "build" else match(a)


if __name__ == "__main__":
    sys.exit(main())
