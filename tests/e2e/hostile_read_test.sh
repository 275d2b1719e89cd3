#!/usr/bin/env bash
# Reading a hostile tree: a scanned file that a helper keeps swapping for a
# symbolic link (to a webshell outside the tree) and for a FIFO while scans
# run. Every scan must end, report nothing from outside the tree and never
# read the link's target. Then, under strace, every open of a scanned file
# (plain scan, deep scan with its workers, archives) must be the safe open:
# relative to the walked folder, O_NOFOLLOW|O_NONBLOCK, and no worker opens a
# file of the tree at all.
set -uo pipefail
QZ=${QZ_BIN:?QZ_BIN must name the built qz}
W=$(mktemp -d)
SWAPPER=
trap '[ -n "$SWAPPER" ] && kill "$SWAPPER" 2>/dev/null; wait 2>/dev/null; rm -rf "$W"' EXIT
. "$(dirname "$0")/lib.sh"  # check
if ! strace -f -qq -o /dev/null true 2>/dev/null; then
  echo "SKIP: strace (Debian package strace) is not installed or cannot trace here"
  exit 77
fi

mkdir -p "$W/bin" "$W/work/site/sub" "$W/outside"
cp "$QZ" "$W/bin/qz"
DB=$W/bin/data.db
export QZ_GEOIP_URL= QZ_API_ENDPOINT= QZ_VERSION_URL= QZ_UPDATE_URL= QZ_LANG=en
unset QZB_DECODER_PHP QZ_PHPDEEP_BATCH
cd "$W/work"
q() { sqlite3 -readonly "$DB" "$1"; }

# The link target: a file the rules flag black, outside the scanned tree.
SECRET=$W/outside/secret.php
printf '<?php eval($_POST["outside_marker"]);?>\n' >"$SECRET"
printf '<?php echo "plain page";\n' >site/sub/page.php
for i in $(seq 1 40); do printf '<?php echo %d;\n' "$i" >"site/f$i.php"; done

# ---- the race ----
# The helper swaps each of site/sub/x0.php … x29.php in turn between a
# regular file, a link to the secret and a FIFO (nobody ever writes to it),
# as fast as it can, for at most 60 seconds.
python3 - "$SECRET" <<'PY' &
import os, sys, time
secret, d = sys.argv[1], "site/sub"
end = time.time() + 60
n = 0
while time.time() < end:
    x = "%s/x%d.php" % (d, n % 30)
    tmp = "%s/.swap%d" % (d, n % 30)
    kind = (n // 30) % 3
    try:
        if kind == 0:
            with open(tmp, "w") as f:
                f.write('<?php echo "benign";\n')
        elif kind == 1:
            os.symlink(secret, tmp)
        else:
            os.mkfifo(tmp)
        os.replace(tmp, x)
    except OSError:
        pass
    n += 1
PY
SWAPPER=$!

ended=0 leaked=0 refused=0 rounds=12
for round in $(seq 1 $rounds); do
  rm -f "$DB"
  threads=$((round % 2 ? 1 : 4))
  # strace -y names the file behind each descriptor a read uses. -full: every
  # scan reads the tree again (an incremental rescan keeps the verdicts of
  # files unchanged for longer than its racy window, which on a slow or busy
  # machine would leave files unopened).
  QZ_SCAN_THREADS=$threads timeout 60 strace -f -y -qq -o "$W/trace.$round" \
    -e trace=read,pread64,mmap "$W/bin/qz" scan -full site >"$W/out" 2>"$W/err"
  rc=$?
  [ "$rc" = 0 ] && ended=$((ended + 1))
  refused=$((refused + $(grep -c "\[scan\] skipped:" "$W/err")))
  if [ -f "$DB" ] && [ "$(q "SELECT count(*) FROM tbl_b") $(q "SELECT count(*) FROM tbl_s")" != "0 0" ]; then
    leaked=$((leaked + 1))
  fi
done
kill "$SWAPPER" 2>/dev/null
wait "$SWAPPER" 2>/dev/null
SWAPPER=

echo "race: $refused opens refused (link or FIFO swapped in after the walk saw a file)"
check "race: all $rounds scans ended with status 0 ($ended did)" test "$ended" = "$rounds"
check "race: nothing reported (the target is a webshell; $leaked scans reported something)" test "$leaked" = 0
check "race: the link target was never read" bash -c '! grep -h "<$1>" "$2"/trace.*' _ "$SECRET" "$W"
check "race: the swapped files were read while they were regular files" bash -c 'grep -qh "site/sub/x[0-9]*.php" "$1"/trace.*' _ "$W"

# ---- every open of a scanned file is the safe open ----
rm -rf site && mkdir -p site/a/b
printf '<?php eval($_POST["p"]);?>\n' >site/a/shell.php
printf '<?php echo "hello";\n' >site/a/b/ok.php
printf '<%%\nResponse.Write("hi")\n%%>\n' >site/a/page.asp
printf 'plain text\n' >site/readme.txt
python3 - site/a/app.war <<'PY'
import sys, zipfile
with zipfile.ZipFile(sys.argv[1], "w") as z:
    z.writestr("WEB-INF/x.jsp", b"<% Runtime.getRuntime().exec(request.getParameter(\"c\")); %>")
PY
TREE=$(pwd)/site

# Each open(at) of a path inside the tree, from the scanner or its workers:
# directories must carry O_DIRECTORY|O_NOFOLLOW; anything else must be the
# safe open (a bare name relative to a folder descriptor, O_NOFOLLOW and
# O_NONBLOCK). Prints the offending lines.
unsafe_opens() {
  python3 - "$1" "$TREE" <<'PY'
import re, sys
trace, tree = sys.argv[1], sys.argv[2]
bad = []
for line in open(trace, errors="replace"):
    m = re.match(r'^(\d+)\s+(open|openat|openat2)\((.*)', line)
    if not m:
        continue
    args = m.group(3)
    # openat(5</tree/a>, "x.php", flags) or open("/tree/x", flags)
    names = re.findall(r'<([^>]*)>', args.split(",")[0]) if m.group(2) != "open" else []
    path = re.search(r'"([^"]*)"', args)
    path = path.group(1) if path else ""
    where = names[0] + "/" + path if names and not path.startswith("/") else path
    if not (where == tree or where.startswith(tree + "/")):
        continue
    flags = args
    if "O_DIRECTORY" in flags:
        if "O_NOFOLLOW" not in flags:
            bad.append(line.strip())
        continue
    if "O_NOFOLLOW" not in flags or "O_NONBLOCK" not in flags or "/" in path:
        bad.append(line.strip())
print("\n".join(bad))
PY
}

for mode in scan deepscan; do
  for threads in 1 4; do
    rm -f "$DB"
    QZ_SCAN_THREADS=$threads timeout 120 strace -f -y -qq -o "$W/open.trace" -e trace=open,openat,openat2 \
      "$W/bin/qz" $mode -full site >"$W/out" 2>"$W/err"
    rc=$?
    check "$mode/$threads: status 0" test "$rc" = 0
    check "$mode/$threads: the webshell is found" test "$(q "SELECT count(*) FROM tbl_b WHERE filepath = 'site/a/shell.php'")" = 1
    bad=$(unsafe_opens "$W/open.trace")
    check "$mode/$threads: every open of a scanned file is the safe open" test -z "$bad"
    [ -n "$bad" ] && echo "$bad" | head -5
    # Every file of the tree was opened (so the check above saw each of them).
    for f in a/shell.php a/b/ok.php a/page.asp a/app.war; do
      check "$mode/$threads: $f opened" grep -q "<$TREE/$(dirname "$f")>, \"$(basename "$f")\"" "$W/open.trace"
    done
    check "$mode/$threads: readme.txt opened" grep -q "<$TREE>, \"readme.txt\"" "$W/open.trace"
  done
done
# The deep-decode workers never open a file of the tree: they are handed bytes.
rm -f "$DB"
strace -f -qq -o "$W/exec.trace" -e trace=execve,openat "$W/bin/qz" deepscan site >/dev/null 2>&1
check "deepscan: the workers open nothing inside the tree" python3 - "$W/exec.trace" "$TREE" <<'PY'
import re, sys
workers, bad = set(), []
for line in open(sys.argv[1], errors="replace"):
    pid = line.split()[0]
    if "execve(" in line and '"-stdin"' in line:
        workers.add(pid)
    elif pid in workers and "openat(" in line and sys.argv[2] in line:
        bad.append(line.strip())
print("\n".join(bad))
sys.exit(1 if bad or not workers else 0)
PY
exit $fail
