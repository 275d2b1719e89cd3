#!/usr/bin/env bash
# Parallel scanning on real application code (Debian's wordpress, phpmyadmin
# and mediawiki packages, unpacked under /var/cache/qz/realapps/tree, or
# $QZ_REALAPPS; fetched with apt-get download when missing). Prints
#   - wall time of `qz scan` (default thread count) against `yara -r -f -p 2`
#     with the same rules compiled by yarac from data/yara, on the same tree
#     (target ratio <= 1.0 on a 2-core machine);
#   - wall time of `qz deepscan` with 2 scanning threads against 1 thread on
#     the same tree (target ratio <= 0.6), or on its first DEEP_FILES PHP files
#     when that number is given.
#
#   bench/parallel_bench.sh [BUILD_DIR] [DEEP_FILES]
set -euo pipefail
ROOT=$(cd "$(dirname "$0")/.." && pwd)
BUILD=${1:-$ROOT/build}
DEEP_FILES=${2:-}
APPS=${QZ_REALAPPS:-/var/cache/qz/realapps/tree}

for tool in yara yarac; do
  command -v "$tool" >/dev/null || { echo "parallel_bench: $tool is missing" >&2; exit 1; }
done
[ -x "$BUILD/qz" ] || { echo "parallel_bench: build qz in $BUILD first" >&2; exit 1; }

# The application trees: <APPS>/<app> holds the unpacked package (mediawiki with its classes).
unpack_app() {  # unpack_app APP PACKAGE...
  local app=$1 debs
  shift
  [ -d "$APPS/$app" ] && return 0
  debs=$(mktemp -d /tmp/qz-parbench-debs.XXXXXX)
  # apt's notes (e.g. that root downloads unsandboxed) are shown only when the download fails
  (cd "$debs" && apt-get download "$@" >/dev/null 2>"$debs/apt.log") ||
    { cat "$debs/apt.log" >&2; rm -rf "$debs"; echo "parallel_bench: apt-get download $* failed" >&2; exit 1; }
  mkdir -p "$APPS/$app.tmp"
  for deb in "$debs"/*.deb; do dpkg -x "$deb" "$APPS/$app.tmp"; done
  mv "$APPS/$app.tmp" "$APPS/$app"
  rm -rf "$debs"
}
mkdir -p "$APPS"
unpack_app wordpress wordpress
unpack_app phpmyadmin phpmyadmin
unpack_app mediawiki mediawiki mediawiki-classes

W=$(mktemp -d /tmp/qz-parbench.XXXXXX)
trap 'rm -rf "$W"' EXIT
mkdir -p "$W/bin" "$W/tree" "$W/deep" "$W/run"
cp "$BUILD/qz" "$W/bin/qz"
for app in wordpress phpmyadmin mediawiki; do cp -a "$APPS/$app" "$W/tree/"; done
if [ -n "$DEEP_FILES" ]; then
  (cd "$W/tree" && find . -name '*.php' -type f | LC_ALL=C sort | awk -v k="$DEEP_FILES" 'NR <= k' | tar -cf - -T -) | tar -xf - -C "$W/deep"
  DEEP="$W/deep"
else
  DEEP="$W/tree"
fi
yarac -d rule_version=0 "$ROOT"/data/yara/*.yar "$W/rules.yarc"
find "$W/tree" -type f -exec cat {} + >/dev/null  # warm the page cache

export QZ_GEOIP_URL= QZ_API_ENDPOINT= QZ_VERSION_URL= QZ_UPDATE_URL= QZ_LANG=en
unset QZB_DECODER_PHP QZ_PHPDEEP_BATCH
cd "$W/run"
secs() {  # secs COMMAND...: wall seconds of the best of three runs (the machine may be shared)
  local best=
  for _ in 1 2 3; do
    rm -f "$W/bin/data.db"
    local t0 t1
    t0=$(date +%s.%N)
    "$@" >/dev/null 2>&1 || true
    t1=$(date +%s.%N)
    best=$(awk -v a="$t0" -v b="$t1" -v c="$best" 'BEGIN { d = b - a; print (c == "" || d < c) ? d : c }')
  done
  echo "$best"
}

files=$(find "$W/tree" -type f | wc -l)
echo "tree: $files files; cores: $(nproc)"
q=$(secs "$W/bin/qz" scan "$W/tree")
y=$(secs yara -r -f -p 2 -C "$W/rules.yarc" "$W/tree")
awk -v q="$q" -v y="$y" 'BEGIN {
  printf "qz scan (default threads): %.2f s\n", q
  printf "yara -r -f -p 2:           %.2f s\n", y
  printf "ratio qz/yara:             %.2f (target <= 1.0)\n", q / y }'

dfiles=$(find "$DEEP" -type f | wc -l)
dphp=$(find "$DEEP" -type f -name '*.php' | wc -l)
echo "deep tree: $dfiles files, $dphp of them PHP"
d1=$(QZ_SCAN_THREADS=1 secs "$W/bin/qz" deepscan "$DEEP")
d2=$(QZ_SCAN_THREADS=2 secs "$W/bin/qz" deepscan "$DEEP")
awk -v a="$d1" -v b="$d2" 'BEGIN {
  printf "qz deepscan, 1 thread:     %.2f s\n", a
  printf "qz deepscan, 2 threads:    %.2f s\n", b
  printf "ratio 2/1:                 %.2f (target <= 0.6)\n", b / a }'
