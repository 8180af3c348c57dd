#!/usr/bin/env bash
# Opening an NTFS volume, its quick assembly (the MFT walk) and the listing
# of its whole tree (bench/ntfs_listing_bench), as a ratio to `fls -r -p` of
# the same image in the same run (best of three), with the heap's peak, on
# two volumes made at run time by mkntfs and an ntfs-3g mount: one folder of
# 100,000 empty files, and 50,000 files spread over 500 folders of 100 in
# 50 parents. The images are read once first, so every pass reads from the
# page cache. Needs FUSE (/dev/fuse) for the mount.
#   bench/compare-ntfs-listing.sh [build folder] [files in the big folder]
set -euo pipefail

build=${1:-build}
files=${2:-100000}
bench="$build/bench/ntfs_listing_bench"
[[ -x $bench ]] || { echo "no $bench; build with -DZOVA_BENCH=ON" >&2; exit 1; }
PATH=$PATH:/usr/sbin:/sbin
for tool in mkntfs ntfs-3g fls; do
  command -v "$tool" > /dev/null || { echo "$tool is not installed (tools/deps.sh)" >&2; exit 1; }
done
[[ -e /dev/fuse ]] || { echo "no /dev/fuse: the ntfs-3g mount needs FUSE" >&2; exit 1; }
work=$(mktemp -d)
mounted=""
trap '[[ -n $mounted ]] && umount "$mounted"; rm -rf "$work"' EXIT
source "$(dirname "$0")/compare-common.sh"

# An image of size MiB with what fill (a function) makes under its mount.
make_image() {
  local image=$1 size=$2 fill=$3
  truncate -s "${size}M" "$image"
  mkntfs -F -f -q -L BENCH "$image" 2> /dev/null
  mkdir -p "$work/m"
  ntfs-3g -o loop "$image" "$work/m"
  mounted="$work/m"
  $fill "$work/m"
  umount "$work/m"
  mounted=""
  cat "$image" > /dev/null
}
big_folder() {
  mkdir "$1/big"
  (cd "$1/big" && seq -f "file %06g with a longer name.txt" 0 $((files - 1)) | xargs -d '\n' touch)
}
spread_tree() {
  for p in $(seq -w 0 49); do
    for d in $(seq -w 0 9); do
      mkdir -p "$1/parent$p/folder$d"
      (cd "$1/parent$p/folder$d" && seq -f "file %03g.txt" 0 99 | xargs -d '\n' touch)
    done
  done
}

report() {
  local label=$1 image=$2 best="" items t0 t1 ms
  for _ in 1 2 3; do
    t0=$(date +%s%N)
    items=$(fls -r -p "$image" | wc -l)
    t1=$(date +%s%N)
    ms=$(awk -v ns=$((t1 - t0)) 'BEGIN { printf "%.1f", ns / 1e6 }')
    if [[ -z $best ]] || awk -v a="$ms" -v b="$best" 'BEGIN { exit !(a < b) }'; then best=$ms; fi
  done
  local csv="$work/bench.csv"
  ZOVA_NTFS_LIST_IMAGE="$image" "$bench" --benchmark_format=csv > "$csv" 2> /dev/null
  local ours listed peak
  ours=$(awk -F, 'index($1, "BM_NtfsOpenAssembleList") { print $3; exit }' "$csv")
  listed=$(awk -F, 'NR == 1 { for (i = 1; i <= NF; ++i) if ($i == "\"items\"") c = i }
                    index($1, "BM_NtfsOpenAssembleList") { printf "%d", $c; exit }' "$csv")
  peak=$(awk -F, 'NR == 1 { for (i = 1; i <= NF; ++i) if ($i == "\"peak_MiB\"") c = i }
                  index($1, "BM_NtfsOpenAssembleList") { printf "%.1f", $c; exit }' "$csv")
  table_row "NTFS listing, $3" "$(awk -v t="$ours" 'BEGIN { printf "%.1f", t }') ms" "fls $best ms" \
    "$(awk -v a="$ours" -v b="$best" 'BEGIN { printf "%.1f", (a > 0 ? b / a : 0) }')"
  echo "$label"
  printf '  %-40s %9s ms  %7s lines\n' "fls -r -p (best of 3)" "$best" "$items"
  printf '  %-40s %9s ms  %7s items  %sx faster than fls, heap peak %s MiB\n' "open + quick assembly + listing" \
    "$(awk -v t="$ours" 'BEGIN { printf "%.1f", t }')" "$listed" \
    "$(awk -v a="$ours" -v b="$best" 'BEGIN { printf "%.1f", (a > 0 ? b / a : 0) }')" "$peak"
}

make_image "$work/big.img" 512 big_folder
report "NTFS, 4 KiB clusters: one folder of $files files, in the page cache" "$work/big.img" \
  "one folder of $files"
rm -f "$work/big.img"
make_image "$work/spread.img" 256 spread_tree
report "NTFS, 4 KiB clusters: 50,000 files in 500 folders, in the page cache" "$work/spread.img" \
  "500 folders of 100"
