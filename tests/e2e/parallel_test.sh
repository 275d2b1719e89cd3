#!/usr/bin/env bash
# Scanning on several threads changes nothing that a scan leaves behind: the
# same tree scanned with QZ_SCAN_THREADS=1 and =4 gives the same data.db rows
# (times aside), the same result.csv bytes and the same summary table.
set -uo pipefail
QZ=${QZ_BIN:?QZ_BIN must name the built qz}
W=$(mktemp -d)
trap 'rm -rf "$W"' EXIT
fail=0
check() {  # check NAME COMMAND...
  local name=$1
  shift
  if "$@"; then echo "ok   $name"; else echo "FAIL $name"; fail=1; fi
}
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

dump() {  # dump DB: every row of the result tables, times blanked
  for t in tbl_b tbl_s tbl_summary; do
    echo "== $t"
    sqlite3 -readonly "$1" "SELECT * FROM $t ORDER BY rowid"
  done | sed -E 's/[0-9]{4}-[0-9]{2}-[0-9]{2}[ T][0-9:.]+([+-][0-9:]+|Z)?//g; s/\b1[0-9]{9}\b/T/g'
}

for n in 1 4; do
  mkdir -p "$W/bin$n" "$W/out$n"
  cp "$QZ" "$W/bin$n/qz"
  QZ_SCAN_THREADS=$n "$W/bin$n/qz" scan -output "$W/out$n" site >"$W/stdout$n" 2>"$W/stderr$n"
  check "threads $n: status 0" test $? = 0
  dump "$W/bin$n/data.db" >"$W/rows$n"
  tr '\r' '\n' <"$W/stdout$n" | grep -F '|' | grep -vE 'iters/sec|elapsed' >"$W/table$n"
done
check "rows found" test "$(grep -c 'f[0-9]*\.php' "$W/rows1")" -ge 24
check "data.db rows identical" diff "$W/rows1" "$W/rows4"
check "result.csv identical" cmp "$W/out1/result.csv" "$W/out4/result.csv"
check "summary table identical" diff "$W/table1" "$W/table4"
check "no scanning-thread failure logged" bash -c '! grep -q "\[scan\]" "$1"' _ "$W/stderr4"
exit $fail
