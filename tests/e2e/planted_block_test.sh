#!/usr/bin/env bash
# A backdoor planted in a larger PHP file as a block of its own, before the
# original code or appended after it, is judged like the small script it is:
# the rules for one-liners only look at small files, so a one-liner hidden in
# a 6 KB library used to pass. `qz scan` and `qz deepscan` both flag the
# planted files; the same library alone, and with a small template block of
# its own at either end, stays clean.
#
# Env: QZ_BIN (built qz).
set -euo pipefail

: "${QZ_BIN:?QZ_BIN must name the built qz}"
W=$(mktemp -d /tmp/qz-planted-e2e.XXXXXX)
cleanup() { rm -rf "$W"; }
trap cleanup EXIT
fail() { echo "FAIL: $*" >&2; exit 1; }

mkdir -p "$W/bin" "$W/site" "$W/run"
cp "$QZ_BIN" "$W/bin/qz"

# An ordinary library of about 6 KB: a class and its methods.
lib="$W/lib.txt"
{
  echo '<?php'
  echo '/** Renders nested menu items. */'
  echo 'class Menu_Walker {'
  for i in $(seq 1 60); do
    echo "    public function item_$i(\$item, \$depth = 0) { return str_repeat('  ', \$depth) . htmlspecialchars(\$item->title); }"
  done
  echo '}'
} >"$lib"
[ "$(stat -c %s "$lib")" -gt 5000 ] || fail "library too small"

# Two small backdoors that only the rules for small scripts know: a constructor that calls what the
# request names, and the posted array spread into variables, one called on another.
oneliner='<?php class Q { function __construct($f, $v) { $f($v); } } new Q($_GET["f"], $_GET["v"]); ?>'
spread='<?php foreach (array("_POST") as $r) { foreach ($$r as $k => $v) { $$k = $v; } } $fn($arg);'
{ echo "$oneliner"; cat "$lib"; } >"$W/site/planted_before.php"
{ cat "$lib"; echo '?>'; echo "$oneliner"; } >"$W/site/planted_after.php"
{ cat "$lib"; echo '?>'; echo "$spread"; } >"$W/site/planted_after_open.php"
cp "$lib" "$W/site/library.php"
{ echo '<?php include __DIR__ . "/header.php"; ?>'; cat "$lib"; echo '?>'; echo '<?php get_footer(); ?>'; } \
  >"$W/site/library_with_template_blocks.php"

found() {  # file names of black rows, then of suspicious rows marked "S "
  sqlite3 "$W/bin/data.db" "SELECT filepath FROM tbl_b; SELECT 'S ' || filepath FROM tbl_s;"
}

cd "$W/run"
export QZ_LANG=en-US TERM=dumb
for cmd in scan deepscan; do
  rm -f "$W/bin/data.db"
  rc=0
  "$W/bin/qz" $cmd -full "$W/site" >"$W/$cmd.out" 2>"$W/$cmd.err" || rc=$?
  [ $rc = 0 ] || { cat "$W/$cmd.err" >&2; fail "qz $cmd exited with $rc"; }
  got=$(found)
  for f in planted_before.php planted_after.php planted_after_open.php; do
    grep -q "^$W/site/$f\$" <<<"$got" || fail "$cmd: $f not black (got: $got)"
  done
  for f in library.php library_with_template_blocks.php; do
    if grep -q "/$f\$" <<<"$got"; then fail "$cmd flags $f"; fi
  done
done
echo "PASS: planted blocks flagged by scan and deepscan; the library alone and with template blocks clean"
