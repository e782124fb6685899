#!/usr/bin/env bash
# Makes the per-run certificates of the sender-identity tests in the folder
# given: a test authority and one server certificate for the resolvers' real
# host names, reached through connect-to entries.
#
#   ca.pem      the test authority, given to the client as its extra CA
#   server.pem  signed by ca.pem for cloudflare-dns.com, dns.google and
#               logo.tamsivane.test (key in server.key)
set -euo pipefail
out=${1:?usage: make-certs.sh DIR}
mkdir -p "$out"
cd "$out"
q() { "$@" >/dev/null 2>&1; }
q openssl req -x509 -newkey ec -pkeyopt ec_paramgen_curve:prime256v1 -nodes -keyout ca.key \
  -out ca.pem -days 3 -subj "/CN=Tamsivane sender identity test CA" \
  -addext "basicConstraints=critical,CA:TRUE" -addext "keyUsage=critical,keyCertSign,cRLSign"
q openssl req -new -newkey ec -pkeyopt ec_paramgen_curve:prime256v1 -nodes -keyout server.key \
  -out server.csr -subj "/CN=cloudflare-dns.com"
printf 'subjectAltName=DNS:cloudflare-dns.com,DNS:dns.google,DNS:logo.tamsivane.test\nextendedKeyUsage=serverAuth\nbasicConstraints=CA:FALSE\n' > server.ext
q openssl x509 -req -in server.csr -CA ca.pem -CAkey ca.key -CAcreateserial -days 3 \
  -extfile server.ext -out server.pem
rm -f server.csr server.ext
chmod 0644 ./*.pem ./*.key
