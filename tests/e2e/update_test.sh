#!/usr/bin/env bash
# The version and update commands against a fake release server over HTTPS on
# 127.0.0.1: the newer-release line, the offline failure lines, -rule with a
# file that holds no rules; self-update by patch, by full download when the
# patch is wrong, refusal of a wrong digest, and an unwritable folder.
set -uo pipefail
QZ=${QZ_BIN:?QZ_BIN must name the built qz}
SRC=${QZ_SOURCE_DIR:?}
W=$(mktemp -d)
chmod 755 "$W"
SRV_PID=
trap '[ -n "$SRV_PID" ] && kill "$SRV_PID" 2>/dev/null; rm -rf "$W"' EXIT
. "$(dirname "$0")/lib.sh"  # check

bash "$SRC/tests/fake_cloud/make_certs.sh" "$W/certs"
export SSL_CERT_FILE=$W/certs/ca.pem
export QZ_GEOIP_URL= QZ_API_ENDPOINT= QZ_LANG=en
unset QZB_DECODER_PHP QZ_PHPDEEP_BATCH

# The release 1.8.10: this qz with a marker appended (an ELF file still runs so).
mkdir -p "$W/rel" "$W/www/v1/qz"
cp "$QZ" "$W/rel/old"
{ cat "$QZ"; echo "release 1.8.10 marker"; } >"$W/rel/new"
chmod 755 "$W/rel/new"
bsdiff "$W/rel/old" "$W/rel/new" "$W/rel/patch"
digest() { python3 -c 'import base64,hashlib,sys; print(base64.b64encode(hashlib.sha256(open(sys.argv[1],"rb").read()).digest()).decode())' "$1"; }

publish() {  # publish VERSION PATCHFILE DIGEST_OF_FILE
  rm -rf "$W/www/upd"
  mkdir -p "$W/www/upd/qz/1.8.2/$1" "$W/www/upd/qz/$1"
  printf '{\n  "name": "qz",\n  "version": "%s",\n  "date": "2026-12-01"\n}\n' "$1" >"$W/www/v1/qz/version.json"
  printf '{"Version": "%s", "Sha256": "%s"}\n' "$1" "$(digest "$3")" >"$W/www/upd/qz/linux-amd64.json"
  cp "$2" "$W/www/upd/qz/1.8.2/$1/linux-amd64"
  gzip -c "$W/rel/new" >"$W/www/upd/qz/$1/linux-amd64.gz"
  : >"$W/requests.log"
}

python3 "$SRC/tests/fake_update/serve.py" "$W/www" "$W/certs/server.pem" "$W/certs/server.key" \
  "$W/port" "$W/requests.log" &
SRV_PID=$!
for _ in $(seq 100); do [ -s "$W/port" ] && break; sleep 0.1; done
PORT=$(cat "$W/port")
export QZ_VERSION_URL=https://127.0.0.1:$PORT QZ_UPDATE_URL=https://127.0.0.1:$PORT/upd/

fresh() {  # fresh DIR: a copy of the current qz in its own folder
  rm -rf "$W/$1"
  mkdir -p "$W/$1"
  cp "$W/rel/old" "$W/$1/qz"
}
no_leftovers() { [ ! -e "$W/$1/.qz.new" ] && [ ! -e "$W/$1/.qz.old" ]; }

# --- version command ---
publish 1.8.10 "$W/rel/patch" "$W/rel/new"
fresh v
out=$("$W/v/qz" version 2>&1)
st=$?
check "version: status 0 with a newer release" [ $st = 0 ]
check "version: newer-release line" grep -q '^\[\*\] lastest application version 1.8.10$' <<<"$out"
check "version: rule version and device identity" grep -q '^\[\*\] mid [0-9a-f]\{32\} $' <<<"$out"

publish 1.8.2 "$W/rel/patch" "$W/rel/new"
out=$("$W/v/qz" version 2>&1)
check "version: no release line for the same version" bash -c '! grep -q lastest <<<"$1"' _ "$out"

out=$(QZ_VERSION_URL=https://127.0.0.1:1 "$W/v/qz" version 2>&1)
st=$?
check "version: server down gives status 1" [ $st = 1 ]
check "version: device identity, then the two failure lines, last" \
  [ "$(tail -n 3 <<<"$out" | sed 's/[0-9a-f]\{32\}/MID/')" = "$(printf '[*] mid MID \n[!] fetch lastest application version failed, check your network\n\t more details see https://qz.example.org')" ]
check "version: application and rule versions before them" \
  bash -c 'grep -q "^\[\*\] current application version 1.8.2 " <<<"$1" && grep -q "^\[\*\] current database version " <<<"$1"' _ "$out"

printf 'this is not a rule set' >"$W/notrules"
out=$("$W/v/qz" version -rule "$W/notrules" 2>&1)
st=$?
check "version -rule: not a container" [ $st = 1 ]
check "version -rule: LoadRule error" grep -q '^\[!\] LoadRule, err=invalid magic$' <<<"$out"

# --- update command ---
publish 1.8.2 "$W/rel/patch" "$W/rel/new"
fresh same
out=$("$W/same/qz" update 2>&1)
check "update: same version is newest" grep -q '^\[\*\] your version is newest$' <<<"$out"

publish 1.8.10 "$W/rel/patch" "$W/rel/new"
fresh p
out=$("$W/p/qz" update 2>&1)
st=$?
check "update by patch: status 0" [ $st = 0 ]
check "update by patch: success line" grep -q '^\[\*\] new version 1.8.10 update successfully$' <<<"$out"
check "update by patch: new executable in place" cmp -s "$W/p/qz" "$W/rel/new"
check "update by patch: no full download" bash -c '! grep -q "\.gz$" "$1"' _ "$W/requests.log"
check "update by patch: no leftovers" no_leftovers p
check "update by patch: the new executable runs" bash -c '"$1" help >/dev/null' _ "$W/p/qz"

printf 'BSDIFF40 but not a patch' >"$W/rel/badpatch"
publish 1.8.10 "$W/rel/badpatch" "$W/rel/new"
fresh f
out=$("$W/f/qz" update 2>&1)
st=$?
check "wrong patch: falls back to the full download" [ $st = 0 ]
check "wrong patch: full executable requested" grep -q '/upd/qz/1.8.10/linux-amd64.gz$' "$W/requests.log"
check "wrong patch: new executable in place" cmp -s "$W/f/qz" "$W/rel/new"
check "wrong patch: no leftovers" no_leftovers f

publish 1.8.10 "$W/rel/patch" "$W/rel/old"  # digest of the wrong file
fresh d
out=$("$W/d/qz" update 2>&1)
st=$?
check "wrong digest: status 1" [ $st = 1 ]
check "wrong digest: failure line" grep -q '^\[\*\] update failed ERROR: new file hash mismatch after patch$' <<<"$out"
check "wrong digest: old executable kept" cmp -s "$W/d/qz" "$W/rel/old"
check "wrong digest: old executable runs" bash -c '"$1" help >/dev/null' _ "$W/d/qz"
check "wrong digest: no leftovers" no_leftovers d

# An unwritable folder: run as an unprivileged user (root writes anywhere).
publish 1.8.10 "$W/rel/patch" "$W/rel/new"
fresh ro
chmod 755 "$W/ro/qz"
chmod 555 "$W/ro"
chmod 644 "$SSL_CERT_FILE"
chmod 755 "$W/certs"
out=$(setpriv --reuid=nobody --regid=nogroup --clear-groups "$W/ro/qz" update 2>&1)
st=$?
check "unwritable folder: status 1" [ $st = 1 ]
check "unwritable folder: says the folder is not writable" grep -q '^\[\*\] update failed ERROR: the folder .* is not writable' <<<"$out"
check "unwritable folder: executable unchanged" cmp -s "$W/ro/qz" "$W/rel/old"
chmod 755 "$W/ro"

if [ $fail = 0 ]; then echo "update_test: all passed"; fi
exit $fail
