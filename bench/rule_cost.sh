#!/usr/bin/env bash
# What each YARA rule costs on a tree of files.
#
#   bench/rule_cost.sh [--top N] [--repeat R] [--only REGEX] [--threads P] [--rules FILE]... TREE...
#
# Compiles every public rule of the rule sources alone (with the private rules its condition
# names, transitively), scans TREE with `yara -r` and that one rule, and prints the rules with the
# highest cost: the CPU seconds (user + system of the yara processes) above those of a reference
# set that walks and reads the same files and matches one literal that never occurs. Several trees are scanned one after the other and
# count as one. The first lines give the whole rule set's wall and CPU
# time over TREE, so a before/after comparison of the set and of its costly rules comes from one
# run. With --repeat R each timing is the minimum of R runs (the machine is shared; the minimum is
# the least disturbed figure). Run once beforehand over the tree to warm the page cache.
#
#   --rules FILE   rule source (repeatable); default: data/yara/*.yar of this repository
#   --only REGEX   time only the rules whose name matches (e.g. '^php_'); the whole set is timed
#                  in any case
#   --top N        rows printed (default 15)
#   --threads P    yara -p for the whole-set timing (default 2); single rules run with one thread
#   --atoms TABLE  atom quality table the rules are compiled with (default data/atom_quality.bin,
#                  as the scanner's rule packer does; "none": the compiler's own atom choice)
#
# Needs the yara and yarac command-line tools (Debian package yara).
set -euo pipefail
here=$(cd "$(dirname "$0")" && pwd)
src=${QZ_SOURCE_DIR:-$(cd "$here/.." && pwd)}
[ $# -ge 1 ] && [ "$1" != -h ] && [ "$1" != --help ] || { sed -n 2,22p "$0"; exit 0; }
command -v yara >/dev/null && command -v yarac >/dev/null || { echo "needs yara and yarac" >&2; exit 2; }
exec /usr/bin/python3 - "$src" "$@" <<'PY'
import argparse, atexit, glob, os, re, shutil, subprocess, sys, tempfile, time

src = sys.argv[1]
sys.stdout.reconfigure(line_buffering=True)
ap = argparse.ArgumentParser(prog="rule_cost.sh")
ap.add_argument("--top", type=int, default=15)
ap.add_argument("--repeat", type=int, default=1)
ap.add_argument("--only", default="")
ap.add_argument("--threads", type=int, default=2)
ap.add_argument("--rules", action="append", default=[])
ap.add_argument("--atoms", default=os.path.join(src, "data/atom_quality.bin"))
ap.add_argument("trees", nargs="+")
a = ap.parse_args(sys.argv[2:])
files = a.rules or sorted(glob.glob(os.path.join(src, "data/yara/*.yar")))
trees = [os.path.abspath(t) for t in a.trees]

# A rule runs from its "rule NAME" line (with its modifiers) to the first line that is a lone "}".
head = re.compile(r"^\s*((?:private\s+|global\s+)*)rule\s+(\w+)")
rules = {}   # name -> (source text, private?)
order = []
for path in files:
    lines = open(path, encoding="utf-8").read().split("\n")
    i = 0
    while i < len(lines):
        m = head.match(lines[i])
        if not m:
            i += 1
            continue
        j = i
        while j < len(lines) and lines[j].rstrip() != "}":
            j += 1
        rules[m.group(2)] = ("\n".join(lines[i:j + 1]) + "\n", "private" in m.group(1))
        order.append(m.group(2))
        i = j + 1
private = [n for n in order if rules[n][1]]

def needs(name, seen):
    """Private rules named in a rule's condition, transitively, in source order."""
    body = rules[name][0]
    cond = body[body.find("condition:"):] if "condition:" in body else body
    for p in private:
        if p not in seen and re.search(r"\b%s\b" % re.escape(p), cond):
            seen.add(p)
            needs(p, seen)
    return seen

work = tempfile.mkdtemp(prefix="qz-rulecost.")
atexit.register(shutil.rmtree, work, True)

def compile_set(tag, text):
    srcf = os.path.join(work, tag + ".yar")
    out = os.path.join(work, tag + ".yarc")
    open(srcf, "w", encoding="utf-8").write(text)
    atoms = [] if a.atoms == "none" else ["--atom-quality-table=" + a.atoms]
    r = subprocess.run(["yarac", "-w"] + atoms + ["-d", "rule_version=1", srcf, out], capture_output=True, text=True)
    if r.returncode != 0 or r.stderr.strip():
        sys.stderr.write(f"{tag}: {r.stderr}")
        if r.returncode != 0:
            return None
    return out

def run(compiled, threads):
    """(wall, cpu) of one yara -r run; minimum over --repeat runs."""
    best = None
    for _ in range(a.repeat):
        wall = cpu = 0.0
        for tree in trees:
            t0 = time.monotonic()
            p = subprocess.Popen(["yara", "-C", "-r", "-p", str(threads), compiled, tree],
                                 stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)
            _, _, ru = os.wait4(p.pid, 0)
            wall += time.monotonic() - t0
            cpu += ru.ru_utime + ru.ru_stime
        if best is None or cpu < best[1]:
            best = (wall, cpu)
    return best

nfiles = sum(len(f) for t in trees for _, _, f in os.walk(t))
whole = compile_set("whole", "".join(open(f, encoding="utf-8").read() + "\n" for f in files))
# The reference set has one string that never matches, so its run includes the pass of the string
# matcher over every byte, which any rule with strings pays; a rule's cost is what it adds to that.
empty = compile_set("empty", 'rule nothing { strings: $a = "qz-rule-cost-reference-7f3a9c" condition: $a }\n')
if whole is None or empty is None:
    sys.exit(1)
ww, wc = run(whole, a.threads)
ew, ec = run(empty, 1)
print(f"trees: {' '.join(trees)} ({nfiles} files)")
print(f"whole rule set ({len(order) - len(private)} rules, yara -r -p {a.threads}): wall {ww:.2f} s, cpu {wc:.2f} s")
print(f"reference set (walk, read and match one literal, -p 1): wall {ew:.2f} s, cpu {ec:.2f} s")

rows = []
for name in order:
    if rules[name][1] or (a.only and not re.search(a.only, name)):
        continue
    deps = needs(name, set())
    text = "".join(rules[p][0] for p in private if p in deps) + rules[name][0]
    c = compile_set(name, text)
    if c is None:
        continue
    _, cpu = run(c, 1)
    rows.append((cpu - ec, name))
    sys.stderr.write(f"\r{len(rows)} rules timed")
sys.stderr.write("\n")
rows.sort(reverse=True)
total = sum(max(r[0], 0) for r in rows)
print(f"\nrules timed: {len(rows)}; sum of their costs: {total:.2f} cpu s")
print(f"{'rank':>4}  {'cpu s':>7}  {'share':>6}  rule")
for i, (cost, name) in enumerate(rows[:a.top], 1):
    share = 100 * max(cost, 0) / total if total > 0 else 0
    print(f"{i:>4}  {cost:7.2f}  {share:5.1f}%  {name}")
PY
