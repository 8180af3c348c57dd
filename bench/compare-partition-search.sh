#!/usr/bin/env bash
# The lost-partition search over a 16 GiB sparse image whose MBR was wiped
# (the volumes of the mbr-disk-table-wiped fixture at its start, the rest a
# hole): the extended search and the extended search with the gap scan
# (bench/partition_search_bench) as MB/s of the image size and as a ratio to
# a sequential read of the same image through the same reads in the same
# run, next to testdisk's search of the same image when testdisk is there.
# The image is read once first, so every pass reads from the page cache.
#   bench/compare-partition-search.sh [build folder]
set -euo pipefail

build=${1:-build}
bench="$build/bench/partition_search_bench"
[[ -x $bench ]] || { echo "no $bench; build with -DZOVA_BENCH=ON" >&2; exit 1; }
here=$(cd "$(dirname "$0")" && pwd)
fixture="$here/../testdata/local/mbr-disk-table-wiped.img.xz"

work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
image="$work/search.img"
xz -dc "$fixture" > "$image"
truncate -s 16G "$image"
cat "$image" > /dev/null
size=$(stat -c %s "$image")

source "$(dirname "$0")/compare-common.sh"
csv="$work/bench.csv"
ZOVA_PART_SEARCH_IMAGE="$image" "$bench" --benchmark_format=csv > "$csv" 2>/dev/null
field() { awk -F, -v n="$1" -v c="$2" 'index($1, n) { print $c; exit }' "$csv"; }
# MB/s of the image size over the wall-clock time of the run.
mbs() { awk -v b="$size" -v t="$(field "$1" 3)" 'BEGIN { printf "%.0f", (t > 0 ? b / 1e6 / (t / 1000) : 0) }'; }
readmib() {
  awk -F, -v n="$1" 'NR == 1 { for (i = 1; i <= NF; ++i) if ($i == "\"read_MiB\"") c = i }
                     index($1, n) { printf "%.0f", $c; exit }' "$csv"
}
secs() { awk -v t="$(field "$1" 3)" 'BEGIN { printf "%.2f", t / 1000 }'; }

seq_mbs=$(mbs "BM_SequentialRead")
echo "image: $size bytes (16 GiB, sparse, wiped MBR), in the page cache"
printf '  %-34s %8s MB/s  %7s s\n' "sequential read, 64 KiB chunks" "$seq_mbs" "$(secs BM_SequentialRead)"
for arg in 0 1; do
  name="BM_PartitionSearch/$arg"
  what="extended search"
  [[ $arg == 1 ]] && what="extended search with gap scan"
  printf '  %-34s %8s MB/s  %7s s  %s of the sequential read, %s MiB read\n' "$what" "$(mbs "$name")" \
    "$(secs "$name")" "$(ratio "$(mbs "$name")" "$seq_mbs")" "$(readmib "$name")"
done

if command -v testdisk > /dev/null; then
  t0=$(date +%s%N)
  (cd "$work" && timeout 3600 testdisk /log /cmd search.img partition_i386,analyze,search < /dev/null > /dev/null 2>&1 || true)
  t1=$(date +%s%N)
  t=$(awk -v ns=$((t1 - t0)) 'BEGIN { printf "%.2f", ns / 1e9 }')
  tmbs=$(awk -v b="$size" -v ns=$((t1 - t0)) 'BEGIN { printf "%.0f", b / 1e6 / (ns / 1e9) }')
  printf '  %-34s %8s MB/s  %7s s  %s of the sequential read\n' "testdisk analyze,search" "$tmbs" "$t" \
    "$(ratio "$tmbs" "$seq_mbs")"
else
  echo "  testdisk: not installed"
fi
