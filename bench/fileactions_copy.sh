#!/usr/bin/env bash
# Copies a tree of about 1 GB (many small files, a few large ones) with
# FileActions run by the installer, and with `cp -a`, in the same run, and
# prints the ratio of the times (FileActions / cp -a).
#
#   bench/fileactions_copy.sh [BUILD_DIR]      default: build
#
# Settings: FA_BENCH_DIR (where the tree is made; default: a folder in
# $TMPDIR or /tmp, on the file system under test), FA_BENCH_ROUNDS (default 3;
# the median of the rounds is used), FA_BENCH_SMALL (number of small files,
# default 20000), FA_BENCH_LARGE (number of 96 MiB files, default 8).
set -euo pipefail
root="$(cd "$(dirname "$0")/.." && pwd)"
build="${1:-$root/build}"
installer="$build/stage/Installer.app"
[ -x "$installer/Contents/MacOS/Installer" ] || { echo "no installer in $installer: build first" >&2; exit 2; }
[ -d "$installer/Contents/PlugIns/FileActions.bundle" ] || { echo "the installer carries no FileActions" >&2; exit 2; }
rounds="${FA_BENCH_ROUNDS:-3}"
small="${FA_BENCH_SMALL:-20000}"
large="${FA_BENCH_LARGE:-8}"

work="$(mktemp -d "${FA_BENCH_DIR:-${TMPDIR:-/tmp}}/fileactions-bench-XXXXXX")"
trap 'rm -rf "$work"' EXIT

# The tree: small files of 1-24 KiB in 200 folders two levels deep, a few
# links, and the large files at the top.
python3 - "$work/src" "$small" "$large" <<'EOF'
import os, random, sys
top, small, large = sys.argv[1], int(sys.argv[2]), int(sys.argv[3])
random.seed(1)
os.makedirs(top)
noise = os.urandom(1 << 20)
for i in range(large):
    with open(os.path.join(top, "large-%02d.bin" % i), "wb") as f:
        for _ in range(96):
            f.write(os.urandom(1 << 20))
for i in range(small):
    folder = os.path.join(top, "group-%02d" % (i % 20), "set-%03d" % (i % 200))
    os.makedirs(folder, exist_ok=True)
    size = random.randint(1 << 10, 24 << 10)
    start = random.randint(0, len(noise) - size)
    with open(os.path.join(folder, "file-%05d.dat" % i), "wb") as f:
        f.write(noise[start:start + size])
    if i % 500 == 0:
        os.symlink("file-%05d.dat" % i, os.path.join(folder, "link-%05d" % i))
EOF
size="$(du -sh "$work/src" | cut -f1)"
files="$(find "$work/src" | wc -l)"

# An installer of our own whose FileActions copies the tree to "$work/fa".
cp -a "$installer" "$work/Installer.app"
for plugin in "$work/Installer.app/Contents/PlugIns/"*.bundle; do
  [ "$(basename "$plugin")" = FileActions.bundle ] || rm -rf "$plugin"
done
write_preferences() { # $1: the "permissions" entry, or nothing
  cat > "$work/Installer.app/Contents/PlugIns/FileActions.bundle/Contents/Resources/Preferences.plist" <<EOF
<?xml version="1.0" encoding="UTF-8"?>
<plist version="1.0"><dict><key>FileCopy</key><array><dict>
<key>source</key><array><string>$work/src</string></array>
<key>destination</key><array><string>$work/fa</string></array>
<key>replace</key><true/>$1
</dict></array></dict></plist>
EOF
}
cat > "$work/script.plist" <<'EOF'
<?xml version="1.0" encoding="UTF-8"?>
<plist version="1.0"><dict><key>Name</key><string>bench</string><key>Steps</key><array>
<dict><key>PlugIn</key><string>FileActions</string><key>RefCon</key><integer>0</integer></dict>
</array></dict></plist>
EOF

now() { date +%s.%N; }
run_cp() { cp -a "$work/src" "$work/cp"; }
run_fa() {
  QT_QPA_PLATFORM=offscreen "$work/Installer.app/Contents/MacOS/Installer" --no-window --script "$work/script.plist" \
    > "$work/fa.log" 2>&1
  if grep -q "failed to copy" "$work/fa.log"; then cat "$work/fa.log" >&2; exit 1; fi
}
timed() { # prints the seconds that "$@" takes, with the page cache warm and written back
  sync
  local start end
  start="$(now)"
  "$@"
  end="$(now)"
  echo "$end - $start" | bc -l
}
median() { sort -g | awk '{ v[NR] = $1 } END { print (NR % 2) ? v[(NR + 1) / 2] : (v[NR / 2] + v[NR / 2 + 1]) / 2 }'; }

measure() { # $1: label, $2: permissions entry
  write_preferences "$2"
  local cp_times="" fa_times=""
  for _ in $(seq "$rounds"); do
    rm -rf "$work/cp" "$work/fa"
    cp_times+="$(timed run_cp)"$'\n'
    fa_times+="$(timed run_fa)"$'\n'
  done
  [ -z "$(diff -r --no-dereference "$work/cp" "$work/fa")" ] || { echo "the copies differ" >&2; exit 1; }
  local cp_s fa_s
  cp_s="$(printf '%s' "$cp_times" | median)"
  fa_s="$(printf '%s' "$fa_times" | median)"
  printf '%-34s cp -a %6.2f s   FileActions %6.2f s   ratio %.3f\n' "$1" "$cp_s" "$fa_s" "$(echo "$fa_s / $cp_s" | bc -l)"
}

echo "tree: $size in $files items ($small small files, $large x 96 MiB), $rounds rounds, median"
# Warm the page cache once, untimed.
run_cp
rm -rf "$work/cp"
measure "copy" ""
measure "copy with permissions (type 2)" "<key>permissions</key><dict><key>value</key><string>644</string><key>type</key><integer>2</integer></dict>"
