#!/usr/bin/env bash
# Installs the dependencies (Debian packages) and builds qz.
#
#   scripts/build.sh [extra CMake configure arguments...]
#
# Environment:
#   QZ_BUILD_DIR   build folder (default: build/ in the clone); the executable is $QZ_BUILD_DIR/qz
#   QZ_BUILD_TYPE  CMake build type (default: RelWithDebInfo)
#   QZ_BUILD_WHAT  "all" (default) or "unit" (only the unit-test executables)
#   QZ_JOBS        parallel build jobs (default: 2)
#   QZ_SKIP_DEPS=1 skip the dependency check (already done by the caller)
set -euo pipefail
ROOT=$(cd "$(dirname "$0")/.." && pwd)
BUILD=${QZ_BUILD_DIR:-$ROOT/build}
JOBS=${QZ_JOBS:-2}
WHAT=${QZ_BUILD_WHAT:-all}

if [ "${QZ_SKIP_DEPS:-0}" != 1 ]; then
  bash "$ROOT/scripts/install-deps.sh"
fi

CMAKE_ARGS=(-G Ninja -DCMAKE_BUILD_TYPE="${QZ_BUILD_TYPE:-RelWithDebInfo}")

# --- Components built outside CMake -------------------------------------------
# Parts that are built from Debian source packages and cached outside the clone
# are prepared here, and hand their install prefix to CMake through CMAKE_ARGS.
# ------------------------------------------------------------------------------
# The patched static PHP interpreter (about 10 minutes on 2 cores when cold;
# a warm run finds it in /var/cache/qz and does nothing).
QZ_PHP_PREFIX=$(QZ_PHP_JOBS="$JOBS" bash "$ROOT/scripts/build-php.sh")
CMAKE_ARGS+=(-DQZ_PHP_PREFIX="$QZ_PHP_PREFIX")

cmake -S "$ROOT" -B "$BUILD" "${CMAKE_ARGS[@]}" "$@"
if [ "$WHAT" = unit ]; then
  mapfile -t targets < <(ninja -C "$BUILD" -t targets all | sed -n 's/^\(unit_[A-Za-z0-9_]*\): phony$/\1/p' | sort -u)
  if [ ${#targets[@]} -gt 0 ]; then
    cmake --build "$BUILD" -j "$JOBS" --target "${targets[@]}"
  fi
else
  cmake --build "$BUILD" -j "$JOBS"
fi
