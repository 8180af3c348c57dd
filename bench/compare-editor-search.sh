#!/usr/bin/env bash
# The disk editor's searches over a 2 GiB image of random bytes (no sector
# of it a structure, the patterns in none of it): a 16-byte hex pattern, a
# 16-byte text without regard to case, and the special-sector walk for MFT,
# INDX and FAT directory sectors (bench/editor_search_bench), as MB/s and as
# ratios to a sequential read of the same image through the same reads in
# the same run and to grep over the file.
#   bench/compare-editor-search.sh [build folder] [size, default 2G]
set -euo pipefail

build=${1:-build}
size_arg=${2:-2G}
bench="$build/bench/editor_search_bench"
[[ -x $bench ]] || { echo "no $bench; build with -DZOVA_BENCH=ON" >&2; exit 1; }

work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
image="$work/search.img"
head -c "$size_arg" /dev/urandom > "$image"
cat "$image" > /dev/null
size=$(stat -c %s "$image")

source "$(dirname "$0")/compare-common.sh"
csv="$work/bench.csv"
ZOVA_EDITOR_SEARCH_IMAGE="$image" "$bench" --benchmark_format=csv > "$csv" 2>/dev/null
field() { awk -F, -v n="$1" -v c="$2" 'index($1, n) { print $c; exit }' "$csv"; }
mbs() { awk -v b="$size" -v t="$(field "$1" 3)" 'BEGIN { printf "%.0f", (t > 0 ? b / 1e6 / (t / 1000) : 0) }'; }
# MB/s of a command over the image.
timed_mbs() {
  local t0 t1
  t0=$(date +%s%N)
  "$@" > /dev/null 2>&1 || true
  t1=$(date +%s%N)
  awk -v b="$size" -v ns=$((t1 - t0)) 'BEGIN { printf "%.0f", b / 1e6 / (ns / 1e9) }'
}

seq=$(mbs BM_SequentialRead)
hex=$(mbs BM_StringSearch/0)
text=$(mbs BM_StringSearch/1)
special=$(mbs BM_SpecialSectors)
grep_hex=$(timed_mbs env LC_ALL=C grep -obUaP '\x5A\x4F\x56\x41\x00\xFF\x13\x37\xDE\xAD\xBE\xEF\x42\x24\x99\x66' "$image")
grep_text=$(timed_mbs env LC_ALL=C grep -obUaiF 'zova-not-there-x' "$image")
echo "image: $size bytes of random data, in the page cache"
printf '  %-36s %6s MB/s\n' "sequential read through the device" "$seq"
printf '  %-36s %6s MB/s  %s of the read, %s of grep -P (%s MB/s)\n' "hex pattern, 16 bytes" "$hex" \
  "$(ratio "$hex" "$seq")" "$(ratio "$hex" "$grep_hex")" "$grep_hex"
printf '  %-36s %6s MB/s  %s of the read, %s of grep -iF (%s MB/s)\n' "text without case, 16 bytes" "$text" \
  "$(ratio "$text" "$seq")" "$(ratio "$text" "$grep_text")" "$grep_text"
printf '  %-36s %6s MB/s  %s of the read\n' "special sectors (MFT, INDX, FAT dir)" "$special" \
  "$(ratio "$special" "$seq")"
