#!/usr/bin/env bash
# Stops the Dovecot that dovecot-start.sh started in DIR (only that one).
set -uo pipefail
dir=${1:?usage: dovecot-stop.sh DIR}
pidfile="$dir/run/master.pid"
[ -f "$pidfile" ] || exit 0
pid=$(cat "$pidfile")
kill "$pid" 2>/dev/null || exit 0
for _ in $(seq 1 100); do
  kill -0 "$pid" 2>/dev/null || exit 0
  sleep 0.05
done
kill -9 "$pid" 2>/dev/null || true
