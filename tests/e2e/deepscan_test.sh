#!/usr/bin/env bash
# Deep scan end to end: obfuscated PHP webshells that a plain scan misses are
# caught by deepscan (and by scan -deep) through the sandboxed worker
# processes, benign files stay clean, and no worker process outlives the scan.
#
# Env: QZ_BIN (built qz), QZ_SOURCE_DIR.
set -euo pipefail

: "${QZ_BIN:?QZ_BIN must name the built qz}"
SRC=${QZ_SOURCE_DIR:-$(cd "$(dirname "$0")/../.." && pwd)}
FIX=$SRC/tests/fixtures/deep

W=$(mktemp -d /tmp/qz-deepscan-e2e.XXXXXX)
cleanup() { rm -rf "$W"; }
trap cleanup EXIT

# A private copy of qz: data.db lands next to the executable.
mkdir -p "$W/bin" "$W/site" "$W/run"
cp "$QZ_BIN" "$W/bin/qz"
QZ="$W/bin/qz"
cp -r "$FIX/shells" "$FIX/benign" "$W/site/"
cd "$W/run"  # cache.db is made in the working directory
export QZ_LANG=en-US TERM=dumb
unset QZ_PHPDEEP_BATCH QZB_DECODER_PHP || true

fail() { echo "FAIL: $*" >&2; exit 1; }

# The obfuscated shells: three eval layers of gzinflate/base64, str_rot13,
# create_function of decoded code, preg_replace /e, and a function name taken
# from $_POST through a variable-variable.
CAUGHT=(layers.php rot13.php lambda.php pregex.php varfunc.php)

found() {  # paths of black and suspicious rows of data.db
  sqlite3 "$W/bin/data.db" "SELECT filepath FROM tbl_b UNION ALL SELECT filepath FROM tbl_s;"
}

# Processes still running our copy of qz.
leftover() {
  local p exe
  for p in /proc/[0-9]*; do
    exe=$(readlink "$p/exe" 2>/dev/null) || continue
    [ "$exe" = "$QZ" ] && echo "${p#/proc/}"
  done
  true
}

# Runs a scan; $1 is a label, the rest the qz arguments.
scan() {
  local label=$1
  shift
  local rc=0
  "$QZ" "$@" >"$W/$label.out" 2>"$W/$label.err" || rc=$?
  [ $rc = 0 ] || { cat "$W/$label.err" >&2; fail "$label: qz $* exited with $rc"; }
}

# 1. Plain scan: none of the obfuscated shells is found.
scan plain scan "$W/site"
plain=$(found)
for f in "${CAUGHT[@]}"; do
  if grep -q "/shells/$f\$" <<<"$plain"; then fail "plain scan already flags $f; the fixture no longer needs decoding"; fi
done

# 2. Deep scan.
scan deep deepscan "$W/site"
if grep -q "PHP engine failed to initialize" "$W/deep.err"; then
  echo "SKIP: this qz has no embedded interpreter (deep decoding falls back to plain matching)"
  exit 77
fi
grep -q "deep scan mode is activated" "$W/deep.out" || fail "deepscan did not announce deep mode"
deep=$(found)
for f in "${CAUGHT[@]}"; do
  grep -q "/shells/$f\$" <<<"$deep" || { cat "$W/deep.out" "$W/deep.err" >&2; fail "deepscan missed $f"; }
done
if grep -q "/benign/" <<<"$deep"; then fail "deepscan flags a benign file: $(grep /benign/ <<<"$deep")"; fi

# The matched text is the decoded one: strings that exist only after decoding
# (the inner eval of layers.php, the rot13-hidden system call of rot13.php).
md=$(sqlite3 "$W/bin/data.db" "SELECT malicious_data FROM tbl_b UNION ALL SELECT malicious_data FROM tbl_s;" |
  python3 -c 'import sys, json, base64
for line in sys.stdin:
    for m in json.loads(line):
        print(base64.b64decode(m["Data"]).decode("utf-8", "replace"))')
grep -qF 'eval(@eval($_POST' <<<"$md" || fail "no decoded text of layers.php among the matched strings: $md"
grep -qF 'eval(system($_GET' <<<"$md" || fail "no decoded text of rot13.php among the matched strings: $md"

# 3. No worker outlives the scan.
sleep 1
left=$(leftover)
[ -z "$left" ] || fail "worker processes left after deepscan: $left"

# 4. scan -deep is the same as deepscan; four workers decode the same way.
scan deepflag scan -deep "$W/site"
[ "$(found | sort)" = "$(sort <<<"$deep")" ] || fail "scan -deep differs from deepscan"
QZ_PHPDEEP_BATCH=4 scan batch deepscan "$W/site"
[ "$(found | sort)" = "$(sort <<<"$deep")" ] || fail "deepscan with four workers differs"
sleep 1
left=$(leftover)
[ -z "$left" ] || fail "worker processes left after the four-worker deepscan: $left"

# 5. deepscan -deep=false is a plain scan again.
scan nodeep deepscan -deep=false "$W/site"
for f in "${CAUGHT[@]}"; do
  if found | grep -q "/shells/$f\$"; then fail "deepscan -deep=false still decodes $f"; fi
done

echo "PASS: deepscan catches ${#CAUGHT[@]} obfuscated shells that scan misses; no worker left"
