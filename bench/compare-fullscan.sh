#!/usr/bin/env bash
# The full-scan loop against dd: the jumping scan (4 MiB blocks, one
# scanner that counts what it is handed) over a 4 GiB file of random bytes
# as an emulated disk, and the linear scan of the same, each as a ratio to dd
# bs=1M of the same file in the same run (the file is read once first:
# every pass reads from the page cache). Then one jumping scan of a 64 GiB
# sparse image with the resident set: its peak against the start, the two
# scan buffers and 16 MiB, and its growth after the first tenth of the run.
#   bench/compare-fullscan.sh [build folder]
set -euo pipefail

build=${1:-build}
bench="$build/bench/fullscan_bench"
[[ -x $bench ]] || { echo "no $bench; build with -DZOVA_BENCH=ON" >&2; exit 1; }

work=$(mktemp -d /tmp/zova-fullscan-XXXXXX)
trap 'rm -rf "$work"' EXIT

source "$(dirname "$0")/compare-common.sh"

image="$work/random.img"
head -c 4G /dev/urandom > "$image"
truncate -s 64G "$work/sparse.img"
size=$(stat -c %s "$image")
cat "$image" > /dev/null
dd_mbs=$(dd_best_mbs "$image")
csv="$work/bench.csv"
run() {  # benchmark filter, csv file
  ZOVA_FULLSCAN_IMAGE="$image" ZOVA_FULLSCAN_SPARSE="$work/sparse.img" "$bench" --benchmark_format=csv \
    --benchmark_filter="$1" > "$2" 2> "$work/errors" || { cat "$work/errors" >&2; exit 1; }
}
run 'Jumping|Linear' "$csv"
run 'Sparse' "$work/sparse.csv"
mbs() { awk -F, -v name="\"$1/" 'index($1, name) == 1 { printf "%.0f", $6 / 1e6 }' "$csv"; }
jumping_mbs=$(mbs BM_FullScanJumping)
linear_mbs=$(mbs BM_FullScanLinear)
echo "data: $size bytes of random bytes, in the page cache"
printf '  %-36s %8s MB/s\n' "dd bs=1M" "$dd_mbs"
printf '  %-36s %8s MB/s   %s of dd (target 0.50)\n' "jumping scan, emulated disk" "$jumping_mbs" \
  "$(ratio "$jumping_mbs" "$dd_mbs")"
printf '  %-36s %8s MB/s   %s of dd\n' "linear scan, emulated disk" "$linear_mbs" "$(ratio "$linear_mbs" "$dd_mbs")"
echo "64 GiB sparse image, one jumping scan (target: peak <= start + buffers + 16 MiB, no growth):"
awk -F, 'NR == 1 { for (i = 1; i <= NF; ++i) name[i] = $i } index($1, "BM_FullScanSparse") {
  for (i = 11; i <= NF; ++i) if ($i != "") { v[name[i]] = $i; printf "  %s %s\n", name[i], $i }
  limit = v["\"start_rss_MiB\""] + v["\"buffers_MiB\""] + 16
  printf "  limit_MiB %.1f: %s\n", limit, (v["\"peak_rss_MiB\""] <= limit ? "met" : "MISSED") }' "$work/sparse.csv"
