#!/usr/bin/env bash
# Makes a throw-away certificate authority and two server certificates signed
# by it, for the fake services of the tests:
#   ca.pem                      the authority (point SSL_CERT_FILE at it)
#   server.pem / server.key     valid for 127.0.0.1 and localhost
#   other.pem / other.key       valid only for other.invalid (host-name checks)
#   rogue-ca.pem                an authority that signed nothing here
set -euo pipefail
DIR=${1:?usage: make_certs.sh <dir>}
mkdir -p "$DIR"
cd "$DIR"
q() { "$@" >/dev/null 2>&1; }
q openssl req -x509 -newkey rsa:2048 -nodes -days 2 -subj "/CN=qz test CA" \
  -keyout ca.key -out ca.pem -addext "basicConstraints=critical,CA:TRUE" -addext "keyUsage=critical,keyCertSign,cRLSign"
q openssl req -x509 -newkey rsa:2048 -nodes -days 2 -subj "/CN=qz rogue CA" \
  -keyout rogue-ca.key -out rogue-ca.pem -addext "basicConstraints=critical,CA:TRUE"
leaf() {  # name san
  q openssl req -newkey rsa:2048 -nodes -subj "/CN=$1" -keyout "$1.key" -out "$1.csr"
  printf 'subjectAltName=%s\nbasicConstraints=CA:FALSE\nextendedKeyUsage=serverAuth\n' "$2" >"$1.ext"
  q openssl x509 -req -in "$1.csr" -CA ca.pem -CAkey ca.key -CAcreateserial -days 2 -out "$1.pem" -extfile "$1.ext"
  rm -f "$1.csr" "$1.ext"
}
leaf server "IP:127.0.0.1,DNS:localhost"
leaf other "DNS:other.invalid"
