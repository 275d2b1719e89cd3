#!/usr/bin/env bash
# Installs the dependencies, builds qz and shows it at work on the bundled demo site.
set -euo pipefail
ROOT=$(cd "$(dirname "$0")/.." && pwd)
BUILD=${QZ_BUILD_DIR:-$ROOT/build}

QZ_BUILD_DIR="$BUILD" bash "$ROOT/scripts/build.sh"
echo
"$BUILD/qz" help
