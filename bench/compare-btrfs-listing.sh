#!/usr/bin/env bash
# The listing of a Btrfs folder of 100,000 files (100 subfolders of 1,000
# empty files, made at run time by mkfs.btrfs -r on a 512 MiB image):
# bench/btrfs_listing_bench opens every folder through the volume and reads
# every item's inode, and its time is given next to `btrfs restore -vv -D`
# (a dry run over the same tree) of the same image in the same run (best of
# three). The image is read once first, so every pass reads from the page
# cache.
#   bench/compare-btrfs-listing.sh [build folder]
set -euo pipefail

build=${1:-build}
bench="$build/bench/btrfs_listing_bench"
[[ -x $bench ]] || { echo "no $bench; build with -DZOVA_BENCH=ON" >&2; exit 1; }
for tool in mkfs.btrfs btrfs; do
  command -v "$tool" > /dev/null || { echo "$tool is not installed (tools/deps.sh)" >&2; exit 1; }
done
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
mkdir -p "$work/tree/big"
for d in $(seq -w 0 99); do
  mkdir "$work/tree/big/folder$d"
  (cd "$work/tree/big/folder$d" && seq -f "%05g a file.txt" $((10#$d * 1000)) $((10#$d * 1000 + 999)) |
    xargs -d '\n' touch)
done
image="$work/btrfs.img"
truncate -s 512M "$image"
mkfs.btrfs -q -r "$work/tree" "$image" > /dev/null
cat "$image" > /dev/null

best=""
for _ in 1 2 3; do
  t0=$(date +%s%N)
  items=$(btrfs restore -vv -D "$image" "$work/out" 2>&1 | grep -c '^Restoring' || true)
  t1=$(date +%s%N)
  ms=$(awk -v ns=$((t1 - t0)) 'BEGIN { printf "%.1f", ns / 1e6 }')
  if [[ -z $best ]] || awk -v a="$ms" -v b="$best" 'BEGIN { exit !(a < b) }'; then best=$ms; fi
done

csv="$work/bench.csv"
ZOVA_BTRFS_LIST_IMAGE="$image" "$bench" --benchmark_format=csv > "$csv" 2>/dev/null
ours=$(awk -F, 'index($1, "BM_BtrfsListing") { print $3; exit }' "$csv")
listed=$(awk -F, 'NR == 1 { for (i = 1; i <= NF; ++i) if ($i == "\"items\"") c = i }
                  index($1, "BM_BtrfsListing") { printf "%d", $c; exit }' "$csv")
echo "Btrfs image: 512 MiB, mkfs.btrfs -r, 100 folders of 1,000 files, in the page cache"
printf '  %-36s %9s ms  %7s lines\n' "btrfs restore -vv -D (best of 3)" "$best" "$items"
printf '  %-36s %9s ms  %7s items  %s of restore\n' "BtrfsVolume over the whole tree" \
  "$(awk -v t="$ours" 'BEGIN { printf "%.1f", t }')" "$listed" \
  "$(awk -v a="$ours" -v b="$best" 'BEGIN { printf "%.3f", (b > 0 ? a / b : 0) }')"
