#!/usr/bin/env bash
# Detection figures of the production rules.
#
#   bench/detection.sh [--deep] [--yara] [--misses] WEBSHELL_DIR BENIGN_DIR
#
# Runs `qz scan` (or `qz deepscan` with --deep) over a folder of webshells and a folder of benign
# code and prints detected/total by extension for the first, and the false positives by verdict
# type for the second, read from the scan's result database and result.csv.
#
# When no qz with a scan command is available (or with --yara), the rule sources in data/yara are
# compiled with yarac and run with the yara CLI instead; the first black rule reported for a file
# (else the first rule) decides its verdict from its "handle" metadata, as the scanner does. The rule-set scan rate over the
# benign folder is printed in that mode.
#
# Environment: QZ_BIN (the qz executable; default: the newest build-*/qz), QZ_SOURCE_DIR.
#
# To judge generalisation, bench/detection_cross.py splits the figures of two collections into all
# files and files that are not near-copies of a file in the other collection.
set -euo pipefail

here=$(cd "$(dirname "$0")" && pwd)
src=${QZ_SOURCE_DIR:-$(cd "$here/.." && pwd)}
deep=0 force_yara=0 misses=()
while [ $# -gt 0 ]; do
  case "$1" in
    --deep) deep=1; shift ;;
    --yara) force_yara=1; shift ;;
    --misses) misses=(--misses); shift ;;
    -h|--help) sed -n 2,15p "$0"; exit 0 ;;
    *) break ;;
  esac
done
[ $# -eq 2 ] || { echo "usage: $0 [--deep] [--yara] [--misses] WEBSHELL_DIR BENIGN_DIR" >&2; exit 2; }
shells=$(cd "$1" && pwd)
benign=$(cd "$2" && pwd)

work=$(mktemp -d /tmp/qz-detection.XXXXXX)
trap 'rm -rf "$work"' EXIT

# Finds a qz binary whose scan (or deepscan with --deep) command is really built: a stand-in
# command says so on standard error.
find_qz() {
  local cand=()
  [ -n "${QZ_BIN:-}" ] && cand+=("$QZ_BIN")
  # shellcheck disable=SC2012
  for b in $(ls -t "$src"/build*/qz 2>/dev/null); do cand+=("$b"); done
  local want=scan
  [ $deep = 1 ] && want=deepscan
  local probe
  probe=$(mktemp -d "$work/probe.XXXXXX")
  mkdir -p "$probe/empty"
  for b in "${cand[@]}"; do
    [ -x "$b" ] || continue
    cp "$b" "$probe/qz"
    if (cd "$probe" && ./qz "$want" -output "$probe" "$probe/empty" >/dev/null 2>"$probe/err"); then
      if ! grep -q "is not built yet" "$probe/err"; then echo "$b"; return 0; fi
    fi
  done
  return 1
}

# Runs one scan in a private copy of the executable, so its data.db, qz.yml and result.csv stay
# in the work folder. Leaves data.db and result.csv in $work/$2.
qz_scan() {
  local dir=$1 tag=$2 cmd=scan
  [ $deep = 1 ] && cmd=deepscan
  mkdir -p "$work/$tag"
  cp "$qz" "$work/$tag/qz"
  local t0 t1
  t0=$(date +%s.%N)
  (cd "$work/$tag" && ./qz "$cmd" -output "$work/$tag" "$dir" >"$work/$tag/console.txt" 2>"$work/$tag/log.txt") || {
    echo "qz $cmd failed on $dir (see below)" >&2; tail -20 "$work/$tag/log.txt" >&2; return 1; }
  t1=$(date +%s.%N)
  echo "qz $cmd $dir: $(awk -v a="$t0" -v b="$t1" 'BEGIN{printf "%.1f", b-a}') s"
}

compile_rules() {
  # Same file order as the build's rule packer: sorted file names.
  mapfile -t yars < <(ls "$src"/data/yara/*.yar | sort)
  if yarac -d rule_version=1 "${yars[@]}" "$work/rules.yarc" 2>"$work/yarac.txt"; then :; else
    cat "$work/yarac.txt" >&2; exit 1; fi
  if grep -q "slowing down scanning\|may slow down" "$work/yarac.txt"; then
    cat "$work/yarac.txt" >&2; echo "slow rules: fix them" >&2; exit 1; fi
}

yara_scan() {
  local dir=$1 out=$2
  local t0 t1 n bytes
  t0=$(date +%s.%N)
  yara -C -N -r -m -p 2 "$work/rules.yarc" "$dir" >"$out" 2>"$out.err" || true
  t1=$(date +%s.%N)
  n=$(find "$dir" -type f | wc -l)
  bytes=$(find "$dir" -type f -printf '%s\n' | awk '{s+=$1} END{print s+0}')
  awk -v a="$t0" -v b="$t1" -v n="$n" -v by="$bytes" -v d="$dir" 'BEGIN{
    s=b-a; printf "yara %s: %d files, %.1f MB in %.1f s = %.1f MB/s, %.0f files/s\n", d, n, by/1e6, s, by/1e6/s, n/s}'
}

if [ $force_yara = 0 ] && qz=$(find_qz); then
  echo "== using $qz"
  qz_scan "$shells" shells
  qz_scan "$benign" benign
  echo "== webshells: $shells"
  python3 "$here/detection_report.py" qz --db "$work/shells/data.db" --csv "$work/shells/result.csv" \
    --root "$shells" --kind shells "${misses[@]}"
  echo "== benign: $benign"
  python3 "$here/detection_report.py" qz --db "$work/benign/data.db" --csv "$work/benign/result.csv" \
    --root "$benign" --kind benign
else
  [ $deep = 1 ] && echo "note: --deep needs qz deepscan; falling back to plain rules" >&2
  echo "== using yara CLI with $src/data/yara/*.yar"
  compile_rules
  yara_scan "$shells" "$work/shells.txt"
  yara_scan "$benign" "$work/benign.txt"
  # The fuzzy-hash table, scored the way the scanner scores it.
  fuzzy=()
  if [ -s "$src/data/ssdeep.csv" ] && /usr/bin/python3 -c "import Levenshtein" 2>/dev/null; then
    /usr/bin/python3 "$here/ssdeep_table.py" match --table "$src/data/ssdeep.csv" --root "$shells" >"$work/shells.fz"
    /usr/bin/python3 "$here/ssdeep_table.py" match --table "$src/data/ssdeep.csv" --root "$benign" >"$work/benign.fz"
    fuzzy=(1)
  else
    echo "note: fuzzy-hash table not applied (needs data/ssdeep.csv and python3-levenshtein)" >&2
  fi
  echo "== webshells: $shells"
  python3 "$here/detection_report.py" yara --yara-out "$work/shells.txt" ${fuzzy:+--fuzzy "$work/shells.fz"} \
    --root "$shells" --kind shells "${misses[@]}"
  echo "== benign: $benign"
  python3 "$here/detection_report.py" yara --yara-out "$work/benign.txt" ${fuzzy:+--fuzzy "$work/benign.fz"} \
    --root "$benign" --kind benign
fi
