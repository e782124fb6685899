#!/usr/bin/env bash
# Makes the per-run certificates of the team client's tests in the folder
# given: the Microsoft 365 fakes' authority and server certificate (made by
# their own script), then, from the same authority, one certificate for the
# team fake's host name (team.pem) and one for a stranger's (stranger.pem).
set -euo pipefail
out=${1:?usage: make-certs.sh DIR}
here=$(cd "$(dirname "$0")" && pwd)
bash "$here/../graph/make-certs.sh" "$out"
cd "$out"
. "$here/../support/cert-lib.sh"
sign team ca team.example.test
sign stranger ca elsewhere.example.test
chmod 0644 ./*.pem ./*.key
