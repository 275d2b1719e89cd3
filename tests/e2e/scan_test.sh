#!/usr/bin/env bash
# The scan command end to end: exit status, console summary (English and
# Chinese), data.db rows and summary, result.csv byte for byte, a second scan,
# the configuration file, -output, scanning nothing, and a usable cloud service.
set -uo pipefail
QZ=${QZ_BIN:?QZ_BIN must name the built qz}
SRC=${QZ_SOURCE_DIR:?}
W=$(mktemp -d)
CLOUD_PID=
trap '[ -n "$CLOUD_PID" ] && kill "$CLOUD_PID" 2>/dev/null; rm -rf "$W"' EXIT
. "$(dirname "$0")/lib.sh"  # check
# The executable keeps data.db and qz.yml in its own folder: use a private copy.
mkdir -p "$W/bin" "$W/work"
cp "$QZ" "$W/bin/qz"
DB=$W/bin/data.db
export QZ_GEOIP_URL= QZ_API_ENDPOINT= QZ_VERSION_URL= QZ_UPDATE_URL= QZ_LANG=en
unset QZB_DECODER_PHP QZ_PHPDEEP_BATCH
cd "$W/work"

# The tree: three black files (one path with a comma, one under a root whose
# name begins with a space), one suspicious file, one clean file, and a
# webshell with an excluded extension.
mkdir -p site/sub " space"
printf '<?php eval($_POST["x"]);?>\n' >site/shell.php
printf '<?php eval($_POST["y"]);?>\n' >"site/sub/a,b.php"
printf '<?php eval($_POST["z"]);?>\n' >" space/x.php"
printf '<?php\n$_SESSION["k"] = base64_decode($_COOKIE["c"]);\n' >site/susp.php
printf '<?php echo "hello";\n' >site/ok.php
printf '<?php eval($_POST["css"]);?>\n' >site/skip.css

q() { sqlite3 -readonly "$DB" "$1"; }
run() {  # run ARGS... : sets rc; stdout in $W/out, stderr in $W/err
  "$W/bin/qz" "$@" >"$W/out" 2>"$W/err"
  rc=$?
  # stdout with the progress lines (carriage-return updates) removed.
  tr '\r' '\n' <"$W/out" | grep -v 'iters/sec' >"$W/plain"
}

# ---- first scan: English, no cloud service ----
run scan site " space"
check "scan: status 0" test "$rc" = 0
check "db: rollback-journal file after a clean run" test "$(od -An -tu1 -j18 -N2 "$DB" | tr -s ' ')" = " 1 1"
check "db: no companion files after a clean run" bash -c '! ls "$1"-wal "$1"-shm "$1"-journal 2>/dev/null | grep -q .' _ "$DB"
default_yml=$'exclude:\n- .css\n- .js\n- .woff\n- .woff2\n- .ttf\n- .eot\n- .doc\n- .docx\n- .ppt\n- .pptx\n- .csv\n- .xls\n- .xlsx\n- .rpm\n- .xml\n- .map\ninclude: []'
check "scan: default qz.yml written beside the executable" test "$(cat "$W/bin/qz.yml")" = "$default_yml"
table=$'+----------+----------+--------+\n|   TYPE   | DEEPSCAN | AMOUNT |\n+----------+----------+--------+\n| BLACK    |        0 |      3 |\n| SUSPIOUS |        0 |      1 |\n+----------+----------+--------+\n|          |  TOTAL   |   4    |\n+----------+----------+--------+'
check "scan: summary table" grep -qF "$table" "$W/plain"
check "scan: banner with the full version" grep -qF '{1.8.2 qz#linux-amd64.24fbb40}' "$W/out"
check "scan: start lines" bash -c 'grep -qE "^\[\*\] start prescanning at [0-9]{4}-[0-9]{2}-[0-9]{2} [0-9]{2}:[0-9]{2}:[0-9]{2}$" "$1" && grep -qE "^\[\*\] start scanning at " "$1"' _ "$W/plain"
check "scan: red notice without the cloud service" grep -qxF '[*] cloud service is not valid, check you network, result will show confirmed webshell only!' "$W/plain"
check "scan: final progress line" grep -qF '|##########| 6/6 100% [elapsed: ' <(tr '\r' '\n' <"$W/out")
check "scan: no escape codes when piped" bash -c '! grep -q $'"'"'\x1b'"'"' "$1"' _ "$W/out"
check "scan: no deep-mode notice" bash -c '! grep -q "deep scan mode" "$1"' _ "$W/out"

check "db: black rows in scan order" test "$(q "SELECT id||'|'||filepath FROM tbl_b ORDER BY id")" = $'1|site/shell.php\n2|site/sub/a,b.php\n3| space/x.php'
check "db: suspicious row" test "$(q "SELECT id||'|'||filepath FROM tbl_s")" = "1|site/susp.php"
check "db: lang is empty text, suggest_op 0, md5 and size stored" \
  test "$(q "SELECT DISTINCT typeof(lang)||lang||'|'||suggest_op||'|'||length(md5hash)||'|'||size FROM tbl_b WHERE id=1")" = "text|0|32|27"
check "db: one summary row" test "$(q "SELECT id||'|'||bcount||'|'||scount||'|'||cloudvalid||'|'||fcount||'|'||size||'|'||appver FROM tbl_summary")" = "1|3|1|0|6|0|1.8.2 qz#linux-amd64.24fbb40"
check "db: start and end times are whole seconds in order" test "$(q "SELECT starttime > 1600000000 AND endtime >= starttime AND rulever <> '' FROM tbl_summary")" = 1

desc=$(q "SELECT description FROM tbl_b WHERE id=1")
check "csv: descriptions need no quoting here" bash -c '[[ -n "$1" && "$1" != *[,\"]* ]]' _ "$desc"
d2=$(q "SELECT description FROM tbl_b WHERE id=2")
d3=$(q "SELECT description FROM tbl_b WHERE id=3")
printf '\xEF\xBB\xBF序号,类型,路径\n1,%s,site/shell.php\n2,%s,"site/sub/a,b.php"\n3,%s," space/x.php"\n' "$desc" "$d2" "$d3" >"$W/expected.csv"
check "csv: black results only, byte for byte" cmp -s "$W/bin/result.csv" "$W/expected.csv"

# ---- Chinese interface ----
QZ_LANG=zh-CN run scan site " space"
check "zh: status 0" test "$rc" = 0
zh_table=$'+----------+----------+------+\n|   类型   | 深度扫描 | 数量 |\n+----------+----------+------+\n| 恶意文件 |        0 |    3 |\n| 可疑文件 |        0 |    1 |\n+----------+----------+------+\n|          |   总计   |  4   |\n+----------+----------+------+'
check "zh: summary table in Chinese" grep -qF "$zh_table" "$W/plain"
check "zh: start line in Chinese" grep -qE '^\[\*\] 开始扫描于 ' "$W/plain"
check "zh: CSV unchanged by the language" cmp -s "$W/bin/result.csv" "$W/expected.csv"

# ---- a second, smaller scan leaves only its own rows ----
run scan site/sub
check "second scan: status 0" test "$rc" = 0
check "second scan: only its own verdicts" test "$(q "SELECT id||'|'||filepath FROM tbl_b")" = "1|site/sub/a,b.php"
check "second scan: no suspicious rows" test "$(q "SELECT count(*) FROM tbl_s")" = 0
check "second scan: summary row id 1" test "$(q "SELECT id||'|'||bcount||'|'||fcount FROM tbl_summary")" = "1|1|1"

# ---- -output ----
mkdir -p "$W/reports"
run scan -output "$W/reports" site/sub
check "-output: report written there" test -s "$W/reports/result.csv"
run scan -output "$W/missing/folder" site/sub
check "-output missing folder: status 0" test "$rc" = 0
check "-output missing folder: error logged" grep -q 'missing/folder/result.csv' "$W/err"
check "-output missing folder: nothing created" test ! -e "$W/missing"

# ---- no folder ----
cp "$W/bin/result.csv" "$W/before.csv"
run scan
check "no folder: status 0" test "$rc" = 0
check "no folder: no progress line" bash -c '! grep -q "iters/sec" "$1"' _ "$W/out"
check "no folder: none found" grep -qxF '[*] none webshell was found, congratulations! keep going!' "$W/out"
check "no folder: earlier result.csv untouched" cmp -s "$W/bin/result.csv" "$W/before.csv"
check "no folder: empty tables" test "$(q "SELECT (SELECT count(*) FROM tbl_b)||'|'||(SELECT count(*) FROM tbl_s)||'|'||bcount FROM tbl_summary")" = "0|0|0"

# ---- configuration ----
printf 'exclude: []\ninclude: []\n' >"$W/bin/qz.yml"
run scan site
check "config without exclusions: .css webshell found" test "$(q "SELECT count(*) FROM tbl_b WHERE filepath='site/skip.css'")" = 1
printf 'include:\n- .PHP\nexclude:\n- .php\n' >"$W/bin/qz.yml"
run scan site
check "config include .PHP: php files scanned, css skipped" test "$(q "SELECT group_concat(filepath, ' ') FROM tbl_b")" = "site/shell.php site/sub/a,b.php"
printf 'exclude: [.css\n' >"$W/bin/qz.yml"
run scan site
check "broken config: status 0" test "$rc" = 0
check "broken config: one error line" test "$(grep -c 'config format error' "$W/err")" = 1
check "broken config: nothing excluded" test "$(q "SELECT count(*) FROM tbl_b WHERE filepath='site/skip.css'")" = 1
check "broken config: file left as it was" test "$(cat "$W/bin/qz.yml")" = 'exclude: [.css'
rm "$W/bin/qz.yml"

# ---- deep flag ----
run deepscan -deep=false site/sub
check "deepscan -deep=false: no deep notice" bash -c '! grep -q "deep scan mode" "$1"' _ "$W/out"
mkdir -p empty
QZ_PHPDEEP_BATCH=1 run scan -deep empty
check "scan -deep: status 0" test "$rc" = 0
check "scan -deep: deep notice" grep -qxF '[*] deep scan mode is activated, the scanning speed is slow, please be patient' "$W/out"

# ---- with a cloud service: black and suspicious rows, numbered on ----
if command -v python3 >/dev/null; then
  python3 "$SRC/tests/fake_cloud/fake_cloud.py" --port-file "$W/port" >/dev/null 2>&1 &
  CLOUD_PID=$!
  for _ in $(seq 100); do [ -s "$W/port" ] && break; sleep 0.1; done
  QZ_API_ENDPOINT=http://127.0.0.1:$(cat "$W/port") run scan site " space"
  check "cloud: status 0" test "$rc" = 0
  check "cloud: no red notice" bash -c '! grep -q "cloud service is not valid" "$1"' _ "$W/out"
  check "cloud: summary row says cloud valid" test "$(q "SELECT cloudvalid FROM tbl_summary")" = 1
  ds=$(q "SELECT description FROM tbl_s WHERE id=1")
  { cat "$W/expected.csv"; printf '4,%s,site/susp.php\n' "$ds"; } >"$W/expected_all.csv"
  check "cloud: suspicious rows continue the numbering" cmp -s "$W/bin/result.csv" "$W/expected_all.csv"
fi

exit $fail
