#!/usr/bin/env bash
# Generates throw-away TLS material for the test servers into DIR:
#   ca.pem / ca.key                 a test CA the tests trust explicitly
#   server.pem / server.key         a server certificate for localhost and 127.0.0.1, signed by that CA
#   untrusted-server.pem / .key     the same names, signed by a second CA nobody trusts
# Usage: make-test-certs.sh DIR
set -euo pipefail
dir=${1:?usage: make-test-certs.sh DIR}
mkdir -p "$dir"
cd "$dir"
[ -f server.pem ] && [ -f untrusted-server.pem ] && exit 0

ext=$(mktemp)
trap 'rm -f "$ext"' EXIT
printf 'subjectAltName=DNS:localhost,IP:127.0.0.1\nbasicConstraints=CA:FALSE\nextendedKeyUsage=serverAuth\n' > "$ext"

make_ca() { # name
  openssl req -x509 -newkey rsa:2048 -nodes -days 30 -subj "/CN=$1" \
    -keyout "$1.key" -out "$1.pem" >/dev/null 2>&1
}
make_server() { # ca-name out-name
  openssl req -newkey rsa:2048 -nodes -subj "/CN=localhost" \
    -keyout "$2.key" -out "$2.csr" >/dev/null 2>&1
  openssl x509 -req -in "$2.csr" -CA "$1.pem" -CAkey "$1.key" -CAcreateserial \
    -days 30 -extfile "$ext" -out "$2.pem" >/dev/null 2>&1
  rm -f "$2.csr"
}

make_ca ca
make_ca other-ca
make_server ca server
make_server other-ca untrusted-server
chmod 644 ./*.pem ./*.key
