#!/usr/bin/env bash
# qz run unattended (cron, timers, monitoring): quiet when no service is
# configured, result.jsonl beside result.csv with the same findings (any file
# name, also one that is not UTF-8), the -fail-on exit status, and polite mode
# reaching the processes a scan starts.
set -uo pipefail
QZ=${QZ_BIN:?QZ_BIN must name the built qz}
SRC=${QZ_SOURCE_DIR:?}
command -v python3 >/dev/null || { echo "skip: python3 needed"; exit 77; }
W=$(mktemp -d)
CLOUD_PID=
trap '[ -n "$CLOUD_PID" ] && kill "$CLOUD_PID" 2>/dev/null; rm -rf "$W"' EXIT
. "$(dirname "$0")/lib.sh"  # check
mkdir -p "$W/bin" "$W/work"
cp "$QZ" "$W/bin/qz"
export QZ_GEOIP_URL= QZ_API_ENDPOINT= QZ_VERSION_URL= QZ_UPDATE_URL= QZ_LANG=en
unset QZB_DECODER_PHP QZ_PHPDEEP_BATCH
cd "$W/work"
run() {  # run ARGS... : rc; stdout in $W/out, stderr in $W/err
  "$W/bin/qz" "$@" >"$W/out" 2>"$W/err"
  rc=$?
}

# Two black files (one named in Latin-1, not UTF-8; one with quotes and a
# comma), one suspicious file, one clean file.
mkdir -p site clean susp
printf '<?php eval($_POST["x"]);?>\n' >site/shell.php
printf '<?php eval($_POST["y"]);?>\n' >"$(printf 'site/caf\xe9 "a,b".php')"
printf '<?php\n$_SESSION["k"] = base64_decode($_COOKIE["c"]);\n' >susp/susp.php
printf '<?php echo "hello";\n' >clean/ok.php
cp susp/susp.php site/susp.php

# ---- offline means quiet ----
run version
check "version offline: status 0" test "$rc" = 0
check "version offline: says no update service" grep -qxF '[*] no update service configured' "$W/out"
check "version offline: no failure line" bash -c '! grep -qiE "fail|error" "$1" "$2"' _ "$W/out" "$W/err"
check "version offline: local lines stay" bash -c 'grep -q "^\[\*\] current application version " "$1" && grep -q "^\[\*\] current database version " "$1"' _ "$W/out"

run -level info scan site
check "scan offline: status 0" test "$rc" = 0
check "scan offline: no error-level line" bash -c '! grep -qiE "level=error|\berror\b|ERRO" "$1"' _ "$W/err"
check "scan offline: no warning either" bash -c '! grep -qE "level=warning|WARN" "$1"' _ "$W/err"
check "scan offline: one info line about the cloud service" test "$(grep -c 'cloud service not configured' "$W/err")" = 1
check "scan offline: banner has no web address" bash -c '! grep -qE "https?://" "$1"' _ "$W/out"

# ---- result.jsonl ----
# Findings of both reports as "id|verdict-or-description|path" lines; the CSV's
# paths are compared as bytes, the JSON lines' through filename_base64.
compare_reports() {  # compare_reports DIR
  python3 - "$1" <<'PY'
import base64, csv, hashlib, json, sys
d = sys.argv[1]
with open(d + "/result.csv", "rb") as f:
    raw = f.read().lstrip(b"\xef\xbb\xbf").decode("utf-8", "surrogateescape")
rows = list(csv.reader(raw.splitlines(keepends=True)))[1:]
csv_rows = [(int(r[0]), r[1], r[2].encode("utf-8", "surrogateescape")) for r in rows]
lines = [json.loads(l) for l in open(d + "/result.jsonl", encoding="utf-8")]
finds = [o for o in lines if o["record"] == "finding"]
def path(o):
    return base64.b64decode(o["filename_base64"]) if "filename_base64" in o else o["filename"].encode()
js_rows = [(o["id"], o["description"], path(o)) for o in finds]
summary = lines[-1]
ok = csv_rows == js_rows and summary["record"] == "summary" and summary["findings"] == len(finds)
for o in finds:
    ok = ok and o["verdict"] in ("black", "suspicious") and len(o["md5"]) == 32 and len(o["sha256"] or "") == 64 \
        and o["mtime"] and o["size"] > 0 and o["rule"] and o["yr_matched"] and o["decoded"] is False \
        and all(isinstance(m["Offset"], int) for m in o["yr_matched"])
    data = open(path(o), "rb").read()  # the scan ran in this folder
    ok = ok and o["sha256"] == hashlib.sha256(data).hexdigest() and o["md5"] == hashlib.md5(data).hexdigest()
if not ok:
    print("csv:", csv_rows, "\njsonl:", js_rows, "\nsummary:", summary, file=sys.stderr)
sys.exit(0 if ok else 1)
PY
}
check "jsonl offline: parses as JSON lines" python3 -m json.tool --json-lines "$W/bin/result.jsonl" /dev/null
check "jsonl offline: same findings as result.csv (non-UTF-8 name round-trips)" compare_reports "$W/bin"
check "jsonl offline: the non-UTF-8 name is marked" test "$(grep -c filename_base64 "$W/bin/result.jsonl")" = 1
check "jsonl offline: summary counts the suspicious file" \
  python3 -c 'import json,sys; s=[json.loads(l) for l in open(sys.argv[1])][-1]; sys.exit(s["b_count"]!=2 or s["s_count"]!=1)' "$W/bin/result.jsonl"
QZ_SCAN_THREADS=1 run scan site
check "jsonl on one scanning thread: the same, SHA-256 and mtime included" compare_reports "$W/bin"

if command -v openssl >/dev/null; then
  python3 "$SRC/tests/fake_cloud/fake_cloud.py" --port-file "$W/port" >/dev/null 2>&1 &
  CLOUD_PID=$!
  for _ in $(seq 100); do [ -s "$W/port" ] && break; sleep 0.1; done
  QZ_API_ENDPOINT=http://127.0.0.1:$(cat "$W/port") run scan site
  check "jsonl with the cloud service: suspicious findings too, same as result.csv" \
    bash -c 'grep -q "\"verdict\":\"suspicious\"" "$1/result.jsonl"' _ "$W/bin"
  check "jsonl with the cloud service: same findings as result.csv" compare_reports "$W/bin"
  kill "$CLOUD_PID"
  CLOUD_PID=
fi

run scan clean
check "jsonl without findings: only the summary" \
  python3 -c 'import json,sys; l=[json.loads(x) for x in open(sys.argv[1])]; sys.exit(len(l)!=1 or l[0]["record"]!="summary" or l[0]["findings"]!=0)' "$W/bin/result.jsonl"
mkdir -p "$W/reports"
run scan -output "$W/reports" site
check "-output: result.jsonl written there" test -s "$W/reports/result.jsonl"

# ---- -fail-on ----
while read -r flag dir want; do
  [ "$flag" = - ] && flag=
  run scan $flag "$dir"
  check "scan ${flag:-without -fail-on} $dir: status $want" test "$rc" = "$want"
done <<'CASES'
-fail-on=black site 3
-fail-on=black susp 0
-fail-on=suspicious susp 3
-fail-on=suspicious clean 0
- site 0
CASES
run scan -fail-on black site
check "scan -fail-on black (separate value): status 3" test "$rc" = 3
run deepscan -fail-on black site
check "deepscan -fail-on black: status 3" test "$rc" = 3
run scan -fail-on grey site
check "scan -fail-on grey: usage error 2" test "$rc" = 2
check "scan -fail-on grey: says which values work" grep -q 'black' "$W/err" "$W/out"

# ---- polite mode ----
# An external decoder records the priorities it was started with: it is a
# process that a scanning thread starts, so it shows what the scan runs at.
cat >"$W/decoder.sh" <<EOF
#!/bin/sh
echo "nice=\$(cut -d' ' -f19 /proc/\$\$/stat) \$(ps -o cls= -p \$\$ | tr -d ' ') \$(ionice -p \$\$)" >>"$W/prio"
EOF
chmod 755 "$W/decoder.sh"
QZB_DECODER_PHP=$W/decoder.sh run scan clean
check "without -nice: not idle ($(cat "$W/prio" 2>/dev/null))" bash -c 'test -s "$1" && ! grep -q "IDL\|idle" "$1"' _ "$W/prio"
rm -f "$W/prio"
# -full: an incremental rescan of the unchanged tree would start no decoder.
QZB_DECODER_PHP=$W/decoder.sh run scan -nice -full clean
check "scan -nice: status 0" test "$rc" = 0
check "scan -nice: nice 19, SCHED_IDLE, idle I/O class ($(cat "$W/prio" 2>/dev/null))" grep -qxF 'nice=19 IDL idle' "$W/prio"
rm -f "$W/prio"
printf 'nice: true\n' >"$W/bin/qz.yml"
QZB_DECODER_PHP=$W/decoder.sh run scan clean
check "qz.yml nice: true: the same" grep -qxF 'nice=19 IDL idle' "$W/prio"

exit $fail
