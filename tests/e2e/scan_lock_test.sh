#!/usr/bin/env bash
# One scan per result folder: while a scan holds the folder of data.db, a
# second scan there stops at once with a clear message and status 1, and the
# first scan's results stay its own (rows, summary and result.csv). Once the
# first has ended, the folder is free again.
set -uo pipefail
QZ=${QZ_BIN:?QZ_BIN must name the built qz}
W=$(mktemp -d)
A=
trap '[ -n "$A" ] && kill -9 "$A" 2>/dev/null; rm -rf "$W"' EXIT
. "$(dirname "$0")/lib.sh"  # check
mkdir -p "$W/bin" "$W/work"
cp "$QZ" "$W/bin/qz"
DB=$W/bin/data.db
export QZ_GEOIP_URL= QZ_API_ENDPOINT= QZ_VERSION_URL= QZ_UPDATE_URL= QZ_LANG=en
unset QZB_DECODER_PHP QZ_PHPDEEP_BATCH
cd "$W/work"
python3 - <<'PY'
import os
for d in range(4):
    os.makedirs(f"first/d{d}")
    for i in range(250):
        with open(f"first/d{d}/a{i:03}.php", "w") as f:
            f.write(f'<?php eval($_POST["a{d}_{i}"]);?>\n')
os.makedirs("second")
for i in range(3):
    with open(f"second/b{i}.php", "w") as f:
        f.write(f'<?php eval($_GET["b{i}"]);?>\n')
PY
q() { sqlite3 -readonly "$DB" "$1"; }

# The first scan, held still once it owns the folder, so the second surely
# meets it running (no race on timing).
"$W/bin/qz" scan first >"$W/out1" 2>"$W/err1" &
A=$!
for _ in $(seq 600); do
  [ "$(cat "$W/bin/.qz.lock" 2>/dev/null)" = "$A" ] && break
  sleep 0.05
done
kill -STOP "$A"
check "first scan holds the lock" test "$(cat "$W/bin/.qz.lock" 2>/dev/null)" = "$A"

"$W/bin/qz" scan second >"$W/out2" 2>"$W/err2"
rc2=$?
check "second scan: status 1" test "$rc2" = 1
check "second scan: says another scan is writing there" grep -qF "another scan (process $A) is writing its results in $W/bin" "$W/out2"
check "second scan: scanned nothing" bash -c '! grep -q "start scanning" "$1"' _ "$W/out2"
# Also with its report sent elsewhere: data.db is the shared part.
mkdir -p "$W/elsewhere"
"$W/bin/qz" scan -output "$W/elsewhere" second >"$W/out3" 2>"$W/err3"
check "second scan with -output elsewhere: status 1" test $? = 1
check "second scan left no report" test ! -e "$W/elsewhere/result.csv"

kill -CONT "$A"
wait "$A"
rc1=$?
A=
check "first scan: status 0" test "$rc1" = 0
check "first scan: all its rows and only its rows" \
  test "$(q "SELECT count(*)||'|'||sum(filepath LIKE 'first/%') FROM tbl_b")" = "1000|1000"
check "first scan: summary counts match the rows" test "$(q "SELECT bcount||'|'||fcount FROM tbl_summary")" = "1000|1000"
check "first scan: result.csv lists its 1000 files only" \
  test "$(grep -c 'first/' "$W/bin/result.csv")|$(grep -c 'second/' "$W/bin/result.csv")" = "1000|0"

"$W/bin/qz" scan second >"$W/out4" 2>"$W/err4"
check "after the first ended: the folder is free again" test $? = 0
check "after the first ended: the new results are the second tree's" \
  test "$(q "SELECT count(*)||'|'||sum(filepath LIKE 'second/%') FROM tbl_b")" = "3|3"
exit $fail
