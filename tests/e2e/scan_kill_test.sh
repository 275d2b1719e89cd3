#!/usr/bin/env bash
# A scan killed with SIGKILL half-way through a large tree leaves a data.db
# that opens read-only (shared cache, as the reports open it) without error
# and holds every verdict stored before the kill, in order, without gaps.
set -uo pipefail
QZ=${QZ_BIN:?QZ_BIN must name the built qz}
W=$(mktemp -d)
PID=
trap '[ -n "$PID" ] && kill -9 "$PID" 2>/dev/null; rm -rf "$W"' EXIT
. "$(dirname "$0")/lib.sh"  # check
mkdir -p "$W/bin" "$W/work"
cp "$QZ" "$W/bin/qz"
DB=$W/bin/data.db
cd "$W/work"
# Every file is a webshell, so verdicts are written the whole time.
python3 - tree <<'PY'
import os, sys
root = sys.argv[1]
for d in range(30):
    os.makedirs(f"{root}/d{d:02}")
    for i in range(1000):
        with open(f"{root}/d{d:02}/s{i:04}.php", "w") as f:
            f.write(f'<?php eval($_POST["k{d}_{i}"]);?>\n')
PY

count() { sqlite3 -readonly "$DB" "SELECT count(*) FROM tbl_b"; }  # quick to start, for polling

env QZ_LANG=en QZ_GEOIP_URL= QZ_API_ENDPOINT= "$W/bin/qz" scan tree >"$W/out" 2>"$W/err" &
PID=$!
seen=0
for _ in $(seq 600); do
  # (-e, not -s: with the write-ahead log the main file may still be empty)
  [ -e "$DB" ] && seen=$(count 2>/dev/null || echo 0)
  [ "${seen:-0}" -ge 2000 ] && break
  sleep 0.05
done
# Stopped, the scan writes nothing more: every row counted now was stored before the kill.
kill -STOP "$PID"
before=$(count 2>/dev/null || echo 0)
kill -9 "$PID"
wait "$PID" 2>/dev/null
PID=
check "killed half-way (saw $before rows before the kill)" test "$before" -ge 2000 -a "$before" -lt 30000

python3 - "$DB" "$before" >"$W/verify" 2>&1 <<'PY'
import sqlite3, sys
db, before = sys.argv[1], int(sys.argv[2])
c = sqlite3.connect(f"file:{db}?cache=shared&mode=ro", uri=True)
rows = c.execute("SELECT id, filepath FROM tbl_b ORDER BY id").fetchall()
want = [f"tree/d{d:02}/s{i:04}.php" for d in range(30) for i in range(1000)]
assert len(rows) >= before, f"{len(rows)} rows, {before} seen before the kill"
assert [r[0] for r in rows] == list(range(1, len(rows) + 1)), "ids have gaps"
assert [r[1] for r in rows] == want[: len(rows)], "rows are not the first files of the walk"
assert c.execute("PRAGMA integrity_check").fetchone()[0] == "ok"
assert c.execute("SELECT count(*) FROM tbl_summary").fetchone()[0] == 0
print("verified", len(rows))
PY
check "read-only open after the kill; every stored verdict kept ($(tail -1 "$W/verify"))" grep -q '^verified' "$W/verify"

# The next scan starts from a fresh database despite the leftovers of the killed one.
mkdir -p small && cp tree/d00/s0000.php small/
env QZ_LANG=en QZ_GEOIP_URL= QZ_API_ENDPOINT= "$W/bin/qz" scan small >"$W/out2" 2>"$W/err2"
check "next scan: status 0" test $? = 0
check "next scan: only its own verdict" test "$(count)" = 1
exit $fail
