#!/usr/bin/env bash
# Incremental rescans end to end: a later scan keeps the verdicts of unchanged
# files and leaves the same data.db rows, summary and result.csv as a full
# scan; a file whose content changed while its modification time was put back
# is read again; copies of a file get the same rows as the file; -full, deep
# scanning and another configuration read every file again.
set -uo pipefail
QZ=${QZ_BIN:?QZ_BIN must name the built qz}
W=$(mktemp -d)
trap 'rm -rf "$W"' EXIT
. "$(dirname "$0")/lib.sh"  # check
# The executable keeps data.db, the state file and qz.yml in its own folder: use a private copy.
mkdir -p "$W/bin" "$W/work"
cp "$QZ" "$W/bin/qz"
DB=$W/bin/data.db
STATE=$W/bin/scan_state.db
export QZ_GEOIP_URL= QZ_API_ENDPOINT= QZ_VERSION_URL= QZ_UPDATE_URL= QZ_LANG=en
unset QZB_DECODER_PHP QZ_PHPDEEP_BATCH
cd "$W/work"

# 36 files: a black one and a suspicious one, each with a copy elsewhere, and clean ones (one of
# them an archive, which is kept by the state file like any other file, not unpacked again).
mkdir -p site/a site/b
printf '<?php eval($_POST["x"]);?>\n' >site/a/shell.php
cp site/a/shell.php site/b/copy.php
printf '<?php\n$_SESSION["k"] = base64_decode($_COOKIE["c"]);\n' >site/a/susp.php
cp site/a/susp.php site/b/susp-copy.php
printf '<?php echo "hello world";\n' >site/a/ok.php
for i in $(seq 1 30); do printf '<?php echo %d;\n' "$i" >"site/b/f$i.php"; done
python3 -c 'import sys, zipfile
with zipfile.ZipFile(sys.argv[1], "w") as z:
    z.writestr("index.jsp", "<%= \"hello\" %>\n")' site/b/app.war
sleep 3  # a file changed within the last two seconds is read again by every scan

run() {  # run ARGS... : sets rc; stdout in $W/out, stderr in $W/err
  "$W/bin/qz" "$@" >"$W/out" 2>"$W/err"
  rc=$?
}
# Every stored row (ids included), the summary without its times, and result.csv.
snapshot() {
  sqlite3 -readonly "$DB" "SELECT * FROM tbl_b; SELECT * FROM tbl_s;
    SELECT bcount, wcount, scount, cloudvalid, jwcount, jbcount, mcount, fcount, size, rulever, appver FROM tbl_summary"
  cat "$W/bin/result.csv"
  sed -n '/+----/,$p' "$W/out"  # the summary table and what follows it
}
kept() { grep -q "$1 files unchanged since the last scan kept their verdicts" "$W/err"; }
none_kept() { ! grep -q "unchanged since the last scan" "$W/err"; }
row() { sqlite3 -readonly "$DB" "SELECT stype, jtype, ctype, suggest_op, lang, size, md5hash, description,
  malicious_data FROM $1 WHERE filepath = '$2'"; }

run scan -full site
snapshot >"$W/full"
check "full scan: status 0" test "$rc" = 0
check "full scan: reads every file" none_kept
check "full scan: found the shell, its copy and the suspicious pair" \
  test "$(sqlite3 -readonly "$DB" 'SELECT bcount, scount FROM tbl_summary')" = "2|2"
check "state file: beside data.db, owner only" test "$(stat -c %a "$STATE")" = 600
check "copies: same black row as the original, path apart" \
  bash -c '[ -n "$1" ] && [ "$1" = "$2" ]' _ "$(row tbl_b site/a/shell.php)" "$(row tbl_b site/b/copy.php)"
check "copies: same suspicious row as the original, path apart" \
  bash -c '[ -n "$1" ] && [ "$1" = "$2" ]' _ "$(row tbl_s site/a/susp.php)" "$(row tbl_s site/b/susp-copy.php)"

run scan site
snapshot >"$W/incr"
check "rescan: status 0" test "$rc" = 0
check "rescan: every file kept its verdict" kept 36
check "rescan: same rows, summary, table and result.csv as the full scan" cmp "$W/full" "$W/incr"

# The content changes to a shell of the same size and the modification time is
# put back: the change time moved, so the file is read again.
touch -r site/a/ok.php "$W/ref"
printf '<?php eval($_POST["q"]);?>\n' >site/a/ok.php
touch -r "$W/ref" site/a/ok.php
check "changed file: same size and modification time" \
  test "$(stat -c '%s %y' site/a/ok.php)" = "27 $(stat -c %y "$W/ref")"
run scan site
check "changed file: read again" kept 35
check "changed file: found" test "$(sqlite3 -readonly "$DB" "SELECT count(*) FROM tbl_b WHERE filepath = 'site/a/ok.php'")" = 1
sleep 3
run scan site
snapshot >"$W/incr2"
run scan -full site
snapshot >"$W/full2"
check "after the change: the rescan equals a full scan" cmp "$W/full2" "$W/incr2"

# What the verdicts depend on changes: every file is read again.
run deepscan site
check "deepscan after scan: reads every file" none_kept
run deepscan site
check "deepscan again: keeps the verdicts" kept 36
run scan site
check "scan after deepscan: reads every file" none_kept
printf 'exclude:\n- .css\ninclude: []\n' >"$W/bin/qz.yml"
run scan site
check "another configuration: reads every file" none_kept
check "another configuration: same results" cmp "$W/full2" <(snapshot)

# A gone file leaves the state; a damaged state file is replaced.
rm site/b/f1.php
run scan site
check "gone file: the others are kept" kept 35
check "gone file: left the state" test "$(sqlite3 -readonly "$STATE" "SELECT count(*) FROM files WHERE path = 'site/b/f1.php'")" = 0
printf 'not a database, just text long enough to be mistaken for one at a glance........' >"$STATE"
run scan site
check "damaged state: scan still succeeds" test "$rc" = 0
check "damaged state: same results" test "$(sqlite3 -readonly "$DB" 'SELECT bcount, scount, fcount FROM tbl_summary')" = "3|2|35"
exit $fail
