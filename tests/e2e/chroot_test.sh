#!/usr/bin/env bash
# Runs the built qz inside a Debian 11 (bullseye, glibc 2.31) chroot, as on an
# old server. The chroot is made once with debootstrap and cached outside the
# clone (QZ_CHROOT, default /var/cache/qz/bullseye-chroot). If it cannot be
# made (no root, no debootstrap, archive unreachable), the test fails loudly.
set -uo pipefail
QZ=${QZ_BIN:?QZ_BIN must name the built qz}
. "$(dirname "$0")/chroot_lib.sh"  # CHROOT, die; the chroot made and locked

WORK=/opt/qz-test-$$
mkdir -p "$CHROOT$WORK"
mounted=0
cleanup() {
  [ $mounted = 1 ] && umount "$CHROOT/proc"
  rm -rf "${CHROOT:?}$WORK"
}
trap cleanup EXIT
# qz finds its folder through /proc/self/exe, as it does on any server.
if ! mountpoint -q "$CHROOT/proc"; then
  mount -t proc proc "$CHROOT/proc" || die "cannot mount /proc in the chroot"
  mounted=1
fi
cp "$QZ" "$CHROOT$WORK/qz"
# A small site: one plain webshell, one that only deep decoding reveals, one clean file.
mkdir -p "$CHROOT$WORK/site"
printf '<?php eval($_POST["x"]);?>\n' >"$CHROOT$WORK/site/plain.php"
cp "${QZ_SOURCE_DIR:?}/tests/fixtures/deep/shells/layers.php" "$CHROOT$WORK/site/layers.php"
printf '<?php echo "hello";\n' >"$CHROOT$WORK/site/ok.php"

. "$(dirname "$0")/lib.sh"  # check
in_chroot() { chroot "$CHROOT" "$@"; }

glibc=$(in_chroot /usr/bin/ldd --version 2>/dev/null | head -n1)
check "chroot is bullseye with glibc 2.31 ($glibc)" grep -q '2\.31' <<<"$glibc"
check "localhost resolves in the chroot" bash -c 'chroot "$1" getent ahostsv4 localhost | grep -q 127.0.0.1' _ "$CHROOT"

out=$(in_chroot "$WORK/qz" help 2>&1)
rc=$?
check "qz help: status 0" test "$rc" = 0
check "qz help: lists the commands" grep -q $'^\tscan ' <<<"$out"
in_chroot "$WORK/qz" >/dev/null 2>&1
check "qz without arguments: status 2" test "$?" = 2

export QZ_LANG=en QZ_GEOIP_URL= QZ_API_ENDPOINT= QZ_VERSION_URL= QZ_UPDATE_URL=
out=$(in_chroot "$WORK/qz" version 2>&1)
check "qz version: rule version shown" grep -q '^\[\*\] current database version ' <<<"$out"
out=$(in_chroot sh -c "cd $WORK && ./qz scan site" 2>&1)
rc=$?
check "qz scan: status 0" test "$rc" = 0
check "qz scan: the webshell is in result.csv" grep -q 'plain.php' "$CHROOT$WORK/result.csv"
check "qz scan: the layered shell needs decoding" bash -c '! grep -q layers.php "$1"' _ "$CHROOT$WORK/result.csv"
out=$(in_chroot sh -c "cd $WORK && ./qz deepscan site" 2>&1)
rc=$?
check "qz deepscan: status 0" test "$rc" = 0
check "qz deepscan: the layered shell is found" grep -q 'layers.php' "$CHROOT$WORK/result.csv"

exit $fail
