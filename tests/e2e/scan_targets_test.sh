#!/usr/bin/env bash
# Targets and the result cache: a missing folder, a file where a folder is
# expected and an unreadable folder are named in a clear error and make the
# status 1, while the other folders given are still scanned; -cache names
# the result cache, whose white entry keeps a flagged file out of the results.
set -uo pipefail
QZ=${QZ_BIN:?QZ_BIN must name the built qz}
W=$(mktemp -d)
trap 'chmod -R u+rwx "$W" 2>/dev/null; rm -rf "$W"' EXIT
. "$(dirname "$0")/lib.sh"  # check
mkdir -p "$W/bin" "$W/work"
cp "$QZ" "$W/bin/qz"
DB=$W/bin/data.db
export QZ_GEOIP_URL= QZ_API_ENDPOINT= QZ_VERSION_URL= QZ_UPDATE_URL= QZ_LANG=en
unset QZB_DECODER_PHP QZ_PHPDEEP_BATCH
cd "$W/work"
mkdir -p site
printf '<?php eval($_POST["x"]);?>\n' >site/shell.php
printf '<?php echo "hello";\n' >site/ok.php
printf 'plain\n' >afile.txt

q() { sqlite3 -readonly "$DB" "$1"; }
run() {  # run ARGS... : sets rc; stdout in $W/out, stderr in $W/err
  "$W/bin/qz" "$@" >"$W/out" 2>"$W/err"
  rc=$?
}

# ---- one missing folder ----
run scan /no/such/dir
check "missing folder: status 1" test "$rc" = 1
check "missing folder: named in the error" grep -qF '/no/such/dir' "$W/out"
check "missing folder: says why" grep -qiF 'no such file or directory' "$W/out"
check "missing folder: no success message" bash -c '! grep -q "congratulations" "$1"' _ "$W/out"

# ---- a file where a folder is expected ----
run scan afile.txt
check "file as target: status 1" test "$rc" = 1
check "file as target: named as not a folder" grep -qE 'afile\.txt.*not a folder' "$W/out"

# ---- several folders, one missing: the others are still scanned ----
run scan /no/such/dir site
check "mixed targets: status 1" test "$rc" = 1
check "mixed targets: the missing one named" grep -qF '/no/such/dir' "$W/out"
check "mixed targets: the good one scanned" test "$(q "SELECT filepath FROM tbl_b")" = "site/shell.php"
check "mixed targets: the failure is the last word" bash -c 'tail -3 "$1" | grep -q "could not be scanned"' _ "$W/out"

# ---- an unreadable folder (only meaningful where permissions bind) ----
mkdir -p locked && printf '<?php eval($_GET[1]);\n' >locked/x.php && chmod 000 locked
if [ "$(id -u)" != 0 ]; then
  run scan locked site
  check "unreadable folder: status 1 and named" bash -c '[ "$1" = 1 ] && grep -qF "locked" "$2"' _ "$rc" "$W/out"
fi
chmod 755 locked

# ---- -cache names the result cache ----
md5=$(md5sum site/shell.php | cut -d' ' -f1)
sqlite3 "$W/mycache.db" "CREATE TABLE main (key TEXT PRIMARY KEY NOT NULL, value BLOB NOT NULL);
  INSERT INTO main VALUES ('$md5', 'w');"
rm -f cache.db  # made by the scans above
run scan -cache "$W/mycache.db" site
check "-cache: status 0" test "$rc" = 0
check "-cache: the white-listed file is not reported" test "$(q "SELECT count(*) FROM tbl_b")" = 0
check "-cache: the summary counts it white" test "$(q "SELECT bcount FROM tbl_summary")" = 0
check "-cache: no cache.db made in the working folder" test ! -e cache.db
check "-cache: the named file is kept" test "$(sqlite3 "$W/mycache.db" "SELECT value FROM main")" = w
run scan site
check "without -cache: the file is reported again" test "$(q "SELECT filepath FROM tbl_b")" = "site/shell.php"
check "without -cache: cache.db in the working folder" test -e cache.db
# The configuration's "cache" setting names it too.
printf 'cache: %s\nexclude: []\ninclude: []\n' "$W/mycache.db" >"$W/bin/qz.yml"
run scan site
check "qz.yml cache: the white-listed file is not reported" test "$(q "SELECT count(*) FROM tbl_b")" = 0
exit $fail
