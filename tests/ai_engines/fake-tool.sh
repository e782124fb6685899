#!/bin/bash
# Stands in for the codex, claude and ylvan tools, installed under those
# names. Each start is recorded in $FAKE_TOOL_DIR as NAME.N.{argv,env,cwd,mode,stdin}
# (argv NUL-separated); what it plays comes from files the test writes there:
#   NAME.login   codex "login status": "chatgpt" (signed in), "hang", "spam" (writes
#                for ever), or other text
#   NAME.status  claude "auth status --json": the JSON to print, or "hang"
#   NAME.out     a run's standard output, printed as is
#   NAME.link    a run first plants a link named "planted" to this path in its folder
#   ylvan.login  "ylvan models" writes it as the Ylvan sign-in file (a renewed key)
#   NAME.play    after the output: "hang" (keeps running), "stubborn" (keeps running
#                and ignores SIGTERM), "grandchild" (leaves a child holding
#                standard output, its pid in NAME.N.grandchild)
# A run's own pid goes to NAME.N.pid once its input is read.
d=${FAKE_TOOL_DIR:?}
name=$(basename "$0")
name=${name%.exe}
name=${name%.cmd}
n=$(( $(cat "$d/$name.count" 2>/dev/null || echo 0) + 1 ))
echo "$n" >"$d/$name.count"
rec="$d/$name.$n"
printf '%s\0' "$@" >"$rec.argv"
env >"$rec.env"
pwd >"$rec.cwd"
stat -c %a . >"$rec.mode"

hang() { exec sleep 1000; }

if [ "$name" = ylvan ]; then
  if [ "$1" = models ] && [ -f "$d/ylvan.login" ]; then
    mkdir -p "$TAMSIVANE_YLVAN_DIR/secrets"
    cp "$d/ylvan.login" "$TAMSIVANE_YLVAN_DIR/secrets/ylvan-login.json"
  fi
  exit 0
fi
if [ "$1" = login ] && [ "$2" = status ]; then
  what=$(cat "$d/$name.login" 2>/dev/null || echo chatgpt)
  [ "$what" = hang ] && hang
  [ "$what" = spam ] && exec yes chatgpt
  if [ "$what" = chatgpt ]; then echo "Logged in using ChatGPT"; else echo "$what" >&2; fi
  exit 0
fi
if [ "$1" = --setting-sources= ] && [ "$2" = auth ]; then
  what=$(cat "$d/$name.status" 2>/dev/null || echo '{"loggedIn":true,"authMethod":"claude.ai"}')
  [ "$what" = hang ] && hang
  printf '%s\n' "$what"
  exit 0
fi
cat >"$rec.stdin"
[ -f "$d/$name.link" ] && ln -s "$(cat "$d/$name.link")" planted
play=$(cat "$d/$name.play" 2>/dev/null)
[ "$play" = stubborn ] && trap '' TERM
echo $$ >"$rec.pid.tmp" && mv "$rec.pid.tmp" "$rec.pid"
if [ "$play" = grandchild ]; then
  sleep 1000 &
  echo $! >"$rec.grandchild"
fi
cat "$d/$name.out" 2>/dev/null
[ "$play" = hang ] && hang
[ "$play" = stubborn ] && hang
exit 0
