#!/usr/bin/env bash
# Corpus check of the deobfuscating PHP interpreter: runs every .php file of
# the given folders through the engine, 5 s per file in a confined child, and
# prints the share of files whose output shows a decoded layer (eval/assert/
# preg_replace lines), the share with a sink line (system(...);, new COM(...);,
# ...), the share with either, and the commonest reasons for code-building
# files that show no layer.
#
#   bench/php_corpus.sh [-b BUILD_DIR] DIR...
#
# Without DIR arguments the folders come from QZ_CORPUS_DIRS (separated by
# colons). BUILD_DIR (default: build/ in the clone, or QZ_BUILD_DIR) is
# configured with the interpreter; the measuring tool is built there.
set -euo pipefail
ROOT=$(cd "$(dirname "$0")/.." && pwd)
BUILD=${QZ_BUILD_DIR:-$ROOT/build}
if [ "${1:-}" = -b ]; then
  BUILD=$2
  shift 2
fi
DIRS=("$@")
if [ ${#DIRS[@]} -eq 0 ] && [ -n "${QZ_CORPUS_DIRS:-}" ]; then
  IFS=: read -r -a DIRS <<<"$QZ_CORPUS_DIRS"
fi
if [ ${#DIRS[@]} -eq 0 ]; then
  echo "usage: $0 [-b BUILD_DIR] DIR... (or QZ_CORPUS_DIRS=DIR:DIR...)" >&2
  exit 2
fi
cmake --build "$BUILD" --target qz_php_corpus_check >/dev/null
"$BUILD/phpengine/qz_php_corpus_check" -t 5 "${DIRS[@]}"
