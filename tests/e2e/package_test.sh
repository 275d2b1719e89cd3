#!/usr/bin/env bash
# The release artifacts of scripts/release.sh: the stripped static executable
# and its SHA-256, the tarball, the man page (rendered by man, and naming every
# command, flag and environment variable the program reads), and the Debian
# package installed with dpkg -i in the Debian 11 chroot, used from /usr/bin/qz
# (version, a scan that writes to /opt/qzguard/data) and purged: nothing but
# what the administrator put under /opt/qzguard is left.
set -uo pipefail
QZ=${QZ_BIN:?QZ_BIN must name the built qz}
SRC=${QZ_SOURCE_DIR:?}
for t in dpkg-deb man; do command -v $t >/dev/null || { echo "skip: $t needed"; exit 77; }; done
. "$(dirname "$0")/lib.sh"         # check
. "$(dirname "$0")/chroot_lib.sh"  # CHROOT, die; the chroot made and locked

W=$(mktemp -d)
mounted=0
cleanup() {
  chroot "$CHROOT" dpkg --purge qz >/dev/null 2>&1
  rm -rf "$CHROOT/opt/qzguard" "$CHROOT/tmp/qz-pkg"
  [ $mounted = 1 ] && umount "$CHROOT/proc"
  rm -rf "$W"
}
trap cleanup EXIT
if ! mountpoint -q "$CHROOT/proc"; then
  mount -t proc proc "$CHROOT/proc" || die "cannot mount /proc in the chroot"
  mounted=1
fi
in_chroot() { chroot "$CHROOT" env -i PATH=/usr/sbin:/usr/bin:/sbin:/bin QZ_LANG=en "$@"; }

# ---- the artifacts ----
QZ_BIN=$QZ bash "$SRC/scripts/release.sh" "$W/dist" >"$W/release.out" 2>&1
check "release: status 0" test $? = 0
cat "$W/release.out"
D=$W/dist
DEB=$(ls "$D"/qz_*_amd64.deb 2>/dev/null | head -n1)
TGZ=$(ls "$D"/qz-*-linux-amd64.tar.gz 2>/dev/null | head -n1)
check "release: every artifact made" test -s "$D/qz" -a -s "$D/qz.sha256" -a -s "$D/SHA256SUMS" -a -n "$DEB" -a -n "$TGZ"
check "release: executable stripped" bash -c '! readelf -S "$1" | grep -qE "\.(symtab|debug_info)"' _ "$D/qz"
check "release: executable static" bash -c '! readelf -l "$1" | grep -q "program interpreter"' _ "$D/qz"
check "release: checksums verify" bash -c 'cd "$1" && sha256sum --quiet -c qz.sha256 && sha256sum --quiet -c SHA256SUMS' _ "$D"
check "release: tarball contents" test "$(tar -tzf "$TGZ" | sed 's|^[^/]*/||' | grep . | sort | tr '\n' ' ')" = \
  "README.md examples/ examples/qz-scan.service examples/qz-scan.timer qz qz.1 "
dpkg-deb -c "$DEB" | awk '{print $6 $7 $8}' >"$W/deb.list"
check "deb: executable in the installed layout" grep -qxF './opt/qzguard/bin/qz' "$W/deb.list"
check "deb: /usr/bin/qz points at it" grep -qxF './usr/bin/qz->/opt/qzguard/bin/qz' "$W/deb.list"
check "deb: man page, units, default configuration" bash -c 'for f in ./usr/share/man/man1/qz.1.gz ./lib/systemd/system/qz-scan.service ./lib/systemd/system/qz-scan.timer ./opt/qzguard/conf/qz.yml; do grep -qxF "$f" "$1" || exit 1; done' _ "$W/deb.list"
check "deb: qz.yml is a conffile" test "$(dpkg-deb -f "$DEB" Package)|$(dpkg-deb -I "$DEB" conffiles)" = "qz|/opt/qzguard/conf/qz.yml"
check "deb: the timer uses polite mode" grep -q '^ExecStart=/usr/bin/qz scan -nice ' "$SRC/packaging/systemd/qz-scan.service"

# ---- the man page ----
MANOUT=$(LC_ALL=C.UTF-8 MANWIDTH=100 man --warnings -l "$SRC/packaging/qz.1" 2>"$W/man.err")
check "man: renders without warnings" test -n "$MANOUT" -a ! -s "$W/man.err"
# What the program reads must be documented: flags defined in app/, variables read anywhere.
mapfile -t flags < <(grep -ohE '(StringVar|BoolVar|IntVar)\([^,]+, "[a-z-]+"' "$SRC"/app/*.cpp | sed 's/.*"\(.*\)"/-\1/' | sort -u)
mapfile -t vars < <(grep -rohE 'getenv\("[A-Z_]+"\)' "$SRC"/{app,cloud,common,decoders,engine,phpengine,store} --include=*.cpp |
  sed 's/.*"\(.*\)".*/\1/' | grep -v '^QZ_TEST_' | sort -u)
mapfile -t keys < <(grep -ohE 'root\["[a-z_]+"\]' "$SRC/app/config.cpp" | sed 's/.*"\(.*\)".*/\1/' | sort -u)
missing=
for w in scan deepscan version update help "${flags[@]}" "${vars[@]}" "${keys[@]}" "EXIT STATUS" RESULT.JSONL filename_base64 sha256 \
  mtime yr_matched decoded /opt/qzguard/conf/qz.yml /opt/qzguard/data/data.db; do
  grep -qF -- "$w" <<<"$MANOUT" || missing+=" $w"
done
check "man: documents every command, flag (${#flags[@]}), variable (${#vars[@]}) and qz.yml key (${#keys[@]})${missing:+, missing:$missing}" test -z "$missing"

# ---- install, use and purge in Debian 11 ----
rm -rf "$CHROOT/opt/qzguard" "$CHROOT/tmp/qz-pkg"
mkdir -p "$CHROOT/tmp/qz-pkg/site"
cp "$DEB" "$CHROOT/tmp/qz-pkg/qz.deb"
printf '<?php eval($_POST["x"]);?>\n' >"$CHROOT/tmp/qz-pkg/site/shell.php"
printf '<?php echo "hello";\n' >"$CHROOT/tmp/qz-pkg/site/ok.php"

for round in plain admin-file; do
  in_chroot dpkg -i /tmp/qz-pkg/qz.deb >"$W/dpkg.out" 2>&1
  check "$round: dpkg -i status 0" test $? = 0
  check "$round: /usr/bin/qz resolves to /opt/qzguard/bin/qz" test "$(in_chroot readlink -f /usr/bin/qz)" = /opt/qzguard/bin/qz
  out=$(in_chroot /usr/bin/qz version 2>&1)
  rc=$?
  check "$round: qz version status 0 offline" test $rc = 0
  check "$round: qz version says no update service" grep -qF 'no update service configured' <<<"$out"
  check "$round: qz version has no failure line" bash -c '! grep -qiE "fail|error" <<<"$1"' _ "$out"
  # The timer's command line, on the test site.
  cmd=$(sed -n 's|^ExecStart=\(.*\) /var/www$|\1 /tmp/qz-pkg/site|p' "$CHROOT/lib/systemd/system/qz-scan.service")
  out=$(in_chroot sh -c "cd /opt/qzguard/data && $cmd" 2>&1)
  rc=$?
  check "$round: the timer's scan from /usr/bin/qz finds the webshell (status $rc)" test $rc = 3
  check "$round: database and reports in /opt/qzguard/data" bash -c 'grep -q shell.php "$1/result.csv" && grep -q shell.php "$1/result.jsonl" && test -s "$1/data.db"' _ "$CHROOT/opt/qzguard/data"
  out=$(in_chroot sh -c 'cd /tmp/qz-pkg && /usr/bin/qz scan site' 2>&1)
  check "$round: a plain scan: status 0, reports beside the executable" bash -c 'test "$1" = 0 && grep -q shell.php "$2/result.jsonl"' _ $? "$CHROOT/opt/qzguard/bin"
  check "$round: configuration in /opt/qzguard/conf" test -s "$CHROOT/opt/qzguard/conf/qz.yml"
  [ $round = admin-file ] && echo "mine" >"$CHROOT/opt/qzguard/data/notes.txt"
  in_chroot dpkg --purge qz >"$W/dpkg.out" 2>&1
  check "$round: dpkg --purge status 0" test $? = 0
  check "$round: package gone" bash -c '! chroot "$1" dpkg-query -W -f="\${Status}" qz 2>/dev/null | grep -q installed' _ "$CHROOT"
  check "$round: /usr/bin/qz, man page and units gone" bash -c 'for f in usr/bin/qz usr/share/man/man1/qz.1.gz lib/systemd/system/qz-scan.timer; do [ ! -e "$1/$f" ] && [ ! -L "$1/$f" ] || exit 1; done' _ "$CHROOT"
  left=$(cd "$CHROOT" && find opt/qzguard 2>/dev/null | sort | tr '\n' ' ')
  if [ $round = plain ]; then
    check "$round: nothing left under /opt/qzguard (left: $left)" test -z "$left"
  else
    check "$round: only the administrator's file and its folders left (left: $left)" \
      test "$left" = "opt/qzguard opt/qzguard/data opt/qzguard/data/notes.txt "
  fi
  rm -rf "$CHROOT/opt/qzguard"
done

exit $fail
