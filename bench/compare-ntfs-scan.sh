#!/usr/bin/env bash
# The NTFS scanner against dd and TestDisk: a disk of DISK GiB whose GPT is
# zapped, holding an NTFS volume of VOLUME GiB with FILES files (mkntfs and
# an ntfs-3g mount) in its first partition; the jumping full scan with the
# NTFS scanner alone (bench/ntfs_scan_bench) as a ratio to dd bs=1M of the
# same file and to `testdisk /cmd IMG partition_none,analyze,search` (its
# deeper search) in the same run; then the 10^6-fragment tracing case.
# Needs FUSE (/dev/fuse) for the mount.
#   bench/compare-ntfs-scan.sh [build folder] [disk GiB] [volume GiB] [files]
set -euo pipefail

build=${1:-build}
disk_gib=${2:-4}
volume_gib=${3:-1}
files=${4:-50000}
bench="$build/bench/ntfs_scan_bench"
[[ -x $bench ]] || { echo "no $bench; build with -DZOVA_BENCH=ON" >&2; exit 1; }
PATH=$PATH:/usr/sbin:/sbin
for tool in mkntfs ntfs-3g sgdisk; do
  command -v "$tool" > /dev/null || { echo "$tool is not installed (tools/deps.sh)" >&2; exit 1; }
done
[[ -e /dev/fuse ]] || { echo "no /dev/fuse: the ntfs-3g mount needs FUSE" >&2; exit 1; }
source "$(dirname "$0")/compare-common.sh"
work=$(mktemp -d /tmp/zova-ntfsscan-XXXXXX)
mounted=""
trap '[[ -n $mounted ]] && umount "$mounted"; rm -rf "$work"' EXIT

image="$work/disk.img"
start=$((1 << 21))  # sectors: the partition begins at 1 GiB
truncate -s "${disk_gib}G" "$image"
truncate -s "${volume_gib}G" "$work/vol.img"
mkntfs -F -f -q -L BENCH "$work/vol.img" 2> /dev/null
mkdir -p "$work/m"
ntfs-3g -o loop "$work/vol.img" "$work/m"
mounted="$work/m"
for d in $(seq 0 49); do
  mkdir "$work/m/d$d"
  (cd "$work/m/d$d" && seq -f "file %06g of folder $d.txt" 0 $((files / 50 - 1)) | xargs -d '\n' touch)
done
umount "$work/m"
mounted=""
sgdisk -n "1:$start:+${volume_gib}G" -t 1:0700 "$image" > /dev/null
dd if="$work/vol.img" of="$image" bs=512 seek=$start conv=notrunc status=none
rm "$work/vol.img"
sgdisk -Z "$image" > /dev/null  # the GPT zapped: no partition left to read
size=$(stat -c %s "$image")
cat "$image" > /dev/null
dd_mbs=$(dd_best_mbs "$image")
ZOVA_NTFSSCAN_IMAGE="$image" "$bench" --benchmark_format=csv > "$work/bench.csv" 2> "$work/errors" ||
  { cat "$work/errors" >&2; exit 1; }
scan_mbs=$(awk -F, 'index($1, "\"BM_NtfsScan") == 1 { printf "%.0f", $6 / 1e6 }' "$work/bench.csv")
scan_ms=$(awk -F, 'index($1, "\"BM_NtfsScan") == 1 { printf "%.0f", $3 }' "$work/bench.csv")
testdisk_ms="-"
if command -v testdisk > /dev/null; then
  t0=$(date +%s%N)
  (cd "$work" && testdisk /log /cmd "$image" partition_none,analyze,search > /dev/null 2>&1) || true
  t1=$(date +%s%N)
  testdisk_ms=$(( (t1 - t0) / 1000000 ))
fi
found=$(awk -F, 'NR == 1 { for (i = 1; i <= NF; ++i) if ($i == "\"startMiB\"") c = i }
  index($1, "\"BM_NtfsScan") == 1 { printf "%.0f", $c }' "$work/bench.csv")
[[ $found == "$((start / 2048))" ]] || echo "the volume was not found at its start: $found MiB" >&2
echo "data: $size bytes, GPT zapped, NTFS of ${volume_gib} GiB with $files files at sector $start, in the page cache"
printf '  %-44s %8s MB/s\n' "dd bs=1M" "$dd_mbs"
printf '  %-44s %8s MB/s   %s of dd, %s ms a scan\n' "jumping full scan, NTFS scanner alone" "$scan_mbs" \
  "$(ratio "$scan_mbs" "$dd_mbs")" "$scan_ms"
printf '  %-44s %8s ms\n' "testdisk partition_none,analyze,search" "$testdisk_ms"
awk -F, 'NR == 1 { for (i = 1; i <= NF; ++i) name[i] = $i } index($1, "\"BM_Ntfs") == 1 {
  printf "  %s %s ms", $1, $3; for (i = 11; i <= NF; ++i) if ($i != "") printf " %s %s", name[i], $i; printf "\n" }' \
  "$work/bench.csv"
