#!/usr/bin/env bash
# Scan throughput of the engine against the yara command-line tool.
#
# Generates a tree of web-application files outside the repository (once; it
# is reused while it exists), compiles the production rules in data/yara with
# yarac (fixture rules when there are none), then scans the tree
# single-threaded through one scan session (engine_bench: YARA in fast mode,
# MD5 and fuzzy hash of every file, the fuzzy-hash table of data/ssdeep.csv)
# and through `yara -r -f -p 1` with the same compiled rules. Each side runs
# twice after a warm-up read of the tree; the better run counts.
#
# Environment: BUILD_DIR (default <repo>/build-bench), BENCH_DIR (default
# ${TMPDIR:-/tmp}/qz-engine-bench), BENCH_FILES (default 20000).
set -euo pipefail

ROOT=$(cd "$(dirname "$0")/.." && pwd)
BUILD_DIR=${BUILD_DIR:-$ROOT/build-bench}
BENCH_DIR=${BENCH_DIR:-${TMPDIR:-/tmp}/qz-engine-bench}
BENCH_FILES=${BENCH_FILES:-20000}
TREE=$BENCH_DIR/tree-$BENCH_FILES

for tool in yara yarac python3; do
  command -v "$tool" >/dev/null || { echo "engine_bench: $tool is missing (scripts/install-deps.sh)" >&2; exit 1; }
done

if [ ! -x "$BUILD_DIR/engine/engine_bench" ]; then
  cmake -S "$ROOT" -B "$BUILD_DIR" -G Ninja -DCMAKE_BUILD_TYPE=Release >/dev/null
  ninja -C "$BUILD_DIR" -j2 engine_bench >/dev/null
fi
BENCH=$BUILD_DIR/engine/engine_bench

mkdir -p "$BENCH_DIR"
if [ ! -f "$TREE.complete" ]; then
  rm -rf "$TREE"
  echo "generating $BENCH_FILES files in $TREE ..."
  python3 "$ROOT/bench/engine_bench_gen.py" "$TREE" "$BENCH_FILES"
  touch "$TREE.complete"
fi

RULES=$BENCH_DIR/rules.yarc
shopt -s nullglob
SOURCES=("$ROOT"/data/yara/*.yar)
if [ ${#SOURCES[@]} -eq 0 ]; then
  SOURCES=("$BENCH_DIR/fixture.yar")
  cat >"${SOURCES[0]}" <<'YAR'
rule php_eval_input { meta: handle = 1 strings: $a = /eval\s*\(\s*\$_(POST|GET|REQUEST)/ condition: $a }
rule php_assert_b64 { meta: handle = 0 strings: $a = "assert(base64_decode" condition: $a }
rule generic_shell { meta: handle = 1 strings: $a = "shell_exec(" $b = "passthru(" condition: any of them }
YAR
fi
yarac -d rule_version=0 "${SOURCES[@]}" "$RULES"
SSDEEP=()
[ -f "$ROOT/data/ssdeep.csv" ] && SSDEEP=("$ROOT/data/ssdeep.csv")

# Warm the page cache so both sides read from memory.
find "$TREE" -type f -exec cat {} + >/dev/null

now() { date +%s.%N; }
best() { awk -v a="$1" -v b="$2" 'BEGIN { print (a < b) ? a : b }'; }

run_session() {
  local t0 t1
  t0=$(now)
  "$BENCH" "$RULES" "${SSDEEP[@]}" -- "$TREE" >"$BENCH_DIR/session.out"
  t1=$(now)
  awk -v a="$t0" -v b="$t1" 'BEGIN { printf "%.3f", b - a }'
}
run_yara() {
  local t0 t1
  t0=$(now)
  yara -r -f -p 1 -C "$RULES" "$TREE" >"$BENCH_DIR/yara.out" 2>/dev/null || true
  t1=$(now)
  awk -v a="$t0" -v b="$t1" 'BEGIN { printf "%.3f", b - a }'
}

s1=$(run_session); y1=$(run_yara); s2=$(run_session); y2=$(run_yara)
S=$(best "$s1" "$s2")
Y=$(best "$y1" "$y2")
FILES=$(find "$TREE" -type f | wc -l)
BYTES=$(du -sb "$TREE" | cut -f1)

echo "tree:     $FILES files, $((BYTES / 1048576)) MiB, rules: ${#SOURCES[@]} file(s), fuzzy table: ${SSDEEP[*]:-none}"
echo "session:  $(cat "$BENCH_DIR/session.out")"
echo "yara -r:  $(wc -l <"$BENCH_DIR/yara.out") matches"
awk -v f="$FILES" -v s="$S" -v y="$Y" 'BEGIN {
  printf "session:  %.3f s  %8.0f files/s\n", s, f / s
  printf "yara -r:  %.3f s  %8.0f files/s\n", y, f / y
  printf "ratio:    %.2f (session time / yara time; target <= 1.25)\n", s / y
}'
