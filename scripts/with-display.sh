#!/usr/bin/env bash
# Runs a command on the current display, or on a private virtual one when there is none.
set -euo pipefail
if [ -n "${DISPLAY:-}" ] && xdpyinfo >/dev/null 2>&1; then
  exec "$@"
fi
# -noreset: the server stays up between clients (a reset drops the
# connections of the next test that starts meanwhile).
exec xvfb-run -a -s "-screen 0 1280x1024x24 -nolisten tcp -noreset" "$@"
