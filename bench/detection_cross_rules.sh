#!/usr/bin/env bash
# Cross figures by rule provenance: how the rules that one tuning collection could have taught
# do on the other collection's files that are not near-copies of it.
#
#   bench/detection_cross_rules.sh [-b BUILD_DIR] COLLECTION_A COLLECTION_B
#
# Every rule of data/yara is run (yara CLI, all matches) over both collections, as written and, for
# PHP files, over the interpreter's decoded output (the decoding tool phpengine/qz_php_corpus_check
# of BUILD_DIR, 5 s per file). A rule "learned from A" is one that matches at least one file of A
# (plain or decoded). For the direction A -> B, a file of B counts as found when a rule learned from
# A flags it: `scan` uses the plain text only (rules marked decode = 1 are left out there, as the
# scanner does), `deepscan` the plain text or the decoded output. Files of B that are near-copies of
# a file of A (the same text without white space, or a fuzzy-hash score of 50 or more) are left
# out. The fuzzy-hash table is not used (its entries come from both collections). Printed for PHP
# and for the other script files, in both directions.
#
# With CROSS_MISSES=FILE, the files missed in each direction (even with decoding) are appended to
# FILE, one "A->B group path" line each.
#
# Needs yara, yarac, ssdeep and python3-levenshtein (Debian packages).
set -euo pipefail
here=$(cd "$(dirname "$0")" && pwd)
src=${QZ_SOURCE_DIR:-$(cd "$here/.." && pwd)}
build=${QZ_BUILD_DIR:-$src/build}
if [ "${1:-}" = -b ]; then
  build=$2
  shift 2
fi
[ $# -eq 2 ] || { sed -n 2,17p "$0"; exit 2; }
a=$(cd "$1" && pwd)
b=$(cd "$2" && pwd)
work=$(mktemp -d /tmp/qz-cross.XXXXXX)
trap 'rm -rf "$work"' EXIT

yarac -d rule_version=1 "$src"/data/yara/*.yar "$work/rules.yarc"
cmake --build "$build" --target qz_php_corpus_check >/dev/null
for side in a b; do
  root=${!side}
  yara -C -r -m -p 2 "$work/rules.yarc" "$root" >"$work/plain.$side.txt" 2>/dev/null || true
  mkdir -p "$work/decoded.$side"
  "$build/phpengine/qz_php_corpus_check" -t 5 -v -o "$work/decoded.$side" "$root" >"$work/order.$side.txt" 2>/dev/null
  yara -C -r -m -p 2 "$work/rules.yarc" "$work/decoded.$side" >"$work/deep.$side.txt" 2>/dev/null || true
done
exec /usr/bin/python3 - "$here" "$work" "$a" "$b" <<'PY'
import os, re, sys
here, work, root_a, root_b = sys.argv[1:5]
sys.path.insert(0, here)
from detection_report import ext_label, is_script, walk_files, LINE_RE  # noqa: E402
from detection_cross import fingerprints, near_copies, PHP_EXTS  # noqa: E402

def matches(path):
    """path -> {rule: (handle, decode)} from `yara -m` output."""
    out = {}
    with open(path, encoding="utf-8", errors="replace") as fh:
        for line in fh:
            m = LINE_RE.match(line.rstrip("\n"))
            if not m:
                continue
            rule, meta, p = m.groups()
            h = re.search(r"(?:^|,)handle=(-?\d+)", meta)
            d = re.search(r"(?:^|,)decode=(-?\d+)", meta)
            out.setdefault(p, {})[rule] = (int(h.group(1)) if h else 0, int(d.group(1)) if d else 0)
    return out

def decoded_map(side):
    """decoded output file -> source path, from the tool's verbose order."""
    order = []
    with open(os.path.join(work, f"order.{side}.txt"), encoding="utf-8", errors="replace") as fh:
        for line in fh:
            parts = line.rstrip("\n").split("\t")
            if len(parts) == 4:
                order.append(parts[3])
    return {os.path.join(work, f"decoded.{side}", f"{i}.txt"): p for i, p in enumerate(order)}

sides = {"a": root_a, "b": root_b}
plain, deep = {}, {}
for s in sides:
    plain[s] = {p: {r: hd for r, hd in rs.items() if hd[1] != 1} for p, rs in matches(os.path.join(work, f"plain.{s}.txt")).items()}
    dm = decoded_map(s)
    deep[s] = {}
    for p, rs in matches(os.path.join(work, f"deep.{s}.txt")).items():
        if p in dm:
            deep[s].setdefault(dm[p], {}).update(rs)

def flagged(rules):
    return any(h in (0, 1) for h, _ in rules.values())

learned = {s: set() for s in sides}
for s in sides:
    for src in (plain[s], deep[s]):
        for p, rs in src.items():
            learned[s].update(r for r, (h, _) in rs.items() if h in (0, 1))

scripts = {s: [p for p in walk_files(r) if is_script(ext_label(p))] for s, r in sides.items()}
prints = {s: fingerprints(scripts[s]) for s in sides}
near = {"a": near_copies(prints["a"], prints["b"]), "b": near_copies(prints["b"], prints["a"])}

print(f"{'direction':32s} {'group':6s} {'files':>6s} {'scan':>14s} {'deepscan':>14s}")
for tune, test in (("a", "b"), ("b", "a")):
    for group in ("php", "other"):
        files = [p for p in scripts[test] if p not in near[test]
                 and ((ext_label(p).split(".")[0] in PHP_EXTS) == (group == "php"))]
        def found(deep_too):
            n = 0
            for p in files:
                rs = {r: v for r, v in plain[test].get(p, {}).items() if r in learned[tune]}
                if deep_too:
                    rs.update({r: v for r, v in deep[test].get(p, {}).items() if r in learned[tune]})
                n += flagged(rs)
            return n
        s, d = found(False), found(True)
        if os.environ.get("CROSS_MISSES"):
            # the files the learned rules miss even with decoding, one line each, for reading
            with open(os.environ["CROSS_MISSES"], "a", encoding="utf-8") as out:
                for p in files:
                    rs = {r: v for r, v in plain[test].get(p, {}).items() if r in learned[tune]}
                    rs.update({r: v for r, v in deep[test].get(p, {}).items() if r in learned[tune]})
                    if not flagged(rs):
                        out.write(f"{tune}->{test} {group} {p}\n")
        pct = lambda n: 100.0 * n / len(files) if files else 0.0
        label = f"{os.path.basename(sides[tune])} -> {os.path.basename(sides[test])}"
        print(f"{label:32s} {group:6s} {len(files):6d} {s:6d} {pct(s):6.1f}% {d:6d} {pct(d):6.1f}%")
print(f"rules learned from {os.path.basename(root_a)}: {len(learned['a'])}, from {os.path.basename(root_b)}: {len(learned['b'])}")
PY
