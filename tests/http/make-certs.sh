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
#   openai.pem, anthropic.pem  signed by ca.pem for the two vendor API hosts
# Each NAME.pem has its key in NAME.key; nocert.pem holds a key and no
# certificate.
set -euo pipefail
out=${1:?usage: make-certs.sh DIR}
here=$(cd "$(dirname "$0")" && pwd)
mkdir -p "$out"
cd "$out"
. "$here/../support/cert-lib.sh"

authority ca "Tamsivane HTTP test CA"
authority other-ca "Unknown test CA"
sign good ca api.tamsivane.test
sign wrong ca other.tamsivane.test
sign unknown other-ca api.tamsivane.test
sign gateway ca gateway.example.test
sign openai ca api.openai.com
sign anthropic ca api.anthropic.com
cp good.key nocert.pem
chmod 0644 ./*.pem ./*.key
