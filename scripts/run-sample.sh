#!/usr/bin/env bash
# The main job: builds everything and runs the sample installation with the
# installer host, under a private D-Bus session bus and, without a display,
# on a private X server, with the Dock running under its supervisor; the
# Dock's tiles are printed before and after. Options are passed on to the
# host (see --help).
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
  # Nobody can answer on the private display: the host answers alerts itself,
  # and the session answers Pagora's panels (Continue).
  args+=(--answer-after 2000)
fi
# The sample's product registry starts empty, so that its product check goes on.
export TESSALY_DATABASE="${TESSALY_DATABASE:-$(mktemp -d "${TMPDIR:-/tmp}/sample-registry-XXXXXX")/products.sqlite3}"
# The sample's documents open with the small viewer application it ships.
app="build/stage/Installer.app"
export X_APPLICATION_PATH="$PWD/$app/Contents/Resources/Sample/FileActions/Applications${X_APPLICATION_PATH:+:$X_APPLICATION_PATH}"
# The installation's locale, as the real installer's environment sets it.
export Zv_language="${Zv_language:-EN}" Zv_region="${Zv_region:-INT}" Zv_lproj="${Zv_lproj:-English}"
exec dbus-run-session -- scripts/with-display.sh scripts/sample-session.sh "$host" "${args[@]}" "$@"
