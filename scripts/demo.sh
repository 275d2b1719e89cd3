#!/usr/bin/env bash
# Builds qz and scans the bundled demo site.
set -euo pipefail
ROOT=$(cd "$(dirname "$0")/.." && pwd)
BUILD=${QZ_BUILD_DIR:-$ROOT/build}

bash "$ROOT/scripts/build.sh"
"$BUILD/qz" help
