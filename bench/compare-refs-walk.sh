#!/usr/bin/env bash
# The walk of ReFS volumes made by tools/refsgen: a folder of 100,000 rows
# (case bigdir) and a volume of files split into many extents (case
# extents), both version 3 with 4 KiB clusters. bench/refs_walk_bench walks
# each tree through the reader (BM_RefsWalkTree) and reads every file's
# data as well (BM_RefsWalkData); the times are given next to dd of the same
# image (best of three). The images are read once first, so every pass reads
# from the page cache.
#   bench/compare-refs-walk.sh [build folder]
set -euo pipefail

build=${1:-build}
bench="$build/bench/refs_walk_bench"
[[ -x $bench ]] || { echo "no $bench; build with -DZOVA_BENCH=ON" >&2; exit 1; }
command -v python3 > /dev/null || { echo "python3 is not installed (tools/deps.sh)" >&2; exit 1; }
here=$(cd "$(dirname "$0")/.." && pwd)
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT

for case in bigdir extents; do
  image="$work/$case.img"
  python3 "$here/tools/refsgen/refsgen.py" --version 3 --cluster 4096 --case "$case" --out "$image" \
    --manifest "$work/$case.man" > /dev/null
  cat "$image" > /dev/null
  best=""
  for _ in 1 2 3; do
    t0=$(date +%s%N)
    dd if="$image" of=/dev/null bs=1M status=none
    t1=$(date +%s%N)
    ms=$(awk -v ns=$((t1 - t0)) 'BEGIN { printf "%.1f", ns / 1e6 }')
    if [[ -z $best ]] || awk -v a="$ms" -v b="$best" 'BEGIN { exit !(a < b) }'; then best=$ms; fi
  done
  csv="$work/$case.csv"
  ZOVA_REFS_WALK_IMAGE="$image" "$bench" --benchmark_format=csv > "$csv" 2>/dev/null
  size=$(stat -c %s "$image")
  echo "ReFS image ($case): $((size / 1048576)) MiB, refsgen version 3, 4 KiB clusters, in the page cache"
  printf '  %-28s %9s ms\n' "dd bs=1M (best of 3)" "$best"
  for name in BM_RefsWalkTree BM_RefsWalkData; do
    ours=$(awk -F, -v n="$name" 'index($1, n) { print $3; exit }' "$csv")
    files=$(awk -F, -v n="$name" 'NR == 1 { for (i = 1; i <= NF; ++i) if ($i == "\"files\"") c = i }
                                  index($1, n) { printf "%d", $c; exit }' "$csv")
    printf '  %-28s %9s ms  %7s files  %s of dd\n' "$name" "$(awk -v t="$ours" 'BEGIN { printf "%.1f", t }')" \
      "$files" "$(awk -v a="$ours" -v b="$best" 'BEGIN { printf "%.2f", (b > 0 ? a / b : 0) }')"
  done
done
