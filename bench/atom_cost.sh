#!/usr/bin/env bash
# Where the rule set's matching time goes, string by string (see bench/atom_cost.cpp).
#
#   bench/atom_cost.sh [--top N] [--every K] [--rules FILE]... [--atoms TABLE|none] TREE...
#
# Scans every K-th regular file of the trees (default every file) with the rules of data/yara
# (or the --rules files) and prints: the atom hits and pattern verifications of the whole set
# (counts, so they compare across runs on a busy machine), then the strings that cost the most
# verification time with the atoms the automaton keys them on, the strings with the most atom
# hits, and the rules by verification time. A string keyed on a short or common atom ("GET",
# "as", "15") is verified wherever that atom occurs: spell the pattern so that a longer,
# rarer literal is its atom.
#
# The rules are compiled with the atom quality table the rule packer uses (data/atom_quality.bin);
# --atoms none shows the compiler's own choice of atoms.
#
# Environment: BUILD_DIR (default <repo>/build-bench).
set -euo pipefail
ROOT=$(cd "$(dirname "$0")/.." && pwd)
BUILD_DIR=${BUILD_DIR:-$ROOT/build-bench}
top=25 every=1 rules=() atoms=$ROOT/data/atom_quality.bin
while [ $# -gt 0 ]; do
  case "$1" in
    --top) top=$2; shift 2 ;;
    --every) every=$2; shift 2 ;;
    --rules) rules+=("$2"); shift 2 ;;
    --atoms) atoms=$2; shift 2 ;;
    -h|--help) sed -n 2,17p "$0"; exit 0 ;;
    *) break ;;
  esac
done
[ $# -ge 1 ] || { sed -n 2,17p "$0"; exit 2; }
[ ${#rules[@]} -gt 0 ] || rules=("$ROOT"/data/yara/*.yar)
# (An existing build folder is used as it is configured.)
[ -f "$BUILD_DIR/build.ninja" ] || cmake -S "$ROOT" -B "$BUILD_DIR" -G Ninja >/dev/null
ninja -C "$BUILD_DIR" atom_cost >/dev/null
list=$(mktemp)
trap 'rm -f "$list"' EXIT
find "$@" -type f -print | sort | awk -v k="$every" 'NR % k == 0' > "$list"
atomArgs=()
[ "$atoms" = none ] || atomArgs=(--atoms "$atoms")
"$BUILD_DIR/engine/atom_cost" --top "$top" "${atomArgs[@]}" "${rules[@]}" -- "$list"
