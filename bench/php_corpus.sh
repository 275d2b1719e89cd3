#!/usr/bin/env bash
# Corpus check of the deobfuscating PHP interpreter: runs every .php file of
# the given folders (default: the folders listed in QZ_PHP_CORPUS, separated
# by colons) through the engine, 5 s per
# file in a confined child, and prints the share of files whose output shows a
# decoded layer, with the commonest reasons for files that show none.
#   bench/php_corpus.sh [BUILD_DIR] [DIR...]
set -euo pipefail
ROOT=$(cd "$(dirname "$0")/.." && pwd)
BUILD=${1:-$ROOT/build}
shift || true
DIRS=("$@")
if [ ${#DIRS[@]} -eq 0 ]; then
  IFS=: read -r -a DIRS <<<"${QZ_PHP_CORPUS:-}"
fi
if [ ${#DIRS[@]} -eq 0 ]; then
  echo "usage: bench/php_corpus.sh [BUILD_DIR] DIR... (or set QZ_PHP_CORPUS=DIR:DIR)" >&2
  exit 2
fi
cmake --build "$BUILD" --target qz_php_corpus_check >/dev/null
"$BUILD/phpengine/qz_php_corpus_check" -t 5 "${DIRS[@]}"
