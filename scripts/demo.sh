#!/usr/bin/env bash
# Installs the dependencies, builds qz and shows it at work on the bundled demo site.
set -euo pipefail
ROOT=$(cd "$(dirname "$0")/.." && pwd)
BUILD=${QZ_BUILD_DIR:-$ROOT/build}

QZ_BUILD_DIR="$BUILD" bash "$ROOT/scripts/build.sh"
echo
# A real scan of the demo web root: the summary on the console, every finding in
# build/data.db and the confirmed ones in build/result.csv (beside the executable).
"$BUILD/qz" scan "$ROOT/examples/demo-site"
echo "result.csv:"
cat "$BUILD/result.csv"
