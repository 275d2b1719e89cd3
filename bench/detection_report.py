#!/usr/bin/env python3
"""Detection figures for a folder of webshells and a folder of benign code.

Verdicts come from one of two sources:
  qz      -- a scan's result database (tables tbl_b / tbl_s) and/or its result.csv
  yara    -- the output of `yara -m` with compiled rules; as in the scanner, the first black
             rule (handle 1) reported for a file decides its verdict, else the first rule

and the report lists detected/total by file extension for the webshell folder, and the false
positives by verdict type for the benign folder.

Usage:
  detection_report.py qz   --db data.db [--csv result.csv] --root DIR --kind shells|benign [--misses]
  detection_report.py yara --yara-out FILE [--fuzzy FILE] --root DIR --kind shells|benign [--misses]

--fuzzy names the output of `ssdeep_table.py match` (path, rule): a fuzzy-hash match makes the
file black, as in the scanner.
"""
import argparse
import csv
import os
import re
import sqlite3
import sys
from collections import Counter, defaultdict

# Extensions of server-side scripts: the files a webshell scanner must judge.
SCRIPT_EXTS = {
    "php", "php3", "php4", "php5", "php7", "phtml", "pht", "phps",
    "asp", "asa", "cer", "cdx", "aspx", "ashx", "asmx", "ascx", "cshtml", "vbhtml",
    "jsp", "jspx", "jspf", "jhtml",
    "pl", "cgi", "pm",
    "cfm", "cfml", "cfc",
}

BLACK, SUSP = "black", "suspicious"


def ext_label(path):
    """Extension of a file for the table; a script saved with .txt appended ("x.php.txt")
    is reported as "php.txt" and counts as a script."""
    name = os.path.basename(path).lower()
    parts = name.split(".")
    if len(parts) < 2:
        return ""
    ext = parts[-1]
    if ext == "txt" and len(parts) >= 3 and parts[-2] in SCRIPT_EXTS:
        return parts[-2] + ".txt"
    return ext


def is_script(label):
    return label.split(".")[0] in SCRIPT_EXTS


def walk_files(root):
    out = []
    for d, dirs, files in os.walk(root):
        dirs[:] = [x for x in dirs if x != ".git"]
        for f in files:
            p = os.path.join(d, f)
            if os.path.islink(p) or not os.path.isfile(p):
                continue
            out.append(os.path.abspath(p))
    return out


def verdicts_from_qz(db, csv_path):
    """path -> (type, description) from the result database, falling back to result.csv.
    In result.csv a suspicious verdict is recognised by its description prefix."""
    res = {}
    if db and os.path.exists(db):
        con = sqlite3.connect(db)
        for table, kind in (("tbl_b", BLACK), ("tbl_s", SUSP)):
            for path, desc in con.execute(f"SELECT filepath, description FROM {table}"):
                res.setdefault(os.path.abspath(path), (kind, desc or ""))
        con.close()
    if csv_path and os.path.exists(csv_path):
        with open(csv_path, encoding="utf-8-sig", newline="") as fh:
            rows = list(csv.reader(fh))
        for row in rows[1:]:
            if len(row) < 3:
                continue
            kind = SUSP if row[1].startswith("疑似") else BLACK
            res.setdefault(os.path.abspath(row[2]), (kind, row[1]))
    return res


LINE_RE = re.compile(r"^(\S+) \[(.*)\] (/.*)$")


def verdicts_from_yara(yara_out):
    """path -> (type, rule, any_black). yara -m prints one line per matching rule, in rule order
    for each file: 'rule [meta] path'."""
    first = {}
    anyblack = set()
    with open(yara_out, encoding="utf-8", errors="replace") as fh:
        for line in fh:
            line = line.rstrip("\n")
            m = LINE_RE.match(line)
            if not m:
                continue
            rule, meta, path = m.groups()
            h = re.search(r"(?:^|,)handle\s*=\s*(-?\d+)", meta)
            handle = int(h.group(1)) if h else 0
            if handle > 0:
                anyblack.add(path)
            # The first black rule decides; without one, the first rule reported.
            if path in first and (first[path][0] == BLACK or handle != 1):
                continue
            if handle == 1:
                first[path] = (BLACK, rule)
            elif handle == 0:
                first[path] = (SUSP, rule)
            else:
                first[path] = ("info", rule)
    return first, anyblack


def report(kind, root, verdicts, anyblack, show_misses):
    files = walk_files(root)
    if kind == "shells":
        total, hit = Counter(), Counter()
        misses = []
        for p in files:
            lab = ext_label(p)
            v = verdicts.get(p)
            total[lab] += 1
            if v and v[0] in (BLACK, SUSP):
                hit[lab] += 1
            elif is_script(lab):
                misses.append(p)
        st = sum(total[k] for k in total if is_script(k))
        sh = sum(hit[k] for k in total if is_script(k))
        print(f"{'extension':<12} {'detected':>9} {'total':>7} {'rate':>7}")
        for lab in sorted([k for k in total if is_script(k)], key=lambda k: (-total[k], k)):
            print(f"{lab:<12} {hit[lab]:>9} {total[lab]:>7} {100.0 * hit[lab] / total[lab]:>6.1f}%")
        print(f"{'SCRIPTS':<12} {sh:>9} {st:>7} {100.0 * sh / max(st, 1):>6.1f}%")
        other = {k: v for k, v in hit.items() if not is_script(k)}
        if other:
            print("also flagged (not scripts): " + ", ".join(f"{k or '(none)'}={v}" for k, v in sorted(other.items())))
        if show_misses:
            for p in sorted(misses):
                print("MISS " + p)
    else:
        n = len(files)
        by = defaultdict(list)
        for p in files:
            v = verdicts.get(p)
            if v and v[0] in (BLACK, SUSP):
                by[v[0]].append((p, v[1]))
        extra_black = sorted(p for p in anyblack if p.startswith(os.path.abspath(root)) and
                             (verdicts.get(p, ("",))[0] != BLACK))
        print(f"benign files: {n}")
        print(f"false positives black: {len(by[BLACK])}")
        print(f"false positives suspicious: {len(by[SUSP])} ({10000.0 * len(by[SUSP]) / max(n, 1):.2f} per 10,000)")
        if extra_black:
            print(f"files where a black rule matched after an earlier rule: {len(extra_black)}")
        for kind2 in (BLACK, SUSP):
            for p, why in sorted(by[kind2]):
                print(f"FP {kind2} {why} {p}")
        for p in extra_black:
            print(f"FP black-later {p}")


def main():
    ap = argparse.ArgumentParser()
    ap.add_argument("source", choices=["qz", "yara"])
    ap.add_argument("--db")
    ap.add_argument("--csv")
    ap.add_argument("--yara-out")
    ap.add_argument("--fuzzy")
    ap.add_argument("--root", required=True)
    ap.add_argument("--kind", choices=["shells", "benign"], required=True)
    ap.add_argument("--misses", action="store_true")
    a = ap.parse_args()
    root = os.path.abspath(a.root)
    if a.source == "qz":
        v = verdicts_from_qz(a.db, a.csv)
        report(a.kind, root, v, set(), a.misses)
    else:
        v, anyblack = verdicts_from_yara(a.yara_out)
        if a.fuzzy:
            with open(a.fuzzy, encoding="utf-8") as fh:
                for line in fh:
                    path, _, rule = line.rstrip("\n").partition("\t")
                    if rule:
                        v[path] = (BLACK, rule)
        report(a.kind, root, v, anyblack, a.misses)


if __name__ == "__main__":
    sys.exit(main())
