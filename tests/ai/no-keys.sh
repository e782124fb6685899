#!/usr/bin/env bash
# Runs the assistant tests once more with the gateway's diagnostic line on
# and fails when any of the fakes' key texts (they all carry KEYMARK) shows
# in what they printed.
set -uo pipefail
out=$(TAMSIVANE_AI_DEBUG=1 "$1" 2>&1)
if grep -n 'KEYMARK' <<<"$out"; then
  echo "a key text reached the output"
  exit 1
fi
grep -q 'PASSED' <<<"$out"
