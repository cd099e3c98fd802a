#!/usr/bin/env bash
# FSEnumerateHierarchy over a tree of 100,000 items against `find -printf`, and
# FSCopyFile of a 1 GB file against `cp`, in the same run (medians).
#   bench/fileops_vs_find.sh [build-folder]       (default build)
#   FILEOPS_ROUNDS=7 FILEOPS_COPY_MB=1024 bench/fileops_vs_find.sh
set -euo pipefail
cd "$(dirname "$0")/.."
build="${1:-build}"
tool="$build/bin/bench_fileops"
rounds="${FILEOPS_ROUNDS:-5}"
copy_mb="${FILEOPS_COPY_MB:-1024}"
[ -x "$tool" ] || { echo "build $tool first" >&2; exit 2; }
work="$(mktemp -d "${TMPDIR:-/tmp}/fileops-bench-XXXXXX")"
trap 'rm -rf "$work"' EXIT

# 100 folders of 999 files: 100,000 items with their folders.
python3 - "$work/tree" <<'PY'
import os, sys
root = sys.argv[1]
for d in range(100):
    folder = os.path.join(root, "d%03d" % d)
    os.makedirs(folder)
    for f in range(999):
        open(os.path.join(folder, "f%03d" % f), "w").close()
PY

median() { sort -n | awk '{a[NR]=$1} END {print a[int((NR+1)/2)]}'; }
seconds() { local s e; s=$(date +%s.%N); "$@" >/dev/null; e=$(date +%s.%N); echo "$e - $s" | bc -l; }

walk=(); find_=()
for _ in $(seq "$rounds"); do
  walk+=("$(seconds "$tool" walk "$work/tree")")
  find_+=("$(seconds find "$work/tree" -printf '%p\n')")
done
items=$("$tool" walk "$work/tree")
w=$(printf '%s\n' "${walk[@]}" | median); f=$(printf '%s\n' "${find_[@]}" | median)
printf 'walk %s items: FSEnumerateHierarchy %.3f s, find -printf %.3f s, ratio %.2f\n' "$items" "$w" "$f" "$(echo "$w / $f" | bc -l)"

head -c "$((copy_mb * 1024 * 1024))" /dev/urandom > "$work/big"
mkdir "$work/out"
ours=(); cps=()
for _ in $(seq "$rounds"); do
  rm -f "$work/out/"*
  ours+=("$(seconds "$tool" copy "$work/big" "$work/out" copy)")
  cmp -s "$work/big" "$work/out/copy" || { echo "FSCopyFile made a different copy" >&2; exit 1; }
  rm -f "$work/out/"*
  cps+=("$(seconds cp "$work/big" "$work/out/copy")")
done
o=$(printf '%s\n' "${ours[@]}" | median); c=$(printf '%s\n' "${cps[@]}" | median)
printf 'copy %s MB: FSCopyFile %.3f s, cp %.3f s, ratio %.2f\n' "$copy_mb" "$o" "$c" "$(echo "$o / $c" | bc -l)"
