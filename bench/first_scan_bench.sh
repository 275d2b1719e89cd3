#!/usr/bin/env bash
# First-scan speed on real trees. For each tree given, prints
#   - the wall time and peak memory of `qz scan` (no incremental state: a
#     first scan) against `yara -r -p 2 -C` with the same rules compiled by
#     yarac from data/yara, and the ratio qz/yara (goal <= 0.8);
#   - the wall time of `qz deepscan` (also a first scan) and the ratio
#     deepscan/scan (goal <= 2).
# Each figure is the median of RUNS paired runs (the two sides of a pair run
# one right after the other, in alternating order, so that load from other
# users of the machine hits both alike); ratios are medians of the pairs'
# ratios. The page cache is warmed first. CPU time (user + system, worker
# processes included) is printed beside the wall time: on a machine shared
# with other work, a command with more processes gets a larger share of the
# cores, so the CPU ratio is the steadier figure there.
#
#   bench/first_scan_bench.sh [TREE...]      (default: /work/benign/tree/debian)
#
# Environment: BUILD_DIR (default <repo>/build), RUNS (default 5), DEEP=0
# skips the deepscan pairs, YARA_ARGS (default "-r -p 2"), YARA_ATOMS=1 compiles
# the yara side with the atom quality table qz's rules are packed with
# (data/atom_quality.bin; default: yarac's own atom choice, as a user would).
set -euo pipefail
ROOT=$(cd "$(dirname "$0")/.." && pwd)
BUILD=${BUILD_DIR:-$ROOT/build}
RUNS=${RUNS:-5}
DEEP=${DEEP:-1}
read -r -a YARA_ARGS <<<"${YARA_ARGS:--r -p 2}"
[ $# -gt 0 ] || set -- /work/benign/tree/debian

for tool in yara yarac /usr/bin/time; do
  command -v "$tool" >/dev/null || { echo "first_scan_bench: $tool is missing" >&2; exit 1; }
done
[ -x "$BUILD/qz" ] || { echo "first_scan_bench: build qz in $BUILD first" >&2; exit 1; }

W=$(mktemp -d /tmp/qz-firstscan.XXXXXX)
trap 'rm -rf "$W"' EXIT
mkdir -p "$W/bin" "$W/run"
cp "$BUILD/qz" "$W/bin/qz"
atoms=()
[ "${YARA_ATOMS:-0}" = 1 ] && atoms=(-w "--atom-quality-table=$ROOT/data/atom_quality.bin")
yarac "${atoms[@]}" -d rule_version=0 "$ROOT"/data/yara/*.yar "$W/rules.yarc"

export QZ_GEOIP_URL= QZ_API_ENDPOINT= QZ_VERSION_URL= QZ_UPDATE_URL= QZ_LANG=en
unset QZB_DECODER_PHP QZ_PHPDEEP_BATCH QZ_SCAN_THREADS
cd "$W/run"

# run NAME COMMAND...: runs once, appends "wall_seconds peak_kib cpu_seconds" to $W/NAME.
# A qz run starts without result database or incremental state: a first scan.
run() {
  local name=$1
  shift
  rm -f "$W"/bin/data.db "$W"/bin/scan_state.db "$W"/bin/scan_state.db-*
  if ! /usr/bin/time -f "%e %M %U %S" -o "$W/t" "$@" >/dev/null 2>"$W/err"; then
    echo "first_scan_bench: failed: $*" >&2
    tail -3 "$W/err" >&2
    exit 1
  fi
  awk '{ print $1, $2, $3 + $4 }' "$W/t" >>"$W/$name"
}
median() { sort -g | awk '{ v[NR] = $1 } END { if (NR == 0) print "nan"; else if (NR % 2) print v[(NR + 1) / 2]; else print (v[NR / 2] + v[NR / 2 + 1]) / 2 }'; }
col() { awk -v c="$2" '{ print $c }' "$W/$1"; }
ratios() { paste -d' ' "$W/$1" "$W/$2" | awk '{ if ($4 > 0) print $1 / $4 }' | median; }
cpuratios() { paste -d' ' "$W/$1" "$W/$2" | awk '{ if ($6 > 0) print $3 / $6 }' | median; }
line() {  # line LABEL NAME: median wall, peak and CPU of one command
  printf '%-28s %6.2f s  peak %5.1f MB  cpu %6.2f s\n' "$1" "$(col "$2" 1 | median)" \
    "$(col "$2" 2 | median | awk '{ print $1 / 1024 }')" "$(col "$2" 3 | median)"
}

echo "cores: $(nproc); runs: $RUNS; qz: $BUILD/qz"
for tree in "$@"; do
  [ -d "$tree" ] || { echo "first_scan_bench: no tree at $tree" >&2; continue; }
  rm -f "$W"/qz "$W"/yara "$W"/scan "$W"/deep
  files=$(find "$tree" -type f | wc -l)
  mb=$(du -sm "$tree" | cut -f1)
  find "$tree" -type f -exec cat {} + >/dev/null 2>&1 || true  # warm the page cache
  echo "== $tree: $files files, $mb MB"
  for i in $(seq "$RUNS"); do
    if [ $((i % 2)) = 1 ]; then
      run qz "$W/bin/qz" scan "$tree"
      run yara yara "${YARA_ARGS[@]}" -C "$W/rules.yarc" "$tree"
    else
      run yara yara "${YARA_ARGS[@]}" -C "$W/rules.yarc" "$tree"
      run qz "$W/bin/qz" scan "$tree"
    fi
  done
  line "qz scan:" qz
  line "yara ${YARA_ARGS[*]} -C:" yara
  printf '%-28s %6.2f   (goal <= 0.8); cpu %.2f\n' "ratio qz/yara:" "$(ratios qz yara)" "$(cpuratios qz yara)"
  [ "$DEEP" = 1 ] || continue
  for i in $(seq "$RUNS"); do
    if [ $((i % 2)) = 1 ]; then
      run scan "$W/bin/qz" scan "$tree"
      run deep "$W/bin/qz" deepscan "$tree"
    else
      run deep "$W/bin/qz" deepscan "$tree"
      run scan "$W/bin/qz" scan "$tree"
    fi
  done
  line "qz deepscan:" deep
  line "qz scan (paired):" scan
  printf '%-28s %6.2f   (goal <= 2); cpu %.2f\n' "ratio deepscan/scan:" "$(ratios deep scan)" "$(cpuratios deep scan)"
done
