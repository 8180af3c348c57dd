#!/usr/bin/env bash
# Listing an APFS root directory of 10,000 files: the dfvfs container
# patched by tools/apfs_bigroot.py (every file an empty regular file with a
# directory record and an inode, the tree rebuilt over many leaves).
# bench/apfs_listing_bench lists the root as a file panel does
# (BM_ApfsListRoot) and assembles the whole tree (BM_ApfsAssemble); the times
# are given next to The Sleuth Kit's fls -P apfs of the root (best of
# three), all from the page cache.
#   bench/compare-apfs-listing.sh [build folder] [files]
set -euo pipefail

build=${1:-build}
files=${2:-10000}
bench="$build/bench/apfs_listing_bench"
[[ -x $bench ]] || { echo "no $bench; build with -DZOVA_BENCH=ON" >&2; exit 1; }
command -v fls > /dev/null || { echo "fls is not installed (sleuthkit)" >&2; exit 1; }
here=$(cd "$(dirname "$0")/.." && pwd)
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT

xz -dc "$here/testdata/external/dfvfs/apfs.raw.xz" > "$work/apfs.raw"
python3 "$here/tools/apfs_bigroot.py" "$work/apfs.raw" "$work/big.raw" "$files" > /dev/null
cat "$work/big.raw" > /dev/null
best=""
for _ in 1 2 3; do
  t0=$(date +%s%N)
  listed=$(fls -P apfs -B 107 "$work/big.raw" | wc -l)
  t1=$(date +%s%N)
  ms=$(awk -v ns=$((t1 - t0)) 'BEGIN { printf "%.1f", ns / 1e6 }')
  if [[ -z $best ]] || awk -v a="$ms" -v b="$best" 'BEGIN { exit !(a < b) }'; then best=$ms; fi
done
csv="$work/listing.csv"
ZOVA_APFS_LIST_IMAGE="$work/big.raw" "$bench" --benchmark_format=csv > "$csv" 2>/dev/null
echo "APFS root of $files files ($(($(stat -c %s "$work/big.raw") / 1024)) KiB image), in the page cache"
printf '  %-28s %9s ms  %7s entries\n' "fls -P apfs (best of 3)" "$best" "$listed"
for name in BM_ApfsListRoot BM_ApfsAssemble; do
  ours=$(awk -F, -v n="$name" 'index($1, n) { print $3; exit }' "$csv")
  entries=$(awk -F, -v n="$name" 'NR == 1 { for (i = 1; i <= NF; ++i) if ($i == "\"entries\"") c = i }
                                   index($1, n) { printf "%d", $c; exit }' "$csv")
  printf '  %-28s %9s ms  %7s entries  %s of fls\n' "$name" "$(awk -v t="$ours" 'BEGIN { printf "%.1f", t }')" \
    "$entries" "$(awk -v a="$ours" -v b="$best" 'BEGIN { printf "%.2f", (b > 0 ? a / b : 0) }')"
done
