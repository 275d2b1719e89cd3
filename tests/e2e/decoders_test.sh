#!/usr/bin/env bash
# Decoding and unpacking end to end: an encoded ASP webshell caught only after
# decoding, PHP decoded through QZB_DECODER_PHP, Java archives unpacked into a
# private folder that never leaks a file and is always removed. The samples
# are classic one-liners that the built-in rules flag once they are visible;
# the decoders and scans themselves are tested against fixture rules in
# tests/unit/langscan_test.cpp.
set -uo pipefail
QZ=${QZ_BIN:?QZ_BIN must name the built qz}
SRC=${QZ_SOURCE_DIR:?}
FIX=$SRC/tests/fixtures/decoders
W=$(mktemp -d)
trap 'rm -rf "$W"' EXIT
. "$(dirname "$0")/lib.sh"  # check

mkdir -p "$W/bin" "$W/work" "$W/tmp"
cp "$QZ" "$W/bin/qz"
DB=$W/bin/data.db
export QZ_GEOIP_URL= QZ_API_ENDPOINT= QZ_VERSION_URL= QZ_UPDATE_URL= QZ_LANG=en
export TMPDIR=$W/tmp
unset QZB_DECODER_PHP QZ_PHPDEEP_BATCH
cd "$W/work"

q() { sqlite3 -readonly "$DB" "$1"; }
scan() {  # scan DIR: a fresh database each time
  rm -f "$DB"
  "$W/bin/qz" scan "$@" >"$W/out" 2>"$W/err"
  rc=$?
}
# The matched strings of the stored verdicts, one "offset:text" line each.
matches() {
  q "SELECT malicious_data FROM tbl_b" | python3 -c '
import base64, json, sys
for line in sys.stdin:
    for m in json.loads(line) or []:
        print("%d:%s" % (m["Offset"], base64.b64decode(m["Data"]).decode("latin-1")))'
}

# ---- ASP: the webshell is only visible after decoding ----
mkdir -p asp
cp "$FIX/encoded_shell.asp" asp/
check "asp fixture hides the code" bash -c '! grep -qi "eval request" "$1"' _ asp/encoded_shell.asp
scan asp
check "asp: status 0" test "$rc" = 0
check "asp: encoded webshell is black" test "$(q "SELECT filepath FROM tbl_b")" = "asp/encoded_shell.asp"
# The matched text exists only in the decoded form.
check "asp: match taken from the decoded text" bash -c 'grep -qi "eval request" <<<"$1"' _ "$(matches)"
check "asp: size and md5 are those of the file" test "$(q "SELECT size||' '||md5hash FROM tbl_b")" = \
  "$(stat -c %s asp/encoded_shell.asp) $(md5sum <asp/encoded_shell.asp | cut -c1-32)"

# ---- PHP through the external decoder ----
mkdir -p php
cp "$FIX/base64_payload.php" php/payload.php
install -m 0755 "$FIX/b64_decoder.sh" "$W/decoder.sh"
install -m 0755 "$FIX/failing_decoder.sh" "$W/failing.sh"
scan php
check "php: without a decoder the payload is not black" test "$(q "SELECT count(*) FROM tbl_b")" = 0
QZB_DECODER_PHP=$W/decoder.sh scan php
check "php: decoded through QZB_DECODER_PHP" test "$(q "SELECT filepath FROM tbl_b")" = "php/payload.php"
check "php: match at its offset in '<?php ' + output" bash -c 'grep -q "^6:eval" <<<"$1"' _ "$(matches)"
QZB_DECODER_PHP=$W/failing.sh scan php
check "php: a decoder exiting 1 is ignored" test "$(q "SELECT count(*) FROM tbl_b")" = 0
QZB_DECODER_PHP=$W/does-not-exist scan php
check "php: a missing decoder program is not installed" test "$rc:$(q "SELECT count(*) FROM tbl_b")" = "0:0"

# ---- Java archives ----
mkdir -p war
python3 - "$FIX" <<'PY'
import sys, zipfile
fix = sys.argv[1]
susp = open(fix + "/suspicious.jsp", "rb").read()
black = open(fix + "/black.jsp", "rb").read()
def z(path, entries, method=zipfile.ZIP_DEFLATED):
    with zipfile.ZipFile(path, "w", method) as f:
        for name, data in entries:
            f.writestr(name, data)
z("war/app.war", [("WEB-INF/", b""), ("WEB-INF/a.jsp", susp), ("WEB-INF/b.jsp", black), ("index.html", b"hi")])
z("war/clean.jar", [("META-INF/MANIFEST.MF", b"Manifest-Version: 1.0\n"), ("x.class", b"\xca\xfe\xba\xbe")])
z("war/escape.ear", [("../../x.jsp", black), ("../../../y.jsp", b"plain")])
# A member whose stored bytes no longer match its checksum, after a suspicious one.
z("war/broken.war", [("a.jsp", susp), ("b.jsp", b"ORIGINAL_CONTENT_1234567890"), ("c.jsp", black)], zipfile.ZIP_STORED)
data = open("war/broken.war", "rb").read().replace(b"ORIGINAL_CONTENT", b"CHANGED__CONTENT")
open("war/broken.war", "wb").write(data)
PY
scan war
check "war: status 0" test "$rc" = 0
check "war: suspicious then black member ends black, naming the archive" \
  bash -c 'grep -qx "war/app.war" <<<"$1"' _ "$(q "SELECT filepath FROM tbl_b")"
check "war: an escaping name is extracted inside and matched" \
  bash -c 'grep -qx "war/escape.ear" <<<"$1"' _ "$(q "SELECT filepath FROM tbl_b")"
check "war: members before a broken one count" test "$(q "SELECT filepath FROM tbl_s")" = "war/broken.war"
check "war: clean archive reported nowhere" test "$(q "SELECT count(*) FROM tbl_b WHERE filepath='war/clean.jar'")" = 0
check "war: nothing written outside the private folder" \
  test -z "$(find "$W" -name x.jsp -o -name y.jsp)"
check "war: no szipproc_ folder left behind" test -z "$(ls -A "$W/tmp")"

if [ "$fail" != 0 ]; then
  echo "--- stdout"; cat "$W/out"; echo "--- stderr"; cat "$W/err"
fi
exit $fail
