#!/usr/bin/env bash
# Builds qz and runs every test (unit and end-to-end).
set -euo pipefail
ROOT=$(cd "$(dirname "$0")/.." && pwd)
BUILD=${QZ_BUILD_DIR:-$ROOT/build}

bash "$ROOT/scripts/build.sh"
cd "$BUILD"
ctest --output-on-failure -j2
