#!/usr/bin/env bash
# qz scan with the cloud verdict service, end to end, over HTTPS on 127.0.0.1:
# the report follows the service's verdicts, files it does not know are
# uploaded, the end-of-scan summary arrives as the "scan_result" event; an
# absent service makes the scan fall back at once; a crash in the scanning
# task is reported and still ends the process.
set -uo pipefail
QZ=${QZ_BIN:?QZ_BIN must name the built qz}
SRC=${QZ_SOURCE_DIR:?}
BIN=${QZ_BINARY_DIR:?}
command -v python3 >/dev/null && command -v openssl >/dev/null || { echo "skip: python3 and openssl needed"; exit 77; }
W=$(mktemp -d)
CLOUD_PID=
trap '[ -n "$CLOUD_PID" ] && kill "$CLOUD_PID" 2>/dev/null; rm -rf "$W"' EXIT
. "$(dirname "$0")/lib.sh"  # check

bash "$SRC/tests/fake_cloud/make_certs.sh" "$W/certs"
export SSL_CERT_FILE=$W/certs/ca.pem
export QZ_GEOIP_URL= QZ_VERSION_URL= QZ_UPDATE_URL= QZ_LANG=en
unset QZB_DECODER_PHP QZ_PHPDEEP_BATCH QZ_TEST_CRASH
mkdir -p "$W/bin" "$W/work/site"
cp "$QZ" "$W/bin/qz"
cd "$W/work"
printf '<?php eval($_POST["x"]);?>\n' >site/shell.php                       # black; the service agrees
printf '<?php eval($_POST["w"]);?>\n' >site/white.php                       # black; the service whitens it
printf '<?php\n$_SESSION["k"] = base64_decode($_COOKIE["c"]);\n' >site/susp.php   # suspicious; the service: black
printf '<?php\n$_SESSION["q"] = base64_decode($_COOKIE["d"]);\n' >site/susp2.php  # suspicious; unknown, upload
printf '<?php echo "hello";\n' >site/ok.php
md5() { md5sum "$1" | cut -d' ' -f1; }
cat >"$W/table.json" <<JSON
{"$(md5 site/shell.php)": {"result": "b"},
 "$(md5 site/white.php)": {"result": "w"},
 "$(md5 site/susp.php)": {"result": "b", "catagory": "webshell"},
 "$(md5 site/susp2.php)": {"result": "n"}}
JSON

start_cloud() {  # start_cloud ARGS... : HTTPS fake service, port in $PORT
  rm -f "$W/port" "$W/requests.jsonl"
  python3 "$SRC/tests/fake_cloud/fake_cloud.py" --port-file "$W/port" --log "$W/requests.jsonl" \
    --cert "$W/certs/server.pem" --key "$W/certs/server.key" "$@" >/dev/null 2>&1 &
  CLOUD_PID=$!
  for _ in $(seq 200); do [ -s "$W/port" ] && break; sleep 0.05; done
  PORT=$(cat "$W/port")
}
stop_cloud() { kill "$CLOUD_PID" 2>/dev/null; wait "$CLOUD_PID" 2>/dev/null; CLOUD_PID=; }
run() {  # run EXE ARGS... : rc, seconds; stdout in $W/out, stderr in $W/err
  local t0=$SECONDS
  "$@" >"$W/out" 2>"$W/err"
  rc=$?
  secs=$((SECONDS - t0))
}
# requests PATH [EVENT]: recorded requests to PATH as JSON lines (optionally one event only)
requests() {
  python3 - "$W/requests.jsonl" "$@" <<'PY'
import json, sys
path, want = sys.argv[2], sys.argv[3] if len(sys.argv) > 3 else None
for line in open(sys.argv[1], encoding="utf-8"):
    r = json.loads(line)
    if r["path"] != path:
        continue
    if want is not None:
        try:
            if json.loads(r["body"]).get("event") != want:
                continue
        except Exception:
            continue
    print(json.dumps(r, ensure_ascii=False))
PY
}
q() { sqlite3 -readonly "$W/bin/data.db" "$1"; }
HEARTBEAT_CONST=$(sed -n 's/.*kSignHeartbeat\[\] = "\(.*\)";/\1/p' "$BIN/generated/build_settings.h")

# ---- a usable service ----
start_cloud --table "$W/table.json"
QZ_API_ENDPOINT=https://127.0.0.1:$PORT run "$W/bin/qz" scan site
check "cloud: status 0" test "$rc" = 0
check "cloud: no red notice" bash -c '! grep -q "cloud service is not valid" "$1"' _ "$W/out"
expected=$'\xef\xbb\xbf序号,类型,路径\n1,PHP一句话后门：执行请求参数中的代码,site/shell.php\n2,PHP后门：把解码后的请求内容存入会话,site/susp.php\n3,疑似PHP后门：把解码后的请求内容存入会话,site/susp2.php'
check "cloud: CSV follows the service's verdicts" test "$(cat "$W/bin/result.csv")" = "$expected"
check "cloud: overturned verdict judged by the cloud" test "$(q "SELECT jtype FROM tbl_b WHERE filepath='site/susp.php'")" = 11
check "cloud: one scan request with the four flagged files" \
  test "$(requests /v2/scan | python3 -c 'import json,sys; print(sum(len(json.loads(json.loads(l)["body"])) for l in sys.stdin))')" = 4
check "cloud: the unknown file was uploaded" \
  test "$(requests /v2/deep | python3 -c 'import json,sys; r=[json.loads(l) for l in sys.stdin]; print(len(r), r[0]["body_md5"] if r else "")')" = "1 $(md5 site/susp2.php)"
requests /v2/heartbeat scan_result >"$W/event"
check "cloud: one scan_result event" test "$(wc -l <"$W/event")" = 1
check "cloud: event signed with the heartbeat constant" python3 - "$W/event" "$HEARTBEAT_CONST" <<'PY'
import hashlib, json, sys, urllib.parse
r = json.loads(open(sys.argv[1]).read())
q = dict(urllib.parse.parse_qsl(r["query"]))
want = hashlib.md5((sys.argv[2] + q["mid"] + q["t"] + q["uid"] + r["body"]).encode()).hexdigest()
sys.exit(0 if q["hash"] == want and q["uid"] == "1000000" and r["headers"].get("content-encoding") == "gzip" else 1)
PY
check "cloud: event carries the summary" python3 - "$W/event" <<'PY'
import json, sys
ev = json.loads(json.loads(open(sys.argv[1]).read())["body"])
s = json.loads(ev["data"])
ok = ev["event"] == "scan_result" and s["b_count"] == 2 and s["s_count"] == 1 and s["jb_count"] == 1 \
     and s["jw_count"] == 1 and s["cloud_valid"] is True and s["f_total"] == 5
sys.exit(0 if ok else 1)
PY
stop_cloud

# ---- an absent service: immediate fallback ----
closed=$(python3 -c 'import socket; s=socket.socket(); s.bind(("127.0.0.1",0)); print(s.getsockname()[1])')
QZ_API_ENDPOINT=https://127.0.0.1:$closed run "$W/bin/qz" scan site
check "absent: status 0" test "$rc" = 0
check "absent: no waiting (${secs}s)" test "$secs" -lt 8
check "absent: red notice" grep -qxF '[*] cloud service is not valid, check you network, result will show confirmed webshell only!' "$W/out"
check "absent: status error logged" grep -q 'get cloud status error' "$W/err"
check "absent: CSV holds the black files only" \
  test "$(cut -d, -f3 "$W/bin/result.csv" | tail -n +2 | tr '\n' ' ')" = "site/shell.php site/white.php "

# ---- a crash in the scanning task ----
CRASH=$BIN/tests/fake_cloud/qz_crashtest
if [ ! -x "$CRASH" ]; then
  echo "FAIL crash: $CRASH not built (ninja qz_crashtest)"
  exit 1
fi
cp "$CRASH" "$W/bin/qz_crashtest"
start_cloud
QZ_TEST_CRASH=scan:segv QZ_API_ENDPOINT=https://127.0.0.1:$PORT run "$W/bin/qz_crashtest" scan site
check "crash: ends by SIGSEGV (status $rc)" test "$rc" = 139
requests /v2/heartbeat crash >"$W/crash"
check "crash: one crash record" test "$(wc -l <"$W/crash")" = 1
check "crash: record names the scanning task" python3 - "$W/crash" <<'PY'
import json, sys
r = json.loads(open(sys.argv[1]).read())
ev = json.loads(r["body"])
d = json.loads(ev["data"])["details"]
ok = r["headers"].get("content-type") == "application/json" and d["userCustomData"] == "scan" \
     and "SIGSEGV" in d["error"]["message"] and d["client"]["name"] and ev["version"]
sys.exit(0 if ok else 1)
PY
QZ_TEST_CRASH=scan:throw QZ_API_ENDPOINT=https://127.0.0.1:$PORT run "$W/bin/qz_crashtest" scan site
check "crash: an exception ends by SIGABRT (status $rc)" test "$rc" = 134
check "crash: exception reported" test "$(requests /v2/heartbeat crash | wc -l)" = 2
stop_cloud
QZ_TEST_CRASH=scan:segv QZ_API_ENDPOINT=https://127.0.0.1:$closed run "$W/bin/qz_crashtest" scan site
check "crash: unreachable service, same end (status $rc)" test "$rc" = 139
check "crash: unreachable service, no waiting (${secs}s)" test "$secs" -lt 8
QZ_API_ENDPOINT=https://127.0.0.1:$closed run "$W/bin/qz_crashtest" scan site
check "crash: without the trigger the same executable scans normally" test "$rc" = 0

exit $fail
