#!/usr/bin/env bash
# Stops the private Postfix of postfix-start.sh DIR.
set -uo pipefail
dir=${1:?usage: postfix-stop.sh DIR}
postfix -c "$dir/conf" stop >/dev/null 2>&1 || postfix -c "$dir/conf" abort >/dev/null 2>&1 || true
for _ in $(seq 1 50); do
  pid=$(head -1 "$dir/queue/pid/master.pid" 2>/dev/null | tr -d ' ')
  if [ -z "$pid" ] || ! kill -0 "$pid" 2>/dev/null; then exit 0; fi
  sleep 0.1
done
exit 0
