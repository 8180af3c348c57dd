#!/usr/bin/env bash
# The listing of a FAT32 folder of 100,000 files (100 subfolders of 1,000
# files with long names, made at run time by mkfs.fat and mtools on a 64 MiB
# image with 512-byte clusters): bench/fat_listing_bench reads every
# directory through the directory cursor and the reader, and its time is
# given as a ratio to `fls -r -p` of the same image in the same run (best of
# three). The image is read once first, so every pass reads from the page
# cache.
#   bench/compare-fat-listing.sh [build folder]
set -euo pipefail

build=${1:-build}
bench="$build/bench/fat_listing_bench"
[[ -x $bench ]] || { echo "no $bench; build with -DZOVA_BENCH=ON" >&2; exit 1; }
for tool in mkfs.fat mcopy fls; do
  command -v "$tool" > /dev/null || { echo "$tool is not installed (tools/deps.sh)" >&2; exit 1; }
done
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
source "$(dirname "$0")/compare-common.sh"
mkdir -p "$work/tree/big"
for d in $(seq -w 0 99); do
  mkdir "$work/tree/big/folder$d"
  # Distinct first digits keep mtools' short names from colliding.
  (cd "$work/tree/big/folder$d" && seq -f "%05g a file with a long name.txt" $((10#$d * 1000)) $((10#$d * 1000 + 999)) |
    xargs -d '\n' touch)
done
image="$work/fat32.img"
mkfs.fat -F 32 -S 512 -s 1 -n BIG -C "$image" $((64 * 1024)) > /dev/null 2>&1
MTOOLS_SKIP_CHECK=1 mcopy -s -i "$image" "$work/tree/big" ::/
cat "$image" > /dev/null

best=""
for _ in 1 2 3; do
  t0=$(date +%s%N)
  items=$(fls -r -p "$image" | wc -l)
  t1=$(date +%s%N)
  ms=$(awk -v ns=$((t1 - t0)) 'BEGIN { printf "%.1f", ns / 1e6 }')
  if [[ -z $best ]] || awk -v a="$ms" -v b="$best" 'BEGIN { exit !(a < b) }'; then best=$ms; fi
done

csv="$work/bench.csv"
ZOVA_FAT_LIST_IMAGE="$image" "$bench" --benchmark_format=csv > "$csv" 2>/dev/null
ours=$(awk -F, 'index($1, "BM_FatListing") { print $3; exit }' "$csv")
listed=$(awk -F, 'NR == 1 { for (i = 1; i <= NF; ++i) if ($i == "\"items\"") c = i }
                  index($1, "BM_FatListing") { printf "%d", $c; exit }' "$csv")
echo "FAT32 image: 64 MiB, 512-byte clusters, 100 folders of 1,000 files, in the page cache"
# fls lists five lines more: the label and its four virtual files.
printf '  %-36s %9s ms  %7s lines\n' "fls -r -p (best of 3)" "$best" "$items"
printf '  %-36s %9s ms  %7s items  %s of fls\n' "FatDirCursor over the whole tree" \
  "$(awk -v t="$ours" 'BEGIN { printf "%.1f", t }')" "$listed" \
  "$(awk -v a="$ours" -v b="$best" 'BEGIN { printf "%.3f", (b > 0 ? a / b : 0) }')"
table_row "FAT32 listing, 100 folders of 1,000" "$(awk -v t="$ours" 'BEGIN { printf "%.1f", t }') ms" "fls $best ms" \
  "$(awk -v a="$ours" -v b="$best" 'BEGIN { printf "%.1f", (a > 0 ? b / a : 0) }')"
