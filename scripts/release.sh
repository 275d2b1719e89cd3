#!/usr/bin/env bash
# Makes the release artifacts of qz:
#   qz                               the stripped, statically linked executable
#   qz.sha256                        its SHA-256 (sha256sum format)
#   qz-VERSION-linux-amd64.tar.gz    the executable, man page, example systemd units, README
#   qz_VERSION_amd64.deb             the Debian package (dpkg-deb): /opt/qzguard/bin/qz,
#                                    /usr/bin/qz -> it, qz(1), qz-scan.service/.timer (not enabled)
#   SHA256SUMS                       SHA-256 of all of the above
# and lists them with their sizes and SHA-256.
#
#   scripts/release.sh [OUTDIR]      (default: dist/ in the clone)
#
# Environment:
#   QZ_BIN        use this built executable instead of building one
#   QZ_BUILD_DIR  build folder to build the executable in (default: build/ in the clone)
set -euo pipefail
ROOT=$(cd "$(dirname "$0")/.." && pwd)
OUT=${1:-$ROOT/dist}
BUILD=${QZ_BUILD_DIR:-$ROOT/build}

die() {
  echo "release: $*" >&2
  exit 1
}
for t in strip dpkg-deb tar gzip sha256sum; do command -v "$t" >/dev/null || die "$t is not installed"; done

# --- the executable ----------------------------------------------------------
if [ -n "${QZ_BIN:-}" ]; then
  BIN=$QZ_BIN
else
  if [ -f "$BUILD/CMakeCache.txt" ]; then
    cmake --build "$BUILD" -j "${QZ_JOBS:-2}" --target qz
  else
    QZ_BUILD_DIR=$BUILD bash "$ROOT/scripts/build.sh"
  fi
  BIN=$BUILD/qz
fi
[ -x "$BIN" ] || die "no executable at $BIN"
# A program interpreter in the headers means dynamic linking.
if readelf -l "$BIN" | grep -q 'Requesting program interpreter'; then die "$BIN is not statically linked"; fi

VERSION=$(sed -n 's/.*kAppVersion\[\] = "\(.*\)";/\1/p' "$ROOT/app/build_info.h")
[ -n "$VERSION" ] || die "no version in app/build_info.h"
HOMEPAGE=$(sed -n 's/^QZ_PRODUCT_SITE:STRING=//p' "$BUILD/CMakeCache.txt" 2>/dev/null || true)
NAME=qz-$VERSION-linux-amd64

mkdir -p "$OUT"
OUT=$(cd "$OUT" && pwd)
STAGE=$(mktemp -d)
trap 'rm -rf "$STAGE"' EXIT
rm -f "$OUT/qz" "$OUT/qz.sha256" "$OUT/$NAME.tar.gz" "$OUT/qz_${VERSION}_amd64.deb" "$OUT/SHA256SUMS"

strip --strip-all -o "$OUT/qz" "$BIN"
chmod 755 "$OUT/qz"
(cd "$OUT" && sha256sum qz >qz.sha256)

# The default configuration, as the executable itself writes it on first use
# (shipped as a conffile, so that an administrator's changes survive upgrades).
mkdir -p "$STAGE/probe"
cp "$OUT/qz" "$STAGE/probe/qz"
(cd "$STAGE/probe" && env QZ_LANG=en QZ_API_ENDPOINT= QZ_VERSION_URL= QZ_UPDATE_URL= QZ_GEOIP_URL= \
  ./qz scan >/dev/null 2>&1) || die "the stripped executable does not run"
[ -s "$STAGE/probe/qz.yml" ] || die "the executable wrote no default qz.yml"

# --- the tarball -------------------------------------------------------------
T=$STAGE/$NAME
mkdir -p "$T/examples"
cp "$OUT/qz" "$ROOT/packaging/qz.1" "$ROOT/README.md" "$T/"
cp "$ROOT/packaging/systemd/qz-scan.service" "$ROOT/packaging/systemd/qz-scan.timer" "$T/examples/"
tar --owner=0 --group=0 --sort=name -C "$STAGE" -czf "$OUT/$NAME.tar.gz" "$NAME"

# --- the Debian package ------------------------------------------------------
P=$STAGE/pkg
install -d "$P/DEBIAN" "$P/opt/qzguard/bin" "$P/opt/qzguard/conf" "$P/opt/qzguard/data" "$P/usr/bin" \
  "$P/usr/share/man/man1" "$P/usr/share/doc/qz" "$P/lib/systemd/system"
install -m 755 "$OUT/qz" "$P/opt/qzguard/bin/qz"
# qz finds its installed layout through /proc/self/exe, which names the link's target.
ln -s /opt/qzguard/bin/qz "$P/usr/bin/qz"
install -m 644 "$STAGE/probe/qz.yml" "$P/opt/qzguard/conf/qz.yml"
gzip -9n <"$ROOT/packaging/qz.1" >"$P/usr/share/man/man1/qz.1.gz"
chmod 644 "$P/usr/share/man/man1/qz.1.gz"
install -m 644 "$ROOT/packaging/systemd/qz-scan.service" "$ROOT/packaging/systemd/qz-scan.timer" "$P/lib/systemd/system/"
install -m 644 "$ROOT/README.md" "$P/usr/share/doc/qz/README.md"
install -m 755 "$ROOT/packaging/debian/prerm" "$ROOT/packaging/debian/postrm" "$P/DEBIAN/"
echo /opt/qzguard/conf/qz.yml >"$P/DEBIAN/conffiles"
SIZE_KB=$(du -sk --exclude=DEBIAN "$P" | cut -f1)
sed -e "s|@VERSION@|$VERSION|" -e "s|@SIZE_KB@|$SIZE_KB|" -e "s|@HOMEPAGE@|$HOMEPAGE|" \
  "$ROOT/packaging/debian/control.in" | { if [ -z "$HOMEPAGE" ]; then grep -v '^Homepage: '; else cat; fi; } \
  >"$P/DEBIAN/control"
# xz: the compression every supported dpkg reads (Debian 11's has no zstd).
dpkg-deb --root-owner-group -Zxz --build "$P" "$OUT/qz_${VERSION}_amd64.deb" >/dev/null

# --- listing -----------------------------------------------------------------
cd "$OUT"
sha256sum qz "$NAME.tar.gz" "qz_${VERSION}_amd64.deb" >SHA256SUMS
echo "release $VERSION in $OUT"
printf '%-34s %10s  %s\n' FILE BYTES SHA-256
for f in qz qz.sha256 "$NAME.tar.gz" "qz_${VERSION}_amd64.deb" SHA256SUMS; do
  printf '%-34s %10s  %s\n' "$f" "$(stat -c %s "$f")" "$(sha256sum "$f" | cut -d' ' -f1)"
done
echo "unstripped $(stat -c %s "$BIN") bytes: $BIN"
