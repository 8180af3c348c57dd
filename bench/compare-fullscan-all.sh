#!/usr/bin/env bash
# The whole Full Scan with every scanner on (fsdump scan: the same road the
# Full Scan window takes with its default settings) against dd bs=1M of the
# same file in the same run (dd the best of three runs, the scans the median
# of five), and the same scan saving its log automatically at the most
# frequent interval (0.01 % of the range). The image is 4 GiB of random
# bytes with an NTFS, a FAT32, an exFAT and an ext4 volume made by their own
# tools at odd places; it is read once first, so every pass reads from the
# page cache. The scan on one thread ("--threads 1") shows what examining a
# block with the scanners side by side gains. Targets: the scan at least 0.7
# of dd, the autosave at most 10 % slower. Beside each figure stands its
# processor time, which a busy machine changes less than the wall time.
#   bench/compare-fullscan-all.sh [build folder]
set -euo pipefail

build=${1:-build}
fsdump="$build/fsdump"
[[ -x $fsdump ]] || { echo "no $fsdump; build with -DZOVA_TESTS=ON" >&2; exit 1; }
fsdump=$(realpath "$fsdump")
for tool in mkntfs mkfs.fat mkfs.exfat mke2fs; do
  command -v "$tool" > /dev/null || { echo "no $tool (tools/deps.sh installs it)" >&2; exit 1; }
done

work=$(mktemp -d /tmp/zova-fullscan-all-XXXXXX)
trap 'rm -rf "$work"' EXIT

source "$(dirname "$0")/compare-common.sh"

image="$work/disk.img"
head -c 4G /dev/urandom > "$image"
# Each volume at a sector offset that is no multiple of the scan's block.
place() {  # volume image, byte offset
  dd if="$1" of="$image" bs=1M seek="$2" oflag=seek_bytes conv=notrunc status=none
  rm -f "$1"
}
truncate -s 256M "$work/ntfs.img" && mkntfs -q -F -f -s 512 "$work/ntfs.img" > /dev/null 2>&1
place "$work/ntfs.img" $((512 * 2000003))
truncate -s 256M "$work/fat.img" && mkfs.fat -F 32 "$work/fat.img" > /dev/null
place "$work/fat.img" $((512 * 4200017))
truncate -s 128M "$work/exfat.img" && mkfs.exfat "$work/exfat.img" > /dev/null
place "$work/exfat.img" $((512 * 5600021))
truncate -s 256M "$work/ext4.img" && mke2fs -q -F -t ext4 "$work/ext4.img"
place "$work/ext4.img" $((512 * 7000001))

size=$(stat -c %s "$image")
# On the disk before anything is timed: a durable save waits for its file
# system, which would otherwise still be writing the fresh image.
sync "$image"
cat "$image" > /dev/null
dd_mbs=$(dd_best_mbs "$image")

# The processor time (user and system, seconds) of a command, its own
# output kept apart: on a busy machine the wall time swings, the work less.
TIMEFORMAT='%3U %3S'
# The seconds of a TIMEFORMAT line, user and system added.
time_sum() { awk -v t="$1" 'BEGIN { split(t, f, " "); printf "%.2f", f[1] + f[2] }'; }
cpu_seconds() {  # command...
  local t
  t=$( { time "$@" > /dev/null 2>&1; } 2>&1 ) || return 1
  time_sum "$t"
}

# MB/s of one fsdump scan; its result lines go to the named file, its
# processor seconds to that file with ".cpu" added.
scan_mbs() {  # output file, extra arguments...
  local out=$1 t0 t1 t
  shift
  t0=$(date +%s%N)
  # The log goes to the working folder, the machine's current DOS folder.
  t=$( { time (cd "$work" && "$fsdump" "$image" scan "$@" > "$out" 2> "$out.err"); } 2>&1 ) ||
    { cat "$out.err" >&2; exit 1; }
  t1=$(date +%s%N)
  time_sum "$t" > "$out.cpu"
  awk -v b="$size" -v ns=$((t1 - t0)) 'BEGIN { printf "%.0f", b / 1e6 / (ns / 1e9) }'
}
# The median of five runs of each, the plain and the autosaving scan taken
# in turn so that both meet the machine in the same state (one run swings
# by a tenth).
median() { printf '%s\n' "$@" | sort -n | awk '{ v[NR] = $1 } END { print v[int((NR + 1) / 2)] }'; }
plain_runs=()
plain_cpu=()
saved_runs=()
for _ in 1 2 3 4 5; do
  plain_runs+=("$(scan_mbs "$work/plain.txt")")
  plain_cpu+=("$(cat "$work/plain.txt.cpu")")
  rm -f "$work/autosave.log"
  saved_runs+=("$(scan_mbs "$work/saved.txt" --autosave autosave.log)")
  [[ -s $work/autosave.log ]] || { echo "the autosaving scan wrote no log" >&2; exit 1; }
  cmp -s "$work/plain.txt" "$work/saved.txt" || echo "warning: the autosaving scan found other results" >&2
done
plain_mbs=$(median "${plain_runs[@]}")
saved_mbs=$(median "${saved_runs[@]}")
plain_cpu_s=$(median "${plain_cpu[@]}")
serial_mbs=$(scan_mbs "$work/serial.txt" --threads 1)
serial_cpu_s=$(cat "$work/serial.txt.cpu")
cmp -s "$work/plain.txt" "$work/serial.txt" || echo "warning: the scan on one thread found other results" >&2
dd_cpu_s=$(cpu_seconds dd if="$image" of=/dev/null bs=1M status=none)

echo "data: $size bytes (random, with NTFS, FAT32, exFAT and ext4 volumes), in the page cache"
echo "load $(cut -d' ' -f1-3 /proc/loadavg) on $(nproc) processors; processor seconds (user + system) in brackets"
printf '  %-40s %8s MB/s   (%s s)\n' "dd bs=1M" "$dd_mbs" "$dd_cpu_s"
printf '  %-40s %8s MB/s   %s of dd (target 0.70)   (%s s)\n' "full scan, every scanner" "$plain_mbs" \
  "$(ratio "$plain_mbs" "$dd_mbs")" "$plain_cpu_s"
printf '  %-40s %8s MB/s   %s of dd   (%s s)\n' "the same on one thread" "$serial_mbs" \
  "$(ratio "$serial_mbs" "$dd_mbs")" "$serial_cpu_s"
printf '  %-40s %8s MB/s   %s of the plain scan (target 0.91)\n' "the same, autosave every 0.01 %" "$saved_mbs" \
  "$(ratio "$saved_mbs" "$plain_mbs")"
load=$(cut -d' ' -f1 /proc/loadavg)
table_row "full scan, every scanner (load $load)" "$plain_mbs MB/s" "dd $dd_mbs MB/s" "$(ratio "$plain_mbs" "$dd_mbs")"
table_row "full scan, one thread (load $load)" "$serial_mbs MB/s" "dd $dd_mbs MB/s" "$(ratio "$serial_mbs" "$dd_mbs")"
echo "found (kind, start, sectors):"
cut -f1-3 "$work/plain.txt" | grep -v '^raw' | head -20 | sed 's/^/  /'
