#!/usr/bin/env bash
# Makes the per-run certificates of the HTTP tests and benchmark in the
# folder given. The fakes are reached under a test host name through a
# connect-to entry, so these certificates name hosts, not addresses.
#
#   ca.pem       the test authority, given to the client as its extra CA
#   good.pem     signed by ca.pem for api.tamsivane.test
#   wrong.pem    signed by ca.pem for other.tamsivane.test only
#   unknown.pem  for api.tamsivane.test, signed by an authority nobody trusts
#   gateway.pem  signed by ca.pem for gateway.example.test (the AI gateway fake)
# Each NAME.pem has its key in NAME.key; nocert.pem holds a key and no
# certificate.
set -euo pipefail
out=${1:?usage: make-certs.sh DIR}
mkdir -p "$out"
cd "$out"
q() { "$@" >/dev/null 2>&1; }

authority() { # name subject
  q openssl req -x509 -newkey ec -pkeyopt ec_paramgen_curve:prime256v1 -nodes -keyout "$1.key" \
    -out "$1.pem" -days 3 -subj "/CN=$2" -addext "basicConstraints=critical,CA:TRUE" \
    -addext "keyUsage=critical,keyCertSign,cRLSign"
}
sign() { # name dns signer
  q openssl req -new -newkey ec -pkeyopt ec_paramgen_curve:prime256v1 -nodes -keyout "$1.key" \
    -out "$1.csr" -subj "/CN=$2"
  printf 'subjectAltName=DNS:%s\nextendedKeyUsage=serverAuth\nbasicConstraints=CA:FALSE\n' "$2" > "$1.ext"
  q openssl x509 -req -in "$1.csr" -CA "$3.pem" -CAkey "$3.key" -CAcreateserial -days 3 \
    -extfile "$1.ext" -out "$1.pem"
  rm -f "$1.csr" "$1.ext"
}

authority ca "Tamsivane HTTP test CA"
authority other-ca "Unknown test CA"
sign good api.tamsivane.test ca
sign wrong other.tamsivane.test ca
sign unknown api.tamsivane.test other-ca
sign gateway gateway.example.test ca
cp good.key nocert.pem
chmod 0644 ./*.pem ./*.key
