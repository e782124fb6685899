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
q() { "$@" >/dev/null 2>&1; }
for pair in team:team.example.test stranger:elsewhere.example.test; do
  name=${pair%%:*}
  host=${pair#*:}
  q openssl req -new -newkey ec -pkeyopt ec_paramgen_curve:prime256v1 -nodes -keyout "$name.key" \
    -out "$name.csr" -subj "/CN=$host"
  printf 'subjectAltName=DNS:%s\nextendedKeyUsage=serverAuth\nbasicConstraints=CA:FALSE\n' \
    "$host" > "$name.ext"
  q openssl x509 -req -in "$name.csr" -CA ca.pem -CAkey ca.key -CAcreateserial -days 3 \
    -extfile "$name.ext" -out "$name.pem"
  rm -f "$name.csr" "$name.ext"
done
chmod 0644 ./*.pem ./*.key
