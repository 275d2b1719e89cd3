#!/usr/bin/env bash
# Command-line behaviour of the built qz: usage texts, exit statuses, the
# worker flag, the installed layout, and the static link.
set -uo pipefail
QZ=${QZ_BIN:?QZ_BIN must name the built qz}
T=$(mktemp -d)
trap 'rm -rf "$T"' EXIT
. "$(dirname "$0")/lib.sh"  # check
run() {  # run ARGS... : sets rc, out, err
  "$QZ" "$@" >"$T/out" 2>"$T/err"
  rc=$?
  out=$(cat "$T/out")
  err=$(cat "$T/err")
}

run
check "no arguments: status 2" test "$rc" = 2
check "no arguments: nothing on stdout" test -z "$out"
expected_list=$'\tdeepscan         deep scan webshell on you specific dir\n\thelp             describe subcommands and their syntax\n\tscan             scan webshell on you specific dir\n\tupdate           update this app\n\tversion          show app and rule version'
check "no arguments: usage lists the commands in order" grep -qF "$expected_list" <<<"$err"
check "no arguments: usage header" grep -qx 'Usage: qz <flags> <subcommand> <subcommand args>' <<<"$err"

run help scan
check "help scan: status 0" test "$rc" = 0
check "help scan: usage on stdout" grep -qF 'scan [-option] <target dir>:  scan WEBSHELL under <target dir>.' <<<"$out"
check "help scan: flags listed" bash -c 'grep -q -- "-cache string" "$1" && grep -q -- "-deep" "$1" && grep -q -- "-output string" "$1"' _ "$T/out"
check "help scan: nothing on stderr" test -z "$err"

run help nothing
check "help nothing: status 2" test "$rc" = 2
check "help nothing: message" grep -qx 'Subcommand nothing not understood' <<<"$err"

run scan -level debug /x
check "scan -level debug /x: status 2" test "$rc" = 2
check "scan -level debug /x: parser message" grep -qx 'flag provided but not defined: -level' <<<"$err"

run flags
check "flags: status 2" test "$rc" = 2
run -h
check "-h: status 2 and usage" bash -c '[ "$1" = 2 ] && grep -q "^Subcommands:" "$2"' _ "$rc" "$T/err"

run -stdin scan /x </dev/null
# A worker whose parent is not qz refuses to serve; it never shows usage, whatever follows.
check "-stdin: status 0, no usage" bash -c '[ "$1" = 0 ] && ! grep -q "Usage:" "$2" "$3"' _ "$rc" "$T/out" "$T/err"
run -stdin </dev/null
check "-stdin with closed input: status 0" test "$rc" = 0
# A process that ends at once must not abort at exit (the unwinder's warm-up thread
# was still running when the exit handlers took its tables down: about 1 run in 50).
bad=0
for _ in $(seq 1 150); do "$QZ" -stdin </dev/null >/dev/null 2>&1 || bad=$((bad + 1)); done
check "150 refused workers: none aborted" test "$bad" = 0

# Installed layout: <prefix>/qzguard/bin/qz gets a data folder beside bin.
mkdir -p "$T/qzguard/bin"
cp "$QZ" "$T/qzguard/bin/qz"
"$T/qzguard/bin/qz" help >/dev/null 2>&1
check "installed layout: data folder created" test -d "$T/qzguard/data"
check "installed layout: conf folder not created" test ! -e "$T/qzguard/conf"
# The program name in texts is the name it was started as.
cp "$QZ" "$T/scanner"
"$T/scanner" >/dev/null 2>"$T/err"
check "program name from argv[0]" grep -qx 'Usage: scanner <flags> <subcommand> <subcommand args>' "$T/err"

if [ "${QZ_EXPECT_STATIC:-1}" = 1 ]; then
  check "fully static executable" bash -c 'LC_ALL=C ldd "$1" 2>&1 | grep -q "not a dynamic executable"' _ "$QZ"
fi

exit $fail
