#!/usr/bin/env bash
# Ctrl-C half-way: on SIGINT (and SIGTERM) a scan stops, keeps every verdict
# found so far in data.db, writes the summary marked as interrupted and the
# CSV report of what it found, leaves no worker process and no temporary
# folder behind, and exits non-zero (128 + the signal).
set -uo pipefail
QZ=${QZ_BIN:?QZ_BIN must name the built qz}
W=$(mktemp -d)
PID=
trap '[ -n "$PID" ] && kill -9 "$PID" 2>/dev/null; rm -rf "$W"' EXIT
. "$(dirname "$0")/lib.sh"  # check
mkdir -p "$W/bin" "$W/work" "$W/tmp"
cp "$QZ" "$W/bin/qz"
DB=$W/bin/data.db
export QZ_GEOIP_URL= QZ_API_ENDPOINT= QZ_VERSION_URL= QZ_UPDATE_URL= QZ_LANG=en TMPDIR=$W/tmp
unset QZB_DECODER_PHP QZ_PHPDEEP_BATCH
cd "$W/work"
python3 - tree <<'PY'
import os, sys
root = sys.argv[1]
for d in range(30):
    os.makedirs(f"{root}/d{d:02}")
    for i in range(1000):
        with open(f"{root}/d{d:02}/s{i:04}.php", "w") as f:
            f.write(f'<?php eval($_POST["k{d}_{i}"]);?>\n')
PY
q() { sqlite3 -readonly "$DB" "$1"; }

# Processes still running our copy of qz.
leftover() {
  local p exe
  for p in /proc/[0-9]*; do
    exe=$(readlink "$p/exe" 2>/dev/null) || continue
    [ "$exe" = "$W/bin/qz" ] && echo "${p#/proc/}"
  done
  true
}


# ---- plain scan, SIGINT once a few thousand verdicts are stored ----
"$W/bin/qz" scan tree >"$W/out" 2>"$W/err" &
PID=$!
seen=0
for _ in $(seq 1200); do
  [ -e "$DB" ] && seen=$(q "SELECT count(*) FROM tbl_b" 2>/dev/null || echo 0)
  [ "${seen:-0}" -ge 2000 ] && break
  sleep 0.05
done
kill -INT "$PID"
rc=
for n in $(seq 600); do kill -0 "$PID" 2>/dev/null || break; sleep 0.1; done
if kill -0 "$PID" 2>/dev/null; then kill -9 "$PID"; wait "$PID" 2>/dev/null; rc=hung; else wait "$PID"; rc=$?; fi
PID=
check "SIGINT: status 130 (saw $seen rows before the signal)" test "$rc" = 130
check "SIGINT: the console says the scan was interrupted" grep -qi 'interrupted' "$W/out"
check "SIGINT: no success message" bash -c '! grep -q "congratulations" "$1"' _ "$W/out"
rows=$(q "SELECT count(*) FROM tbl_b")
check "SIGINT: stopped half-way ($rows of 30000 stored)" test "$rows" -ge "$seen" -a "$rows" -lt 30000
check "SIGINT: data.db intact" test "$(q "PRAGMA integrity_check")" = ok
check "SIGINT: ids without gaps" test "$(q "SELECT max(id) = count(*) FROM tbl_b")" = 1
check "SIGINT: summary marked interrupted, counting the stored rows" \
  test "$(q "SELECT interrupted||'|'||bcount FROM tbl_summary")" = "1|$rows"
check "SIGINT: result.csv lists the stored rows" test "$(grep -c 'tree/d' "$W/bin/result.csv")" = "$rows"
check "SIGINT: no qz process left" test -z "$(leftover)"
check "SIGINT: no temporary folder left" test -z "$(ls -A "$W/tmp")"

# A complete scan afterwards is not marked.
mkdir -p small && cp tree/d00/s0000.php small/
"$W/bin/qz" scan small >"$W/out2" 2>"$W/err2"
check "next scan: status 0, not marked interrupted" test "$?|$(q "SELECT interrupted FROM tbl_summary")" = "0|0"

# ---- deep scan of slow files, SIGTERM while the workers are busy ----
mkdir -p slow
# (The eval after the loop makes the deep scan run each file: files with no
# dynamic construct skip the interpreter.)
for i in $(seq 40); do printf '<?php $i = 0; while (true) { $i++; } eval("$i;"); // %d\n' "$i" >"slow/spin$i.php"; done
QZ_PHPDEEP_BATCH=2 "$W/bin/qz" deepscan slow >"$W/out3" 2>"$W/err3" &
PID=$!
# Wait (up to 30 s) for a worker: the scan's children, read from /proc in one
# step (leftover, which reads every process, is too slow on a busy machine to
# poll with).
workers=0
for _ in $(seq 300); do
  workers=$(cat /proc/"$PID"/task/*/children 2>/dev/null | wc -w)
  [ "$workers" -ge 1 ] && break
  sleep 0.1
done
if grep -q "PHP engine failed to initialize" "$W/err3"; then
  echo "skip deep part: this qz has no embedded interpreter"
else
  sleep 1
  kill -TERM "$PID"
  for n in $(seq 600); do kill -0 "$PID" 2>/dev/null || break; sleep 0.1; done
  if kill -0 "$PID" 2>/dev/null; then kill -9 "$PID"; wait "$PID" 2>/dev/null; rc=hung; else wait "$PID"; rc=$?; fi
  PID=
  check "deep SIGTERM: status 143 ($workers worker(s) were running)" test "$rc" = 143
  [ "$rc" = 143 ] || { echo "--- stderr of the deep scan:"; tail -20 "$W/err3"; tail -c 600 "$W/out3"; echo; }
  check "deep SIGTERM: summary marked interrupted" test "$(q "SELECT interrupted FROM tbl_summary")" = 1
  sleep 0.5
  check "deep SIGTERM: no worker left" test -z "$(leftover)"
  check "deep SIGTERM: no temporary folder left" test -z "$(ls -A "$W/tmp")"
fi
[ -n "$PID" ] && { kill -9 "$PID"; wait "$PID" 2>/dev/null; PID=; }
exit $fail
