#!/usr/bin/env bash
# The HFS+ scanner against dd and TSK: a 256 MiB disk of random bytes with
# the dfvfs HFS+ fixture at an odd offset (no partition map), the jumping
# full scan with the HFS+ scanner alone (bench/hfs_scan_bench) as a ratio to
# dd bs=1M of the same file, and the time of `fls -r -o OFFSET` of the
# volume in the same run (the listing a user would take instead, once the
# volume's start is known).
#   bench/compare-hfs-scan.sh [build folder]
set -euo pipefail

build=${1:-build}
bench="$build/bench/hfs_scan_bench"
[[ -x $bench ]] || { echo "no $bench; build with -DZOVA_BENCH=ON" >&2; exit 1; }
root=$(cd "$(dirname "$0")/.." && pwd)

work=$(mktemp -d /tmp/zova-hfsscan-XXXXXX)
trap 'rm -rf "$work"' EXIT

source "$(dirname "$0")/compare-common.sh"

image="$work/disk.img"
offset_sectors=100003
head -c 256M /dev/urandom > "$image"
xz -dc "$root/testdata/external/dfvfs/hfsplus.raw.xz" > "$work/volume.raw"
dd if="$work/volume.raw" of="$image" bs=512 seek=$offset_sectors conv=notrunc status=none
size=$(stat -c %s "$image")
cat "$image" > /dev/null
dd_mbs=$(dd_best_mbs "$image")
ZOVA_HFSSCAN_IMAGE="$image" "$bench" --benchmark_format=csv > "$work/bench.csv" 2> "$work/errors" ||
  { cat "$work/errors" >&2; exit 1; }
scan_mbs=$(awk -F, 'index($1, "\"BM_HfsScan") == 1 { printf "%.0f", $6 / 1e6 }' "$work/bench.csv")
scan_ms=$(awk -F, 'index($1, "\"BM_HfsScan") == 1 { printf "%.1f", $3 }' "$work/bench.csv")
best_fls=999999
for _ in 1 2 3; do
  t0=$(date +%s%N)
  fls -r -o "$offset_sectors" "$image" > /dev/null
  t1=$(date +%s%N)
  ms=$(( (t1 - t0) / 1000000 ))
  ((ms < best_fls)) && best_fls=$ms
done
echo "data: $size bytes of random bytes with an HFS+ volume at sector $offset_sectors, in the page cache"
printf '  %-40s %8s MB/s\n' "dd bs=1M" "$dd_mbs"
printf '  %-40s %8s MB/s   %s of dd, %s ms a scan\n' "jumping full scan, HFS+ scanner alone" "$scan_mbs" \
  "$(ratio "$scan_mbs" "$dd_mbs")" "$scan_ms"
printf '  %-40s %8s ms (lists the volume whose start it is told)\n' "fls -r -o $offset_sectors" "$best_fls"
awk -F, 'NR == 1 { for (i = 1; i <= NF; ++i) name[i] = $i } index($1, "\"BM_HfsScan") == 1 {
  for (i = 11; i <= NF; ++i) if ($i != "") printf "  %s %s\n", name[i], $i }' "$work/bench.csv"
