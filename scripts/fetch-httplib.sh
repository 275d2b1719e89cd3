#!/usr/bin/env bash
# Puts cpp-httplib's single header into a build folder.
#
#   fetch-httplib.sh <output-dir>     -> <output-dir>/httplib.h
#
# The header comes from Debian's source package at a pinned version (with the
# package's own patches applied). Every downloaded file is checked against a
# pinned SHA-256 before it is unpacked. Downloads are kept in a cache folder
# (QZ_CACHE_DIR, default ~/.cache/qz) so a rebuild needs no network.
set -euo pipefail

VERSION="0.11.4+ds-1+deb12u1"
declare -A SHA256=(
  [cpp-httplib_0.11.4+ds.orig.tar.xz]=8b1a5df569003b6a4f24c68489bbda5c64aec94697bdc9ebba5d79408b2ae7eb
  [cpp-httplib_0.11.4+ds-1+deb12u1.debian.tar.xz]=a0adf8a38610806f6d94ba69839438635e5e6580775e28ff31d6a081e34f1484
  [cpp-httplib_0.11.4+ds-1+deb12u1.dsc]=a4dde747bbde7cc9fa62cdf50d61140a0eaefb7f1383497ef2d48daf3bf5f9ec
)

OUT=${1:?usage: fetch-httplib.sh <output-dir>}
CACHE=${QZ_CACHE_DIR:-${XDG_CACHE_HOME:-$HOME/.cache}/qz}/cpp-httplib-$VERSION
mkdir -p "$CACHE" "$OUT"

verified() {
  local f
  for f in "${!SHA256[@]}"; do
    [ -f "$CACHE/$f" ] || return 1
    echo "${SHA256[$f]}  $CACHE/$f" | sha256sum --quiet -c - >/dev/null 2>&1 || return 1
  done
}

if ! verified; then
  (cd "$CACHE" && apt-get source --download-only "cpp-httplib=$VERSION" >/dev/null) || {
    echo "fetch-httplib: 'apt-get source cpp-httplib=$VERSION' failed (is a bookworm deb-src entry configured? scripts/install-deps.sh adds one)" >&2
    exit 1
  }
  for f in "${!SHA256[@]}"; do
    if ! echo "${SHA256[$f]}  $CACHE/$f" | sha256sum --quiet -c - >/dev/null 2>&1; then
      echo "fetch-httplib: checksum mismatch for $f; refusing to use it" >&2
      rm -f "$CACHE/$f"
      exit 1
    fi
  done
fi

WORK=$(mktemp -d "${TMPDIR:-/tmp}/qz-httplib.XXXXXX")
trap 'rm -rf "$WORK"' EXIT
# Checksums were verified above; --no-check only skips the signature lookup.
dpkg-source --no-check -x "$CACHE/cpp-httplib_$VERSION.dsc" "$WORK/src" >/dev/null
install -m 0644 "$WORK/src/httplib.h" "$OUT/httplib.h.tmp"
mv -f "$OUT/httplib.h.tmp" "$OUT/httplib.h"
