#!/usr/bin/env bash
# Runs the Graph tests once more and fails when any of the fakes' token texts
# ("AT-..." and "RT-...") shows in what they printed.
set -uo pipefail
out=$("$1" 2>&1)
if grep -nE '\b(AT|RT)-[A-Za-z0-9]' <<<"$out"; then
  echo "a token text reached the output"
  exit 1
fi
grep -q 'PASSED' <<<"$out"
