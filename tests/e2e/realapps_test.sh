#!/usr/bin/env bash
# Real applications from Debian packages: the production rules flag none of their files black,
# and only the files listed below (each with the reason) suspicious. Runs `qz scan` when $QZ_BIN
# has a scan command, else the yara CLI with the same rule sources.
#
# The packages are downloaded with `apt-get download` into a cache outside the clone
# ($QZ_REALAPPS_CACHE, default /var/cache/qz/realapps when writable, else ~/.cache/qz/realapps)
# and unpacked there with `dpkg -x`. Exits 77 (skipped) when they can be neither downloaded nor
# found in the cache.
set -euo pipefail
: "${QZ_SOURCE_DIR:=$(cd "$(dirname "$0")/../.." && pwd)}"
# shellcheck source=../fixtures/detection/scan_helpers.sh
source "$QZ_SOURCE_DIR/tests/fixtures/detection/scan_helpers.sh"

# Suspicious verdicts accepted on these trees, by path below the unpacked package
# ("<package>/<path inside the package>"), each with its reason. Black is never accepted.
declare -A allowed_suspicious=(
)

cache=${QZ_REALAPPS_CACHE:-}
if [ -z "$cache" ]; then
  if mkdir -p /var/cache/qz/realapps 2>/dev/null && [ -w /var/cache/qz/realapps ]; then
    cache=/var/cache/qz/realapps
  else
    cache=${XDG_CACHE_HOME:-$HOME/.cache}/qz/realapps
  fi
fi
mkdir -p "$cache/debs" "$cache/unpacked"

mapfile -t pkgs < <(grep -v '^\s*#' "$QZ_SOURCE_DIR/tests/fixtures/detection/realapps_packages.txt" | grep -v '^\s*$')

# Download what the cache lacks (apt-get download fetches the candidate version).
missing=()
for p in "${pkgs[@]}"; do
  ls "$cache/debs/${p}_"*.deb >/dev/null 2>&1 || missing+=("$p")
done
if [ ${#missing[@]} -gt 0 ]; then
  (cd "$cache/debs" && apt-get download "${missing[@]}" >/dev/null 2>"$cache/download.err") || true
fi

root=$(mktemp -d /tmp/qz-realapps.XXXXXX)
work=$(mktemp -d /tmp/qz-realapps-work.XXXXXX)
trap 'rm -rf "$root" "$work"' EXIT
have=0
for p in "${pkgs[@]}"; do
  deb=$(ls -t "$cache/debs/${p}_"*.deb 2>/dev/null | head -1 || true)
  if [ -z "$deb" ]; then
    echo "missing package: $p"
    continue
  fi
  # Unpack once per package version; link the unpacked tree into this run's scan root.
  key=$(basename "$deb" .deb)
  if [ ! -d "$cache/unpacked/$key" ]; then
    rm -rf "$cache/unpacked/$key.tmp"
    dpkg -x "$deb" "$cache/unpacked/$key.tmp"
    mv "$cache/unpacked/$key.tmp" "$cache/unpacked/$key"
  fi
  cp -al "$cache/unpacked/$key" "$root/$p" 2>/dev/null || cp -a "$cache/unpacked/$key" "$root/$p"
  have=$((have + 1))
done
if [ $have -eq 0 ]; then
  echo "SKIP: none of the packages could be downloaded or found in $cache"
  cat "$cache/download.err" 2>/dev/null || true
  exit 77
fi
if [ $have -lt ${#pkgs[@]} ]; then
  echo "FAIL: only $have of ${#pkgs[@]} packages available"
  cat "$cache/download.err" 2>/dev/null || true
  exit 1
fi

files=$(find "$root" -type f | wc -l)
detection_scan "$root" "$work/verdicts.txt"
echo "mode: $DETECTION_MODE, files: $files"

fail=0 susp=0
while IFS=$'\t' read -r kind why path; do
  rel=${path#"$root"/}
  if [ "$kind" = black ]; then
    echo "FAIL: black ($why): $rel"
    fail=1
  else
    susp=$((susp + 1))
    if [ -z "${allowed_suspicious[$rel]:-}" ]; then
      echo "FAIL: unexpected suspicious ($why): $rel"
      fail=1
    fi
  fi
done <"$work/verdicts.txt"

# At most one suspicious file per 10,000 scanned.
if [ $((susp * 10000)) -gt "$files" ] && [ $susp -gt 0 ]; then
  echo "FAIL: $susp suspicious files among $files, more than 1 per 10,000"
  fail=1
fi
[ $fail -eq 0 ] && echo "ok: $files files, 0 black, $susp suspicious"
exit $fail
