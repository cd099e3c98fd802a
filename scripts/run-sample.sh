#!/usr/bin/env bash
# The main job: builds everything and runs the sample installation.
set -euo pipefail
cd "$(dirname "$0")/.."
scripts/setup.sh default
host="build/stage/Installer.app/Contents/MacOS/Installer"
if [ -x "$host" ]; then
  exec dbus-run-session -- scripts/with-display.sh "$host" "$@"
fi
echo "Staged deliverables (build/stage):"
find build/stage -maxdepth 3 \( -name '*.app' -o -name '*.bundle' -o -name '*.so' \) | sort | sed 's/^/  /'
