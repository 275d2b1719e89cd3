#!/usr/bin/env bash
# Rebuilds data/atom_quality.bin, the table of byte sequences common in real files that the rule
# packer ranks YARA atoms by (see tools/atom_quality.cpp). The table only changes which literal a
# rule string is keyed on, never what matches, so it needs rebuilding only when the kind of files
# scanned changes a lot; rerun bench/first_scan_bench.sh before and after.
#
#   scripts/make-atom-table.sh TREE...
#
# The committed table was counted over every third file of web application trees (Debian 12's
# packaged PHP, Perl and Java web applications; PHP CMSs and frameworks, ASP.NET, JSP and classic
# ASP applications from public snapshots) and of a Debian 12 /usr/share:
#   scripts/make-atom-table.sh BENIGN/deb BENIGN/gh BENIGN/gh2 BENIGN/gh3 /usr/share
# Environment: BUILD_DIR (default <repo>/build), EVERY (default 3).
set -euo pipefail
ROOT=$(cd "$(dirname "$0")/.." && pwd)
BUILD=${BUILD_DIR:-$ROOT/build}
[ $# -ge 1 ] || { sed -n 2,13p "$0"; exit 2; }
cmake --build "$BUILD" --target qz_atom_quality >/dev/null
"$BUILD/tools/qz_atom_quality" -o "$ROOT/data/atom_quality.bin" -every "${EVERY:-3}" "$@"
