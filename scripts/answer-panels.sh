#!/usr/bin/env bash
# Answers Pagora's display panels where nobody can: a panel that has been
# shown for MS milliseconds gets Return, which presses its default button
# (Continue), and the answer is printed. Runs until it is ended. The
# installer host answers its own alerts the same way (--answer-after); run
# by scripts/sample-session.sh on a private display.
set -uo pipefail
if [ $# -ne 1 ] || ! [[ "$1" =~ ^[0-9]+$ ]]; then
  echo "usage: answer-panels.sh MS" >&2
  exit 2
fi
delay="$(printf '%d.%03d' $(($1 / 1000)) $(($1 % 1000)))"
viewable() { xwininfo -id "$1" 2>/dev/null | grep -q 'Map State: IsViewable'; }
while true; do
  id="$(xdotool search --onlyvisible --class '^Pagora$' 2>/dev/null | head -1)"
  if [ -z "$id" ]; then
    sleep 0.1
    continue
  fi
  sleep "$delay"
  if viewable "$id"; then
    name="$(xdotool getwindowname "$id" 2>/dev/null)"
    xdotool windowfocus --sync "$id" key --clearmodifiers Return 2>/dev/null
    status=$?
    # xdotool can fail restoring the modifiers of a window that the key has
    # just hidden: after a failure the panel gets a second to go, and one
    # still shown then is tried again.
    if [ "$status" -ne 0 ]; then
      for _ in $(seq 20); do
        viewable "$id" || break
        sleep 0.05
      done
      if viewable "$id"; then
        continue
      fi
    fi
    echo "answer-panels: answered the panel \"$name\" with its default button"
  fi
  while viewable "$id"; do
    sleep 0.05
  done
done
