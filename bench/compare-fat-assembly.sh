#!/usr/bin/env bash
# The cluster scan of the FAT virtual file-system assembly on a 4 GiB FAT32
# image (made at run time by mkfs.fat, with a folder of small files and
# 1 GiB of random data copied in by mtools; the rest stays sparse):
# bench/fat_assembly_bench scans
# every cluster of the data area and reads the same area sequentially in the
# same run; the scan's MB/s is printed as a ratio to the read's. The image
# is read once first, so every pass reads from the page cache.
#   bench/compare-fat-assembly.sh [build folder]
set -euo pipefail

build=${1:-build}
bench="$build/bench/fat_assembly_bench"
[[ -x $bench ]] || { echo "no $bench; build with -DZOVA_BENCH=ON" >&2; exit 1; }
for tool in mkfs.fat mcopy; do
  command -v "$tool" > /dev/null || { echo "$tool is not installed (tools/deps.sh)" >&2; exit 1; }
done
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
mkdir -p "$work/tree/docs/nested"
for i in $(seq 1 200); do echo "file $i" > "$work/tree/docs/nested/file$i.txt"; done
head -c 1G /dev/urandom > "$work/random.bin"
image="$work/fat32.img"
truncate -s 4G "$image"
mkfs.fat -F 32 -S 512 -s 8 -n ASSEMBLY "$image" > /dev/null 2>&1
MTOOLS_SKIP_CHECK=1 mcopy -s -i "$image" "$work/tree/docs" "$work/random.bin" ::/
rm "$work/random.bin"
cat "$image" > /dev/null

ZOVA_FAT_ASM_IMAGE="$image" "$bench" --benchmark_format=csv 2> /dev/null > "$work/out.csv"
rate() { awk -F, -v n="\"$1\"" '$1 == n { print $6 }' "$work/out.csv"; }
scan=$(rate BM_FatAssemblyClusterScan)
read=$(rate BM_FatDataAreaRead)
awk -v s="$scan" -v r="$read" 'BEGIN {
  printf "cluster scan %.0f MB/s, sequential read %.0f MB/s, ratio %.2f\n", s / 1e6, r / 1e6, s / r }'
