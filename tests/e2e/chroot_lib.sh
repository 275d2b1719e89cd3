# The Debian 11 (bullseye) chroot shared by the tests that run qz on an old
# system. Sourcing this file makes it once with debootstrap (cached outside the
# clone in $CHROOT, default /var/cache/qz/bullseye-chroot) and holds its lock on
# file descriptor 9 until the sourcing script ends. It defines `die`.
CHROOT=${QZ_CHROOT:-/var/cache/qz/bullseye-chroot}
MIRROR=${QZ_DEBIAN_MIRROR:-http://deb.debian.org/debian}

die() {
  echo "FAIL $*" >&2
  exit 1
}
[ "$(id -u)" = 0 ] || die "the chroot test needs root (debootstrap, chroot, mount)"
command -v debootstrap >/dev/null || die "debootstrap is not installed (scripts/install-deps.sh installs it)"

mkdir -p "$(dirname "$CHROOT")"
# One run at a time: the chroot and its /proc mount are shared by every clone.
exec 9>"$CHROOT.lock"
flock -w 1800 9 || die "timed out waiting for $CHROOT.lock"

if [ ! -f "$CHROOT/.qz-complete" ]; then
  echo "making the bullseye chroot in $CHROOT (once)"
  rm -rf "$CHROOT.tmp"
  if ! debootstrap --variant=minbase bullseye "$CHROOT.tmp" "$MIRROR" >"$CHROOT.log" 2>&1; then
    tail -n 20 "$CHROOT.log" >&2
    rm -rf "$CHROOT.tmp"
    die "debootstrap bullseye from $MIRROR failed (full log: $CHROOT.log)"
  fi
  rm -rf "$CHROOT"
  mv "$CHROOT.tmp" "$CHROOT"
  touch "$CHROOT/.qz-complete"
fi

# Host names must resolve inside (at least localhost through /etc/hosts).
printf '127.0.0.1\tlocalhost\n::1\tlocalhost ip6-localhost ip6-loopback\n' >"$CHROOT/etc/hosts"
