# The shell steps the tests' per-run certificate scripts share; sourced by
# them after they change into their output folder. Every key is P-256 and
# every certificate lives three days: long enough for a run.
q() { "$@" >/dev/null 2>&1; }

authority() { # name common-name: NAME.pem and NAME.key, a self-signed CA
  q openssl req -x509 -newkey ec -pkeyopt ec_paramgen_curve:prime256v1 -nodes -keyout "$1.key" \
    -out "$1.pem" -days 3 -subj "/CN=$2" -addext "basicConstraints=critical,CA:TRUE" \
    -addext "keyUsage=critical,keyCertSign,cRLSign"
}

sign() { # name signer host...: a server certificate for the hosts (the first is its CN)
  local name=$1 signer=$2
  shift 2
  local alt
  alt=$(printf 'DNS:%s,' "$@")
  q openssl req -new -newkey ec -pkeyopt ec_paramgen_curve:prime256v1 -nodes -keyout "$name.key" \
    -out "$name.csr" -subj "/CN=$1"
  printf 'subjectAltName=%s\nextendedKeyUsage=serverAuth\nbasicConstraints=CA:FALSE\n' \
    "${alt%,}" > "$name.ext"
  q openssl x509 -req -in "$name.csr" -CA "$signer.pem" -CAkey "$signer.key" -CAcreateserial \
    -days 3 -extfile "$name.ext" -out "$name.pem"
  rm -f "$name.csr" "$name.ext"
}
