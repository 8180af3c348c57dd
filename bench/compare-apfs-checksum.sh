#!/usr/bin/env bash
# The APFS object checksum over every block of a 1 GiB image against dd
# reading the same file in the same run: MB/s of both and the ratio.
#   bench/compare-apfs-checksum.sh [build folder]
set -euo pipefail
here=$(dirname "$0")
source "$here/compare-common.sh"

build=${1:-build}
bench="$build/bench/apfs_checksum_bench"
[[ -x $bench ]] || { echo "no $bench; build with -DZOVA_BENCH=ON" >&2; exit 1; }

work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
image="$work/apfs-1g.img"
head -c $((1 << 30)) /dev/urandom > "$image"

dd_mbs=$(dd_best_mbs "$image")
zova_bps=$(ZOVA_APFS_IMAGE="$image" "$bench" --benchmark_filter=BM_Image --benchmark_format=json 2>/dev/null |
  awk -F: '/"bytes_per_second"/ { gsub(/[ ,]/, "", $2); print $2; exit }')
zova_mbs=$(awk -v b="$zova_bps" 'BEGIN { printf "%.0f", b / 1e6 }')
echo "image: 1 GiB, every 4096-byte block checked"
echo "dd:    $dd_mbs MB/s"
echo "zova:  $zova_mbs MB/s"
echo "ratio: $(ratio "$zova_mbs" "$dd_mbs")x"
