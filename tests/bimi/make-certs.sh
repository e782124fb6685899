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
here=$(cd "$(dirname "$0")" && pwd)
mkdir -p "$out"
cd "$out"
. "$here/../support/cert-lib.sh"
authority ca "Tamsivane sender identity test CA"
sign server ca cloudflare-dns.com dns.google logo.tamsivane.test
chmod 0644 ./*.pem ./*.key

# A Verified Mark test PKI: roots named like the two issuers, an
# intermediate, and leaves carrying the BIMI key purpose, a name and a
# logotype extension holding a data address of an SVG.
#
#   roots.pem                 both test roots (for TAMSIVANE_BIMI_ROOTS)
#   mark-good.pem             leaf for brand.test + intermediate, GlobalSign chain
#   mark-gzip.pem             the same with a gzip-compressed SVG
#   mark-charset.pem          a charset parameter before ";base64,"
#   mark-nopurpose.pem        leaf without the BIMI key purpose
#   mark-badinter.pem         intermediate whose key purposes lack it
#   mark-p521.pem             leaf with a P-521 key
#   mark-direct.pem           leaf issued directly by the DigiCert root
svg='<svg xmlns="http://www.w3.org/2000/svg" viewBox="0 0 1 1"><rect width="1" height="1"/></svg>'
plain=$(printf '%s' "$svg" | base64 -w0)
gz=$(printf '%s' "$svg" | gzip -9n | base64 -w0)
root() { # name subject
  q openssl req -x509 -newkey ec -pkeyopt ec_paramgen_curve:prime256v1 -nodes -keyout "$1.key" \
    -out "$1.pem" -days 30 -subj "$2" -addext "basicConstraints=critical,CA:TRUE" \
    -addext "keyUsage=critical,keyCertSign,cRLSign"
}
issue() { # name subject signer curve extensions...
  local name=$1 subj=$2 signer=$3 curve=$4
  shift 4
  q openssl req -new -newkey ec -pkeyopt ec_paramgen_curve:"$curve" -nodes -keyout "$name.key" \
    -out "$name.csr" -subj "$subj"
  printf '%s\n' "$@" > "$name.ext"
  q openssl x509 -req -in "$name.csr" -CA "$signer.pem" -CAkey "$signer.key" -CAcreateserial \
    -days 30 -extfile "$name.ext" -out "$name.pem"
  rm -f "$name.csr" "$name.ext"
}
leaf_ext() { # purpose data-address
  printf '%s\n' "subjectAltName=DNS:brand.test" "extendedKeyUsage=$1" "basicConstraints=CA:FALSE" \
    "1.3.6.1.5.5.7.1.12=ASN1:IA5STRING:$2"
}
ca_ext=("basicConstraints=critical,CA:TRUE" "keyUsage=critical,keyCertSign,cRLSign")
bimi=1.3.6.1.5.5.7.3.31
root root-gs "/C=BE/O=GlobalSign nv-sa/CN=Test Verified Mark Root R42"
root root-dc "/C=US/O=DigiCert, Inc./CN=Test Verified Mark Root CA"
cat root-gs.pem root-dc.pem > roots.pem
issue inter "/C=BE/O=GlobalSign nv-sa/CN=Test VMC CA" root-gs prime256v1 "${ca_ext[@]}" \
  "extendedKeyUsage=$bimi"
issue inter-tls "/C=BE/O=GlobalSign nv-sa/CN=Test TLS CA" root-gs prime256v1 "${ca_ext[@]}" \
  "extendedKeyUsage=serverAuth"
mapfile -t good < <(leaf_ext "$bimi" "data:image/svg+xml;base64,$plain")
issue leaf-good "/O=Brand/CN=Brand" inter prime256v1 "${good[@]}"
mapfile -t gzipped < <(leaf_ext "$bimi" "data:image/svg+xml;base64,$gz")
issue leaf-gzip "/O=Brand/CN=Brand" inter prime256v1 "${gzipped[@]}"
mapfile -t charset < <(leaf_ext "$bimi" "data:image/svg+xml;charset=utf-8;base64,$plain")
issue leaf-charset "/O=Brand/CN=Brand" inter prime256v1 "${charset[@]}"
mapfile -t nopurpose < <(leaf_ext serverAuth "data:image/svg+xml;base64,$plain")
issue leaf-nopurpose "/O=Brand/CN=Brand" inter prime256v1 "${nopurpose[@]}"
issue leaf-badinter "/O=Brand/CN=Brand" inter-tls prime256v1 "${good[@]}"
issue leaf-p521 "/O=Brand/CN=Brand" inter secp521r1 "${good[@]}"
issue leaf-direct "/O=Brand/CN=Brand" root-dc prime256v1 "${good[@]}"
for l in good gzip charset nopurpose p521; do cat "leaf-$l.pem" inter.pem > "mark-$l.pem"; done
cat leaf-badinter.pem inter-tls.pem > mark-badinter.pem
cp leaf-direct.pem mark-direct.pem
chmod 0644 ./*.pem ./*.key
