#!/usr/bin/env bash
# Deep scan throughput on real, benign PHP: 2,000 files of WordPress (Debian's
# package, unpacked under /var/cache/qz). Prints files per second of
#   - qz scan (no decoding), for reference;
#   - qz deepscan (long-lived sandboxed workers), with 1 and 2 workers;
#   - the decoding path alone with long-lived workers (deepscan_bench reuse);
#   - the baseline: a fresh worker process, hence a fresh interpreter, per file
#     (deepscan_bench fresh);
# and the ratio of deepscan to the baseline.
#
#   bench/deepscan_bench.sh [BUILD_DIR] [FILES]
set -euo pipefail
ROOT=$(cd "$(dirname "$0")/.." && pwd)
BUILD=${1:-$ROOT/build}
N=${2:-2000}
CACHE=${QZ_BENCH_CACHE:-/var/cache/qz/bench-deep}

cmake --build "$BUILD" --target qz deepscan_bench >/dev/null

# The application tree: Debian's wordpress package, unpacked once.
WP=$CACHE/wordpress
if [ ! -d "$WP/usr/share/wordpress" ]; then
  mkdir -p "$CACHE/debs" "$WP"
  (cd "$CACHE/debs" && apt-get download wordpress >/dev/null)
  dpkg -x "$CACHE"/debs/wordpress_*.deb "$WP"
fi

W=$(mktemp -d /tmp/qz-deepbench.XXXXXX)
trap 'rm -rf "$W"' EXIT
mkdir -p "$W/bin" "$W/tree" "$W/run"
cp "$BUILD/qz" "$W/bin/qz"
# The first N PHP files in path order, copied with their relative paths.
(cd "$WP" && find . -name '*.php' -type f | LC_ALL=C sort | head -n "$N") >"$W/list"
(cd "$WP" && tar cf - -T "$W/list") | (cd "$W/tree" && tar xf -)
sed "s|^\./|$W/tree/|" "$W/list" >"$W/abslist"
n=$(wc -l <"$W/abslist")
echo "tree: $n PHP files from $(basename "$(ls "$CACHE"/debs/wordpress_*.deb 2>/dev/null || echo wordpress)"), $(du -sh "$W/tree" | cut -f1)"

export QZ_LANG=en-US TERM=dumb
cd "$W/run"
rate() {  # label, command…
  local label=$1
  shift
  local t0 t1
  t0=$(date +%s.%N)
  "$@" >/dev/null 2>"$W/err" || { cat "$W/err" >&2; echo "$label failed" >&2; exit 1; }
  t1=$(date +%s.%N)
  python3 -c "import sys; t=float(sys.argv[2])-float(sys.argv[1]); print('%-34s %7.2f s  %8.1f files/s' % (sys.argv[3], t, int(sys.argv[4])/t))" \
    "$t0" "$t1" "$label" "$n" | tee -a "$W/rates"
}
rate "qz scan (no decoding)" "$W/bin/qz" scan "$W/tree"
rate "qz deepscan, 1 worker" "$W/bin/qz" deepscan "$W/tree"
QZ_PHPDEEP_BATCH=2 rate "qz deepscan, 2 workers" "$W/bin/qz" deepscan "$W/tree"
"$BUILD/decoders/phpdeep/deepscan_bench" reuse "$W/abslist" 1
"$BUILD/decoders/phpdeep/deepscan_bench" fresh "$W/abslist" | tee "$W/fresh"
deep=$(grep 'deepscan, 1 worker' "$W/rates" | awk '{print $(NF-1)}')
base=$(sed -E 's/.*= ([0-9.]+) files\/s.*/\1/' "$W/fresh")
python3 -c "import sys; print('deepscan (1 worker) / fresh-process baseline: %.1fx' % (float(sys.argv[1])/float(sys.argv[2])))" "$deep" "$base"
