#!/usr/bin/env bash
# The sample installation inside its private session bus and display: starts
# the Dock under its supervisor, runs the installer host with the given
# arguments, and prints the Dock's tiles before and after. Exits with the
# host's status. When the host answers its alerts itself (--answer-after MS),
# Pagora's panels are answered with Continue after the same time
# (scripts/answer-panels.sh). Run by scripts/run-sample.sh.
set -uo pipefail
cd "$(dirname "$0")/.."
host="$1"
shift
log="$(mktemp "${TMPDIR:-/tmp}/sample-dock-XXXXXX.log")"
build/stage/bin/dock-supervisor --log "$log" build/stage/Dock.app &
supervisor=$!
answerer=
trap 'kill $supervisor $answerer 2>/dev/null; wait $supervisor $answerer 2>/dev/null' EXIT
args=("$@")
for ((i = 0; i + 1 < ${#args[@]}; i++)); do
  if [ "${args[i]}" = "--answer-after" ]; then
    scripts/answer-panels.sh "${args[i + 1]}" &
    answerer=$!
  fi
done

state() {
  dbus-send --session --print-reply=literal --dest=org.x.Dock /org/x/Dock org.x.Dock.State 2>/dev/null
}
start_of() { state | awk '$1 == "start" { print $2 }'; }
# Waits until a Dock started after start number $1 answers; prints its number.
wait_for_start_after() {
  local s
  for _ in $(seq 300); do
    s="$(start_of)"
    if [ -n "$s" ] && [ "$s" -gt "$1" ]; then
      echo "$s"
      return 0
    fi
    sleep 0.1
  done
  return 1
}
print_tiles() {
  echo "Dock tiles $1:"
  state | awk -F'\t' '/^ *tile / { split($1, f, " "); printf "  %-20s %s%s\n", $2, $3, (f[2] == "1" ? "" : "  (not found)"); n++ }
                      END { if (!n) print "  (none)" }'
}

if ! first="$(wait_for_start_after 0)"; then
  echo "run-sample: the Dock did not start (see $log)" >&2
  exit 1
fi
print_tiles before
"$host" "$@"
status=$?
if wait_for_start_after "$first" >/dev/null; then
  print_tiles after
else
  echo "Dock tiles after: the Dock did not come back (see $log)"
fi
exit "$status"
