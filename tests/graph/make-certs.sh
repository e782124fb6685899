#!/usr/bin/env bash
# Makes the per-run certificates of the Microsoft 365 client's tests in the
# folder given: a test authority (ca.pem) and one server certificate
# (server.pem, server.key) for the real host names, which the tests send to
# their in-process fakes through connect-to entries.
set -euo pipefail
out=${1:?usage: make-certs.sh DIR}
mkdir -p "$out"
cd "$out"
q() { "$@" >/dev/null 2>&1; }
q openssl req -x509 -newkey ec -pkeyopt ec_paramgen_curve:prime256v1 -nodes -keyout ca.key \
  -out ca.pem -days 3 -subj "/CN=Tamsivane Graph test CA" \
  -addext "basicConstraints=critical,CA:TRUE" -addext "keyUsage=critical,keyCertSign,cRLSign"
q openssl req -new -newkey ec -pkeyopt ec_paramgen_curve:prime256v1 -nodes -keyout server.key \
  -out server.csr -subj "/CN=graph.microsoft.com"
printf 'subjectAltName=DNS:graph.microsoft.com,DNS:login.microsoftonline.com,DNS:other.tamsivane.test\nextendedKeyUsage=serverAuth\nbasicConstraints=CA:FALSE\n' > server.ext
q openssl x509 -req -in server.csr -CA ca.pem -CAkey ca.key -CAcreateserial -days 3 \
  -extfile server.ext -out server.pem
rm -f server.csr server.ext
chmod 0644 ./*.pem ./*.key
