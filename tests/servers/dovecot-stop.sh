#!/usr/bin/env bash
# Stops the Dovecot that dovecot-start.sh started in DIR (only that one).
# The master is the leader of its own process group; its children are in it.
# Nothing in DIR needs a clean shutdown, so after a short grace the whole
# group is killed instead of waiting out Dovecot's own shutdown delays.
set -uo pipefail
dir=${1:?usage: dovecot-stop.sh DIR}
pidfile="$dir/run/master.pid"
[ -f "$pidfile" ] || exit 0
pid=$(cat "$pidfile")
kill -0 "$pid" 2>/dev/null || exit 0
pgid=$(ps -o pgid= -p "$pid" | tr -d ' ')
kill -TERM "$pid" 2>/dev/null
for _ in 1 2 3 4; do
  kill -0 "$pid" 2>/dev/null || exit 0
  sleep 0.05
done
if [ -n "$pgid" ] && [ "$pgid" = "$pid" ]; then
  kill -KILL -- "-$pgid" 2>/dev/null
else
  kill -KILL "$pid" 2>/dev/null
fi
exit 0
