#!/usr/bin/env bash
# isRunningProcess on a path against `pgrep -f` on the same name, in the same
# run, with 100 and with 1000 extra processes running (copies of a renamed
# /bin/sleep). Prints the median cost of one query for each, the ratio
# ours / pgrep (below 1.0: ours is faster) and how each cost grows from 100
# to 1000 processes. Fails when ours is slower than pgrep at either count.
#
#   bench/processes_vs_pgrep.sh                 # uses build/bin/processes_running_probe
#   bench/processes_vs_pgrep.sh build-x         # another build folder
#   PROC_BENCH_ROUNDS=41 bench/processes_vs_pgrep.sh
#
# Ours is timed inside processes_running_probe (one call of
# XStringProcesses::isRunningProcess, median of the rounds); pgrep is timed
# as the whole command (median of the rounds), since a query is all it does.
set -euo pipefail

root="$(cd "$(dirname "$0")/.." && pwd)"
build="${1:-build}"
[[ "$build" = /* ]] || build="$root/$build"
probe="$build/bin/processes_running_probe"
rounds="${PROC_BENCH_ROUNDS:-21}"
if [[ ! -x "$probe" ]]; then
  echo "no $probe: build the target processes_running_probe first" >&2
  exit 2
fi

work="$(mktemp -d /tmp/proc-bench-XXXXXX)"
pids=()
cleanup() {
  if ((${#pids[@]})); then
    kill "${pids[@]}" 2>/dev/null || true
    wait "${pids[@]}" 2>/dev/null || true
  fi
  rm -rf "$work"
}
trap cleanup EXIT INT TERM

name="xbenchsleeper$$"
sleeper="$work/$name"
cp /bin/sleep "$sleeper"

now_ns() { date +%s%N; }

# Median of the numbers on standard input.
median() { sort -n | awk '{ v[NR] = $1 } END { print v[int((NR + 1) / 2)] }'; }

pgrep_median_us() {
  local i start end
  for ((i = 0; i < rounds; i++)); do
    start=$(now_ns)
    pgrep -f "$name" >/dev/null
    end=$(now_ns)
    echo $(((end - start) / 1000))
  done | median
}

grow_to() {
  local want=$1
  while ((${#pids[@]} < want)); do
    "$sleeper" 3600 &
    pids+=($!)
  done
  # Let them all reach exec.
  sleep 1
}

declare -A ours theirs
for count in 100 1000; do
  grow_to "$count"
  total=$(ls -d /proc/[0-9]* | wc -l)
  read -r answer us < <("$probe" "$sleeper" "$rounds")
  if [[ "$answer" != YES ]]; then
    echo "isRunningProcess did not find $sleeper running" >&2
    exit 1
  fi
  ours[$count]=$us
  theirs[$count]=$(pgrep_median_us)
  echo "$count copies ($total processes): isRunningProcess ${ours[$count]} us, pgrep -f ${theirs[$count]} us," \
    "ratio $(awk -v a="${ours[$count]}" -v b="${theirs[$count]}" 'BEGIN { printf "%.2f", a / b }')"
done

echo "growth 100 -> 1000: isRunningProcess x$(awk -v a="${ours[1000]}" -v b="${ours[100]}" 'BEGIN { printf "%.1f", a / b }')," \
  "pgrep -f x$(awk -v a="${theirs[1000]}" -v b="${theirs[100]}" 'BEGIN { printf "%.1f", a / b }')"

status=0
for count in 100 1000; do
  if ((ours[$count] > theirs[$count])); then
    echo "slower than pgrep with $count copies" >&2
    status=1
  fi
done
exit $status
