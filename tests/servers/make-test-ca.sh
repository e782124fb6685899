#!/usr/bin/env bash
# Makes a throw-away certificate authority and the server certificates the
# TLS tests need, in the folder given. Nothing here is trusted outside the
# tests: the client is told about ca.pem through its test-only CA setting.
#
#   good.pem      signed by ca.pem, names 127.0.0.2, 127.0.0.1, localhost and
#                 the test host names of the Vintrelay tests
#   wrongname.pem signed by ca.pem, names only wrong-name.invalid
#   expired.pem   signed by ca.pem, names 127.0.0.4 and .2, valid 2020 to 2021
#   unknown.pem   signed by an authority the client doesn't know, names 127.0.0.5 and .2
#   self.pem      self-signed, names nothing useful (a mail bridge's own)
#   self2.pem     another self-signed one (a different bridge on the same port)
# Each NAME.pem has its key in NAME.key.
set -euo pipefail
out=${1:?usage: make-test-ca.sh DIR}
mkdir -p "$out"
cd "$out"
q() { "$@" >/dev/null 2>&1; }

q openssl req -x509 -newkey ec -pkeyopt ec_paramgen_curve:prime256v1 -nodes -keyout ca.key -out ca.pem -days 3 \
  -subj "/CN=Tamsivane test CA" -addext "basicConstraints=critical,CA:TRUE" \
  -addext "keyUsage=critical,keyCertSign,cRLSign"
q openssl req -x509 -newkey ec -pkeyopt ec_paramgen_curve:prime256v1 -nodes -keyout other-ca.key -out other-ca.pem -days 3 \
  -subj "/CN=Unknown test CA" -addext "basicConstraints=critical,CA:TRUE" \
  -addext "keyUsage=critical,keyCertSign,cRLSign"

# An openssl ca set-up, needed to sign with dates in the past.
mkdir -p ca-db
: > ca-db/index.txt
echo 1000 > ca-db/serial
cat > ca.cnf <<CNF
[ ca ]
default_ca = test
[ test ]
dir = $PWD/ca-db
database = \$dir/index.txt
serial = \$dir/serial
new_certs_dir = \$dir
default_md = sha256
policy = any
copy_extensions = copy
unique_subject = no
[ any ]
commonName = supplied
CNF

sign() { # name san signer [startdate enddate]
  local name=$1 san=$2 signer=$3
  q openssl req -new -newkey ec -pkeyopt ec_paramgen_curve:prime256v1 -nodes -keyout "$name.key" -out "$name.csr" \
    -subj "/CN=$name" -addext "subjectAltName=$san" \
    -addext "extendedKeyUsage=serverAuth" -addext "basicConstraints=CA:FALSE"
  local dates=(-days 3)
  if [ $# -ge 5 ]; then dates=(-startdate "$4" -enddate "$5"); fi
  q openssl ca -batch -config ca.cnf -cert "$signer.pem" -keyfile "$signer.key" \
    -in "$name.csr" -out "$name.pem" -notext "${dates[@]}"
  rm -f "$name.csr"
}

# good.pem also names the hosts the Vintrelay tests reach through connect-to
# entries: services, Autodiscover candidates and the DNS-over-HTTPS resolvers,
# and the servers the "Other" preset gives an address at example.test.
sign good "IP:127.0.0.2,IP:127.0.0.1,DNS:localhost,DNS:vnr.test,DNS:mail.vnr.test,DNS:example.test,DNS:mail.example.test,DNS:imap.example.test,DNS:smtp.example.test,DNS:autodiscover.example.test,DNS:target.example,DNS:cloudflare-dns.com,DNS:dns.google" ca
sign wrongname "DNS:wrong-name.invalid" ca
sign expired "IP:127.0.0.4,IP:127.0.0.2" ca 20200101000000Z 20210101000000Z
sign unknown "IP:127.0.0.5,IP:127.0.0.2" other-ca
for n in self self2; do
  q openssl req -x509 -newkey ec -pkeyopt ec_paramgen_curve:prime256v1 -nodes -keyout "$n.key" -out "$n.pem" -days 3 \
    -subj "/CN=bridge-$n"
done
chmod 0644 ./*.pem ./*.key
