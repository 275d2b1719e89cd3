#!/usr/bin/env bash
# Builds the libFuzzer targets with clang in their own build folder and runs
# each one for a while over its seed corpus (tests/fuzz/corpus/<target>).
#
#   tests/fuzz/run.sh [seconds per target]      (default 10)
#
# Environment: QZ_FUZZ_BUILD_DIR (default build-fuzz/ in the clone), QZ_JOBS
# (default 2). New inputs found go to a scratch corpus, not into the clone; a
# crash leaves its input in the current folder and fails the script.
set -euo pipefail
ROOT=$(cd "$(dirname "$0")/../.." && pwd)
BUILD=${QZ_FUZZ_BUILD_DIR:-$ROOT/build-fuzz}
SECONDS_EACH=${1:-10}
JOBS=${QZ_JOBS:-2}

CC=clang CXX=clang++ cmake -S "$ROOT" -B "$BUILD" -G Ninja -DQZ_FUZZ=ON -DCMAKE_BUILD_TYPE=RelWithDebInfo >/dev/null
cmake --build "$BUILD" -j "$JOBS" --target qz_fuzzers

[ "$SECONDS_EACH" -gt 0 ] || exit 0
SCRATCH=$(mktemp -d)
trap 'rm -rf "$SCRATCH"' EXIT
status=0
for name in asp_decode rule_decrypt scan_war bspatch deep_frames config cloud_answer edge_segments; do
  mkdir -p "$SCRATCH/$name"
  echo "== fuzz_$name for ${SECONDS_EACH}s"
  rc=0
  "$BUILD/tests/fuzz/fuzz_$name" -max_total_time="$SECONDS_EACH" -timeout=10 -rss_limit_mb=2048 -max_len=16384 \
    -print_final_stats=1 "$SCRATCH/$name" "$ROOT/tests/fuzz/corpus/$name" >"$SCRATCH/$name.log" 2>&1 || rc=$?
  grep -E '^stat::(number_of_executed_units|peak_rss_mb)|ERROR|SUMMARY|Test unit written' "$SCRATCH/$name.log" || true
  if [ $rc != 0 ]; then
    tail -40 "$SCRATCH/$name.log"
    status=1
  fi
done
exit $status
