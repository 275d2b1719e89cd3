#!/usr/bin/env bash
# Installs dependencies (Debian packages) and builds qz into $QZ_BUILD_DIR (default: build/).
# Extra arguments are passed to the CMake configure step.
set -euo pipefail
ROOT=$(cd "$(dirname "$0")/.." && pwd)
BUILD=${QZ_BUILD_DIR:-$ROOT/build}

bash "$ROOT/scripts/install-deps.sh"

cmake -S "$ROOT" -B "$BUILD" -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo "$@"
cmake --build "$BUILD"
