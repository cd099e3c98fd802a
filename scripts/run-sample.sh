#!/usr/bin/env bash
# The main job: builds everything and runs the sample installation with the
# installer host, under a private D-Bus session bus and, without a display,
# on a private X server. Options are passed on to the host (see --help).
set -euo pipefail
cd "$(dirname "$0")/.."
scripts/setup.sh default
host="build/stage/Installer.app/Contents/MacOS/Installer"
if [ ! -x "$host" ]; then
  echo "run-sample: the installer host was not built ($host)" >&2
  exit 2
fi
args=()
if ! { [ -n "${DISPLAY:-}" ] && xdpyinfo >/dev/null 2>&1; }; then
  # Nobody can answer on the private display: the host answers alerts itself.
  args+=(--answer-after 2000)
fi
exec dbus-run-session -- scripts/with-display.sh "$host" "${args[@]}" "$@"
