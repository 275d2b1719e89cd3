#!/usr/bin/env bash
# A huge file named .php: a sparse file of SIZE (default 2 GiB) with a
# webshell line at its start is scanned; prints the wall time, the peak
# resident memory (from /usr/bin/time -v), the summary log line about files
# over the scan limit, and whether the webshell at the head was still found.
#   bench/large_file_bench.sh [BUILD_DIR] [SIZE]
set -euo pipefail
ROOT=$(cd "$(dirname "$0")/.." && pwd)
BUILD=${1:-$ROOT/build}
SIZE=${2:-2G}
W=$(mktemp -d)
trap 'rm -rf "$W"' EXIT
mkdir -p "$W/bin" "$W/site"
cp "$BUILD/qz" "$W/bin/qz"
printf '<?php eval($_POST["x"]);?>\n' >"$W/site/huge.php"
truncate -s "$SIZE" "$W/site/huge.php"
export QZ_GEOIP_URL= QZ_API_ENDPOINT= QZ_VERSION_URL= QZ_UPDATE_URL= QZ_LANG=en
cd "$W"
/usr/bin/time -v "$W/bin/qz" scan site >"$W/out" 2>"$W/err" || true
wall=$(sed -n 's/.*Elapsed (wall clock) time (h:mm:ss or m:ss): //p' "$W/err")
rss=$(sed -n 's/.*Maximum resident set size (kbytes): //p' "$W/err")
echo "file: $(stat -c %s "$W/site/huge.php") bytes (sparse)"
echo "wall time: $wall"
echo "peak RSS: $((rss / 1024)) MiB"
grep -h "scan limit" "$W/err" | sed 's/^/log: /' || true
echo "black rows: $(sqlite3 -readonly "$W/bin/data.db" 'SELECT count(*) FROM tbl_b')"
