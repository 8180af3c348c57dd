#!/usr/bin/env bash
# The listing of an ext4 folder of 100,000 files (an htree of two levels,
# made at run time on a 256 MiB image through a loop mount, so root is
# needed; mkfs.ext4 -d takes minutes over such a folder and makes no htree):
# bench/ext_listing_bench opens the folder through the volume and reads
# every item's inode; its time is given next to `fls -l` of the folder's
# inode and `debugfs -R 'ls -l /big'` on the same image in the same run
# (best of three each). The image is read once first, so every pass reads
# from the page cache.
#   bench/compare-ext-listing.sh [build folder]
set -euo pipefail

build=${1:-build}
bench="$build/bench/ext_listing_bench"
[[ -x $bench ]] || { echo "no $bench; build with -DZOVA_BENCH=ON" >&2; exit 1; }
for tool in mkfs.ext4 debugfs fls; do
  command -v "$tool" > /dev/null || { echo "$tool is not installed (tools/deps.sh)" >&2; exit 1; }
done
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
[[ $(id -u) -eq 0 ]] || { echo "the folder is made through a loop mount: run as root" >&2; exit 1; }
image="$work/ext4.img"
mkfs.ext4 -q -F -N 110000 "$image" 256M > /dev/null
mkdir "$work/mnt"
mount -o loop "$image" "$work/mnt"
trap 'umount "$work/mnt" 2>/dev/null; rm -rf "$work"' EXIT
mkdir "$work/mnt/big"
(cd "$work/mnt/big" && seq -f "entry-%06g.txt" 0 99999 | xargs -d '\n' touch)
umount "$work/mnt"
cat "$image" > /dev/null
inode=$(debugfs -R 'stat /big' "$image" 2>/dev/null | awk '/^Inode:/ { print $2; exit }')

# The best of three runs of a command, in ms.
best_of_three() {
  local best="" t0 t1 ms
  for _ in 1 2 3; do
    t0=$(date +%s%N)
    "$@" > /dev/null 2>&1
    t1=$(date +%s%N)
    ms=$(awk -v ns=$((t1 - t0)) 'BEGIN { printf "%.1f", ns / 1e6 }')
    if [[ -z $best ]] || awk -v a="$ms" -v b="$best" 'BEGIN { exit !(a < b) }'; then best=$ms; fi
  done
  echo "$best"
}
fls_ms=$(best_of_three fls -l "$image" "$inode"); fls_lines=$(fls -l "$image" "$inode" | wc -l)
debugfs_ms=$(best_of_three debugfs -R 'ls -l /big' "$image")
debugfs_lines=$(debugfs -R 'ls -l /big' "$image" 2>/dev/null | wc -l)

csv="$work/bench.csv"
ZOVA_EXT_LIST_IMAGE="$image" ZOVA_EXT_LIST_FOLDER=big "$bench" --benchmark_format=csv > "$csv" 2>/dev/null
ours=$(awk -F, 'index($1, "BM_ExtFolderListing") { print $3; exit }' "$csv")
listed=$(awk -F, 'NR == 1 { for (i = 1; i <= NF; ++i) if ($i == "\"items\"") c = i }
                  index($1, "BM_ExtFolderListing") { printf "%d", $c; exit }' "$csv")
echo "ext4 image: 256 MiB, one folder of 100,000 files, in the page cache"
printf '  %-36s %9s ms  %7s lines\n' "fls -l (best of 3)" "$fls_ms" "$fls_lines"
printf '  %-36s %9s ms  %7s lines\n' "debugfs -R 'ls -l' (best of 3)" "$debugfs_ms" "$debugfs_lines"
printf '  %-36s %9s ms  %7s items\n' "ExtVolume over the folder" "$(awk -v t="$ours" 'BEGIN { printf "%.1f", t }')" \
  "$listed"
