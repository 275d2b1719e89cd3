#!/usr/bin/env bash
# Builds qz and runs every test: unit and end-to-end tests on the release
# build (build/), then the unit tests again in a sanitizer build
# (AddressSanitizer + UndefinedBehaviorSanitizer, build-asan/).
#
# Environment: QZ_BUILD_DIR, QZ_ASAN_BUILD_DIR (build folders),
# QZ_SKIP_SANITIZE=1 (skip the sanitizer build), QZ_JOBS (default 2),
# QZ_SKIP_FUZZ=1 (skip the fuzz targets), QZ_FUZZ_SECONDS (run time of each, default 10).
set -uo pipefail
ROOT=$(cd "$(dirname "$0")/.." && pwd)
BUILD=${QZ_BUILD_DIR:-$ROOT/build}
ASAN_BUILD=${QZ_ASAN_BUILD_DIR:-$ROOT/build-asan}
JOBS=${QZ_JOBS:-2}
status=0

step() { printf '\n== %s\n' "$*"; }

step "release build ($BUILD)"
QZ_BUILD_DIR="$BUILD" bash "$ROOT/scripts/build.sh" || exit 1

step "unit and end-to-end tests"
(cd "$BUILD" && ctest --output-on-failure -j "$JOBS") || status=1

if [ "${QZ_SKIP_SANITIZE:-0}" != 1 ]; then
  step "sanitizer build of the unit tests ($ASAN_BUILD)"
  if QZ_BUILD_DIR="$ASAN_BUILD" QZ_BUILD_WHAT=unit QZ_SKIP_DEPS=1 bash "$ROOT/scripts/build.sh" -DQZ_SANITIZE=ON; then
    step "unit tests under the sanitizers"
    (cd "$ASAN_BUILD" &&
      ASAN_OPTIONS=${ASAN_OPTIONS:-detect_leaks=1:abort_on_error=0} \
      UBSAN_OPTIONS=${UBSAN_OPTIONS:-print_stacktrace=1:halt_on_error=1} \
      ctest --output-on-failure -j "$JOBS" -L unit) || status=1
  else
    status=1
  fi
fi

if [ "${QZ_SKIP_FUZZ:-0}" != 1 ]; then
  step "libFuzzer targets: clang build and a short run of each (build-fuzz/)"
  QZ_JOBS="$JOBS" bash "$ROOT/tests/fuzz/run.sh" "${QZ_FUZZ_SECONDS:-10}" || status=1
fi

if [ $status = 0 ]; then step "all tests passed"; else step "TESTS FAILED"; fi
exit $status
