#!/usr/bin/env bash
# Times the document display with Pagora (cold and warm request to panel,
# answer to return) against a bare distributed-notification round trip
# between two processes, in one run, under a private session bus and on the
# current display or a private one. Usage:
#   bench/pagora_vs_notification.sh [BUILD_DIR] [ROUNDS]
set -euo pipefail
cd "$(dirname "$0")/.."
build="${1:-build}"
rounds="${2:-15}"
bench="$build/bench/PagoraBench.app/Contents/MacOS/PagoraBench"
[ -x "$bench" ] || { echo "pagora_vs_notification: build $bench first" >&2; exit 2; }
doc="$(mktemp -d "${TMPDIR:-/tmp}/pagora-bench-XXXXXX")"
trap 'rm -rf "$doc"' EXIT
printf '{\\rtf1\\ansi {\\b Licence}\\par The benchmark licence.\\par}\n' >"$doc/Licence.rtf"
export QT_QPA_PLATFORM=xcb
dbus-run-session -- scripts/with-display.sh "$bench" "$PWD/$build/stage/PagoraLib.bundle" "$doc/Licence.rtf" "$rounds"
