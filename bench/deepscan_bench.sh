#!/usr/bin/env bash
# Deep scan throughput on real, benign PHP: 2,000 files of real applications
# (Debian packages, unpacked under /var/cache/qz). Prints files per second of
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

# Real applications: Debian's wordpress, phpmyadmin and mediawiki packages,
# downloaded and unpacked once. WordPress alone has under 1,000 PHP files in
# Debian, so the tree takes files from each in turn until it holds N.
APPS=(wordpress phpmyadmin mediawiki)
for app in "${APPS[@]}"; do
  if [ ! -d "$CACHE/$app/usr" ]; then
    mkdir -p "$CACHE/debs" "$CACHE/$app"
    (cd "$CACHE/debs" && apt-get download "$app" >/dev/null 2>&1)
    dpkg -x "$CACHE"/debs/"$app"_*.deb "$CACHE/$app"
  fi
done

W=$(mktemp -d /tmp/qz-deepbench.XXXXXX)
trap 'rm -rf "$W"' EXIT
mkdir -p "$W/bin" "$W/tree" "$W/run"
cp "$BUILD/qz" "$W/bin/qz"
: >"$W/abslist"
for app in "${APPS[@]}"; do
  have=$(wc -l <"$W/abslist")
  [ "$have" -lt "$N" ] || break
  (cd "$CACHE/$app" && find . -name '*.php' -type f | LC_ALL=C sort | awk -v k=$((N - have)) 'NR <= k') >"$W/list"
  mkdir -p "$W/tree/$app"
  (cd "$CACHE/$app" && tar cf - -T "$W/list") | (cd "$W/tree/$app" && tar xf -)
  sed "s|^\./|$W/tree/$app/|" "$W/list" >>"$W/abslist"
done
n=$(wc -l <"$W/abslist")
echo "tree: $n PHP files ($(for a in "${APPS[@]}"; do [ -d "$W/tree/$a" ] && printf '%s %s ' "$a" "$(find "$W/tree/$a" -name '*.php' | wc -l)"; done)), $(du -sh "$W/tree" | cut -f1)"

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
