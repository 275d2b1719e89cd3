#!/usr/bin/env bash
# Scanning on several threads changes nothing that a scan leaves behind: the
# same tree scanned (plainly and with deep decoding) with QZ_SCAN_THREADS=1 and
# =4 gives the same data.db rows (times aside), the same result.csv bytes and
# the same summary table.
set -uo pipefail
QZ=${QZ_BIN:?QZ_BIN must name the built qz}
W=$(mktemp -d)
trap 'rm -rf "$W"' EXIT
. "$(dirname "$0")/lib.sh"  # check
export QZ_GEOIP_URL= QZ_API_ENDPOINT= QZ_VERSION_URL= QZ_UPDATE_URL= QZ_LANG=en
unset QZB_DECODER_PHP QZ_PHPDEEP_BATCH

# A tree where verdicts of different kinds alternate, so that out-of-order
# completion would show: webshells, suspicious and clean scripts, large clean
# files (slow to hash) between small webshells, an excluded extension.
mkdir -p "$W/work/site"
cd "$W/work" || exit 1
for i in $(seq 10 69); do
  d=site/d$((i % 4))
  mkdir -p "$d"
  case $((i % 5)) in
    0) printf '<?php eval($_POST["x%s"]);?>\n' "$i" >"$d/f$i.php" ;;
    1) printf '<?php\n$_SESSION["k%s"] = base64_decode($_COOKIE["c"]);\n' "$i" >"$d/f$i.php" ;;
    2) head -c $((200000 + i * 1000)) /dev/zero | tr '\0' 'a' >"$d/f$i.txt" ;;
    3) printf '<?php echo "hello %s";\n' "$i" >"$d/f$i.php" ;;
    4) printf '<?php eval($_POST["css"]);?>\n' >"$d/f$i.css" ;;
  esac
done

# Shells that only deep decoding reveals, between the others.
SRC=${QZ_SOURCE_DIR:-$(cd "$(dirname "$0")/../.." && pwd)}
cp -r "$SRC/tests/fixtures/deep/shells" site/d1/deep

dump() {  # dump DB: every row of the result tables, times blanked
  for t in tbl_b tbl_s tbl_summary; do
    echo "== $t"
    sqlite3 -readonly "$1" "SELECT * FROM $t ORDER BY rowid"
  done | sed -E 's/[0-9]{4}-[0-9]{2}-[0-9]{2}[ T][0-9:.]+([+-][0-9:]+|Z)?//g; s/\b1[0-9]{9}\b/T/g'
}

# Each command scans the tree with one thread and with four.
for cmd in scan deepscan; do
  for n in 1 4; do
    b="$W/$cmd$n"
    mkdir -p "$b/bin" "$b/out"
    cp "$QZ" "$b/bin/qz"
    QZ_SCAN_THREADS=$n "$b/bin/qz" $cmd -output "$b/out" site >"$b/stdout" 2>"$b/stderr"
    check "$cmd, threads $n: status 0" test $? = 0
    dump "$b/bin/data.db" >"$b/rows"
    tr '\r' '\n' <"$b/stdout" | grep -F '|' | grep -vE 'iters/sec|elapsed' >"$b/table"
  done
  if [ $cmd = deepscan ]; then
    check "$cmd: decoded shells found" test "$(grep -c '/deep/' "$W/${cmd}1/rows")" -ge 5
  fi
  check "$cmd: rows found" test "$(grep -c 'f[0-9]*\.php' "$W/${cmd}1/rows")" -ge 24
  check "$cmd: data.db rows identical" diff "$W/${cmd}1/rows" "$W/${cmd}4/rows"
  check "$cmd: result.csv identical" cmp "$W/${cmd}1/out/result.csv" "$W/${cmd}4/out/result.csv"
  check "$cmd: summary table identical" diff "$W/${cmd}1/table" "$W/${cmd}4/table"
  check "$cmd: no scanning-thread failure logged" bash -c '! grep -q "\[scan\]" "$1"' _ "$W/${cmd}4/stderr"
done
exit $fail
