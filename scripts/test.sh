#!/usr/bin/env bash
# Builds and runs the whole test suite.
#   scripts/test.sh              the suite (g++, RelWithDebInfo), then a short fuzz run
#   scripts/test.sh --sanitize   the same suite built with address, undefined and leak sanitizers
set -euo pipefail
cd "$(dirname "$0")/.."
preset=default
fuzz=yes
case "${1:-}" in
  --sanitize) preset=sanitize; fuzz=no ;;
  --no-fuzz) fuzz=no ;;
  "") ;;
  *) echo "usage: scripts/test.sh [--sanitize|--no-fuzz]" >&2; exit 2 ;;
esac

scripts/setup.sh "$preset"

# Tests that talk over D-Bus get a private session bus; window tests a private X server.
export QT_QPA_PLATFORM=offscreen
export ASAN_OPTIONS="${ASAN_OPTIONS:-detect_leaks=1:abort_on_error=0}"
export UBSAN_OPTIONS="${UBSAN_OPTIONS:-print_stacktrace=1}"
export LSAN_OPTIONS="suppressions=$PWD/scripts/lsan.supp${LSAN_OPTIONS:+:$LSAN_OPTIONS}"
jobs="$(nproc)"
dbus-run-session -- scripts/with-display.sh ctest --preset "$preset" -j "$jobs"

if [ "$fuzz" = yes ] && [ -x fuzz/run.sh ]; then
  fuzz/run.sh 10
fi
