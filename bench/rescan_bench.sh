#!/usr/bin/env bash
# Incremental rescans. On a tree (by default a generated one of 100,000
# web-application files; a tree given as argument is copied first, since 1% of
# its files are touched), with the repository's PHP shell fixtures added so
# that the results are not empty, prints the medians over RUNS
# rounds of
#   - the first scan (no incremental state),
#   - a rescan of the unchanged tree, and its speed-up (goal >= 20),
#   - a rescan after touching 1% of the files (new modification time),
# and whether the unchanged rescan left the same data.db rows, summary
# counters and result.csv bytes as the first scan (times apart).
#
#   bench/rescan_bench.sh [TREE]
#
# Environment: BUILD_DIR (default <repo>/build), RUNS (default 3), BENCH_DIR
# (where the generated tree is kept, default /tmp/qz-speed-bench), BENCH_FILES
# (size of the generated tree, default 100000), MODE (scan or deepscan,
# default scan).
set -euo pipefail
ROOT=$(cd "$(dirname "$0")/.." && pwd)
BUILD=${BUILD_DIR:-$ROOT/build}
RUNS=${RUNS:-3}
MODE=${MODE:-scan}
BENCH_DIR=${BENCH_DIR:-/tmp/qz-speed-bench}
BENCH_FILES=${BENCH_FILES:-100000}

for tool in sqlite3 python3 /usr/bin/time; do
  command -v "$tool" >/dev/null || { echo "rescan_bench: $tool is missing" >&2; exit 1; }
done
[ -x "$BUILD/qz" ] || { echo "rescan_bench: build qz in $BUILD first" >&2; exit 1; }

SRC=${1:-}
if [ -z "$SRC" ]; then
  SRC=$BENCH_DIR/tree-$BENCH_FILES
  if [ ! -f "$SRC.complete" ]; then
    rm -rf "$SRC"
    mkdir -p "$BENCH_DIR"
    echo "generating $BENCH_FILES files in $SRC ..."
    python3 "$ROOT/bench/engine_bench_gen.py" "$SRC" "$BENCH_FILES"
    touch "$SRC.complete"
  fi
fi
[ -d "$SRC" ] || { echo "rescan_bench: no tree at $SRC" >&2; exit 1; }

W=$(mktemp -d /tmp/qz-rescan.XXXXXX)
trap 'rm -rf "$W"' EXIT
mkdir -p "$W/bin" "$W/run"
cp "$BUILD/qz" "$W/bin/qz"
if [ -n "${1:-}" ]; then
  TREE=$W/tree
  mkdir -p "$TREE"
  cp -a "$SRC/." "$TREE/"  # touched below: never the original
else
  TREE=$SRC  # generated here: touching it does no harm
fi
mkdir -p "$TREE/zz-shells"
cp -a "$ROOT"/tests/fixtures/detection/php/shells/. "$TREE/zz-shells/" 2>/dev/null || true
find "$TREE" -type f -exec cat {} + >/dev/null  # warm the page cache
files=$(find "$TREE" -type f | wc -l)

export QZ_GEOIP_URL= QZ_API_ENDPOINT= QZ_VERSION_URL= QZ_UPDATE_URL= QZ_LANG=en
unset QZB_DECODER_PHP QZ_PHPDEEP_BATCH QZ_SCAN_THREADS
cd "$W/run"

# timed NAME: one scan of the tree; appends "wall_seconds peak_kib cpu_seconds" to $W/NAME.
timed() {
  /usr/bin/time -f "%e %M %U %S" -o "$W/t" "$W/bin/qz" "$MODE" "$TREE" >"$W/out.$1" 2>&1 || true
  awk '{ print $1, $2, $3 + $4 }' "$W/t" >>"$W/$1"
}
median() { sort -g | awk '{ v[NR] = $1 } END { if (NR == 0) print "nan"; else if (NR % 2) print v[(NR + 1) / 2]; else print (v[NR / 2] + v[NR / 2 + 1]) / 2 }'; }
col() { awk -v c="$2" '{ print $c }' "$W/$1"; }
# The stored results without times: every row of tbl_b and tbl_s, the summary
# counters, and result.csv.
results() {
  sqlite3 "$W/bin/data.db" "SELECT * FROM tbl_b; SELECT * FROM tbl_s;
    SELECT bcount, wcount, scount, cloudvalid, jwcount, jbcount, mcount, fcount, size, rulever, appver FROM tbl_summary;"
  cat "$W/run/result.csv" 2>/dev/null || true
}

same=yes
for i in $(seq "$RUNS"); do
  rm -f "$W"/bin/data.db "$W"/bin/scan_state.db "$W"/bin/scan_state.db-* "$W/run/result.csv"
  timed first
  results >"$W/first.results"
  timed unchanged
  results >"$W/unchanged.results"
  cmp -s "$W/first.results" "$W/unchanged.results" || same=no
  # 1% of the files, spread over the tree, get a new modification time.
  find "$TREE" -type f | LC_ALL=C sort | awk -v r="$i" 'NR % 100 == r % 100' | xargs -d '\n' touch
  timed touched
done

first=$(col first 1 | median)
unchanged=$(col unchanged 1 | median)
touched=$(col touched 1 | median)
echo "tree: $files files ($SRC); mode: $MODE; runs: $RUNS; cores: $(nproc)"
line() {  # line LABEL NAME
  printf '%-34s %7.2f s  peak %5.1f MB  cpu %7.2f s\n' "$1" "$(col "$2" 1 | median)" \
    "$(col "$2" 2 | median | awk '{ print $1 / 1024 }')" "$(col "$2" 3 | median)"
}
line "first scan:" first
line "rescan, unchanged:" unchanged
line "rescan, 1% of the files touched:" touched
awk -v f="$first" -v u="$unchanged" -v t="$touched" 'BEGIN {
  printf "speed-up, unchanged rescan:        %7.1f x (goal >= 20)\n", (u > 0 ? f / u : 0)
  printf "speed-up, 1%% touched:              %7.1f x\n", (t > 0 ? f / t : 0) }'
echo "unchanged rescan gives the first scan's rows, counters and result.csv: $same"
echo "found by the first scan: $(sqlite3 "$W/bin/data.db" 'SELECT bcount, scount FROM tbl_summary' | tr '|' ' ') (black, suspicious)"
