#!/usr/bin/env bash
# Makes the per-run certificates of the Microsoft 365 client's tests in the
# folder given: a test authority (ca.pem) and one server certificate
# (server.pem, server.key) for the real host names, which the tests send to
# their in-process fakes through connect-to entries.
set -euo pipefail
out=${1:?usage: make-certs.sh DIR}
here=$(cd "$(dirname "$0")" && pwd)
mkdir -p "$out"
cd "$out"
. "$here/../support/cert-lib.sh"
authority ca "Tamsivane Graph test CA"
sign server ca graph.microsoft.com login.microsoftonline.com other.tamsivane.test
chmod 0644 ./*.pem ./*.key
