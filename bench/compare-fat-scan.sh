#!/usr/bin/env bash
# The FAT and exFAT scanners against dd and TSK: a disk of random bytes
# (4 GiB by default) without a partition table, holding a FAT32 volume with
# many folders and an exFAT volume at odd offsets; the jumping full scan with
# each scanner alone and the FAT Search's own pass (bench/fat_scan_bench) as
# a ratio to dd bs=1M of the same file, and the time of `fsstat -o OFFSET`
# and `fls -r -o OFFSET` of the FAT32 volume in the same run (what a user
# runs once the start is known; TestDisk's deeper search is interactive and
# has no timing of its own here).
#   bench/compare-fat-scan.sh [build folder] [disk MiB] [folders]
set -euo pipefail

build=${1:-build}
disk_mib=${2:-4096}
folders=${3:-2000}
bench="$build/bench/fat_scan_bench"
[[ -x $bench ]] || { echo "no $bench; build with -DZOVA_BENCH=ON" >&2; exit 1; }

work=$(mktemp -d /tmp/zova-fatscan-XXXXXX)
trap 'rm -rf "$work"' EXIT
source "$(dirname "$0")/compare-common.sh"

fat_mib=$((disk_mib / 2))
exfat_mib=$((disk_mib / 8))
mkfs.fat -F 32 -C "$work/fat.img" $((fat_mib * 1024)) > /dev/null
export MTOOLS_SKIP_CHECK=1
head -c 5000 /dev/urandom > "$work/file.bin"
for ((i = 0; i < folders; i += 50)); do
  dirs=()
  for ((j = i; j < i + 50 && j < folders; ++j)); do dirs+=("::/D$j"); done
  mmd -i "$work/fat.img" "${dirs[@]}"
  mcopy -i "$work/fat.img" "$work/file.bin" "::/D$i/F.BIN"
done
truncate -s "${exfat_mib}M" "$work/exfat.img"
mkfs.exfat "$work/exfat.img" > /dev/null

image="$work/disk.img"
head -c "${disk_mib}M" /dev/urandom > "$image"
fat_at=$((2048 + 7))
exfat_at=$(( (fat_mib + 64) * 2048 + 3 ))
dd if="$work/fat.img" of="$image" bs=512 seek=$fat_at conv=notrunc status=none
dd if="$work/exfat.img" of="$image" bs=512 seek=$exfat_at conv=notrunc status=none
size=$(stat -c %s "$image")
cat "$image" > /dev/null
dd_mbs=$(dd_best_mbs "$image")
ZOVA_FATSCAN_IMAGE="$image" "$bench" --benchmark_format=csv > "$work/bench.csv" 2> "$work/errors" ||
  { cat "$work/errors" >&2; exit 1; }
figure() { awk -F, -v n="\"$1" -v col="$2" 'index($1, n) == 1 { printf "%.0f", (col == 6 ? $6 / 1e6 : $col) }' "$work/bench.csv"; }
best_ms() {
  local best=999999 t0 t1 ms
  for _ in 1 2 3; do
    t0=$(date +%s%N)
    "$@" > /dev/null
    t1=$(date +%s%N)
    ms=$(( (t1 - t0) / 1000000 ))
    ((ms < best)) && best=$ms
  done
  echo "$best"
}
echo "data: $size bytes of random bytes, FAT32 ($folders folders) at sector $fat_at, exFAT at sector $exfat_at"
printf '  %-40s %8s MB/s\n' "dd bs=1M" "$dd_mbs"
for b in BM_FatScan BM_ExfatScan BM_FatSearch; do
  printf '  %-40s %8s MB/s   %s of dd, %s ms a scan\n' "$b" "$(figure $b 6)" \
    "$(ratio "$(figure $b 6)" "$dd_mbs")" "$(figure $b 3)"
done
printf '  %-40s %8s ms\n' "fsstat -o $fat_at" "$(best_ms fsstat -o $fat_at "$image")"
printf '  %-40s %8s ms\n' "fls -r -o $fat_at" "$(best_ms fls -r -o $fat_at "$image")"
awk -F, 'NR == 1 { for (i = 1; i <= NF; ++i) name[i] = $i } index($1, "\"BM_") == 1 {
  for (i = 11; i <= NF; ++i) if ($i != "") printf "  %s %s %s\n", $1, name[i], $i }' "$work/bench.csv"
