#!/usr/bin/env bash
# A result store that cannot be made ends the scan with its message and
# status 1 (not by a crash), and nothing is left running.
set -uo pipefail
QZ=${QZ_BIN:?QZ_BIN must name the built qz}
W=$(mktemp -d)
trap 'rm -rf "$W"' EXIT
. "$(dirname "$0")/lib.sh"  # check

mkdir -p "$W/bin" "$W/site" "$W/bin/data.db/in-the-way"
cp "$QZ" "$W/bin/qz"
printf '<?php eval($_POST["x"]);?>\n' >"$W/site/shell.php"
export QZ_GEOIP_URL= QZ_API_ENDPOINT= QZ_VERSION_URL= QZ_UPDATE_URL= QZ_LANG=en
unset QZB_DECODER_PHP QZ_PHPDEEP_BATCH
cd "$W"
for cmd in scan deepscan; do
  timeout 120 "$W/bin/qz" $cmd site >"$W/out" 2>"$W/err"
  rc=$?
  check "$cmd: data.db cannot be made: status 1" test "$rc" = 1
  check "$cmd: the message names the store" grep -qF "[main:scan] NewSQLiteWrite $W/bin/data.db error: " "$W/err"
  check "$cmd: no crash report" bash -c '! grep -qi "panic\|crash\|terminate" "$1"' _ "$W/err"
  check "$cmd: no worker left" bash -c '! pgrep -f "$1 -stdin" >/dev/null' _ "$W/bin/qz"
done
exit $fail
