#!/usr/bin/env bash
# Corpus check of the deobfuscating PHP interpreter: runs every .php file of
# the tuning collections (default: /work/corpus/*) through the engine, 5 s per
# file in a confined child, and prints the share of files whose output shows a
# decoded layer, with the commonest reasons for files that show none.
#   bench/php_corpus.sh [BUILD_DIR] [DIR...]
set -euo pipefail
ROOT=$(cd "$(dirname "$0")/.." && pwd)
BUILD=${1:-$ROOT/build}
shift || true
DIRS=("$@")
if [ ${#DIRS[@]} -eq 0 ]; then
  DIRS=(/work/corpus/tennc+webshell /work/corpus/xl7dev+WebShell)
fi
cmake --build "$BUILD" --target qz_php_corpus_check >/dev/null
"$BUILD/phpengine/qz_php_corpus_check" -t 5 "${DIRS[@]}"
