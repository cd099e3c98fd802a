#!/usr/bin/env bash
# Builds and runs the whole test suite.
#   scripts/test.sh              short fuzz run, then the suite built with address, undefined
#                                and leak sanitizers, then the suite (g++, RelWithDebInfo)
#   scripts/test.sh --quick      the suite only (g++, RelWithDebInfo)
#   scripts/test.sh --sanitize   the suite built with the sanitizers only
set -euo pipefail
cd "$(dirname "$0")/.."
presets=(sanitize default)
fuzz=yes
case "${1:-}" in
  --quick) presets=(default); fuzz=no ;;
  --sanitize) presets=(sanitize); fuzz=no ;;
  "") ;;
  *) echo "usage: scripts/test.sh [--quick|--sanitize]" >&2; exit 2 ;;
esac

# Installs packages on a fresh machine and builds the first configuration.
scripts/setup.sh "${presets[0]}"

if [ "$fuzz" = yes ] && [ -x fuzz/run.sh ]; then
  fuzz/run.sh 10
fi

# Tests that talk over D-Bus get a private session bus; window tests a private X server.
export QT_QPA_PLATFORM=offscreen
export ASAN_OPTIONS="${ASAN_OPTIONS:-detect_leaks=1}"
export UBSAN_OPTIONS="${UBSAN_OPTIONS:-print_stacktrace=1}"
export LSAN_OPTIONS="suppressions=$PWD/scripts/lsan.supp${LSAN_OPTIONS:+:$LSAN_OPTIONS}"
jobs="$(nproc)"
for preset in "${presets[@]}"; do
  echo "== test suite: $preset"
  cmake --preset "$preset" >/dev/null
  cmake --build --preset "$preset" -j "$jobs"
  dbus-run-session -- scripts/with-display.sh ctest --preset "$preset" -j "$jobs"
done
