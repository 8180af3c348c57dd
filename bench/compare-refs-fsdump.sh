#!/usr/bin/env bash
# The ReFS volume through fsdump, as the panels open it: the folder of
# 100,000 rows (refsgen case bigdir) and a whole volume of files in many
# extents (case extents), version 3 with 4 KiB clusters. "list" reads every
# entry and the MD5 of every file, plainly and assembled (--all); the times
# (best of three) are given next to dd of the same image. The images are
# read once first, so every pass reads from the page cache.
#   bench/compare-refs-fsdump.sh [build folder]
set -euo pipefail

build=${1:-build}
fsdump="$build/fsdump"
[[ -x $fsdump ]] || { echo "no $fsdump; build the fsdump target" >&2; exit 1; }
command -v python3 > /dev/null || { echo "python3 is not installed (tools/deps.sh)" >&2; exit 1; }
here=$(cd "$(dirname "$0")/.." && pwd)
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT

best_ms() {  # COMMAND...: the best of three runs in ms
  local best=""
  for _ in 1 2 3; do
    local t0 t1 ms
    t0=$(date +%s%N)
    "$@" > /dev/null
    t1=$(date +%s%N)
    ms=$(awk -v ns=$((t1 - t0)) 'BEGIN { printf "%.1f", ns / 1e6 }')
    if [[ -z $best ]] || awk -v a="$ms" -v b="$best" 'BEGIN { exit !(a < b) }'; then best=$ms; fi
  done
  echo "$best"
}

for case in bigdir extents; do
  image="$work/$case.img"
  python3 "$here/tools/refsgen/refsgen.py" --version 3 --cluster 4096 --case "$case" --out "$image" \
    --manifest "$work/$case.man" > /dev/null
  cat "$image" > /dev/null
  dd_ms=$(best_ms dd if="$image" of=/dev/null bs=1M status=none)
  items=$("$fsdump" "$image" list | wc -l)
  size=$(stat -c %s "$image")
  echo "ReFS image ($case): $((size / 1048576)) MiB, $items items, refsgen version 3, 4 KiB clusters"
  printf '  %-24s %9s ms\n' "dd bs=1M (best of 3)" "$dd_ms"
  for mode in "" --all; do
    ms=$(best_ms "$fsdump" "$image" $mode list)
    printf '  %-24s %9s ms  %s of dd\n' "fsdump ${mode:-plain} list" "$ms" \
      "$(awk -v a="$ms" -v b="$dd_ms" 'BEGIN { printf "%.1f", (b > 0 ? a / b : 0) }')"
  done
done
