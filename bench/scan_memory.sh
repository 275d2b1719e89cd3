#!/usr/bin/env bash
# Memory and progress of `qz scan` over large trees of small files: prints the
# peak resident set size, wall time, files per second and how many distinct
# progress lines were drawn, for each tree size (default 10000 and 100000).
# Usage: bench/scan_memory.sh [qz-binary] [sizes...]
set -euo pipefail
ROOT=$(cd "$(dirname "$0")/.." && pwd)
QZ=${1:-${QZ_BIN:-$ROOT/build/qz}}
shift || true
SIZES=("$@")
[ ${#SIZES[@]} -gt 0 ] || SIZES=(10000 100000)
W=$(mktemp -d)
trap 'rm -rf "$W"' EXIT
mkdir -p "$W/bin"
cp "$QZ" "$W/bin/qz"

printf '%-8s %10s %9s %9s %14s\n' files peak_rss_kb wall_s files/s progress_lines
for n in "${SIZES[@]}"; do
  rm -rf "$W/tree"
  python3 - "$W/tree" "$n" <<'PY'
import os, sys
root, n = sys.argv[1], int(sys.argv[2])
per = 1000
for k in range(n):
    d = f"{root}/d{k // per:04}"
    if k % per == 0:
        os.makedirs(d)
    with open(f"{d}/f{k % per:04}.php", "w") as f:
        f.write(f"<?php echo 'page {k}';\n" if k % 500 else '<?php eval($_POST["x"]);?>\n')
PY
  (cd "$W" && env QZ_LANG=en QZ_GEOIP_URL= QZ_API_ENDPOINT= /usr/bin/time -v "$W/bin/qz" scan tree >"$W/out" 2>"$W/time")
  rss=$(awk -F: '/Maximum resident set size/ {gsub(/ /, "", $2); print $2}' "$W/time")
  wall=$(awk '/Elapsed \(wall clock\)/ {print $NF}' "$W/time" | awk -F: '{ if (NF == 3) print $1*3600 + $2*60 + $3; else print $1*60 + $2 }')
  lines=$(tr '\r' '\n' <"$W/out" | grep -c 'iters/sec' || true)
  rate=$(awk -v n="$n" -v w="$wall" 'BEGIN { printf "%.0f", (w > 0 ? n / w : 0) }')
  printf '%-8s %10s %9s %9s %14s\n' "$n" "$rss" "$wall" "$rate" "$lines"
done
