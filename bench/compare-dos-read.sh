#!/usr/bin/env bash
# Sequential read of a 1 GiB image: the program's DOS file API and int 13h
# extended reads (bench/dos_read_bench) against dd on the same file in the
# same run, for a sparse image and for one full of random bytes. Each image
# is read once first, so every pass reads from the page cache: this measures
# the emulation's overhead, not the disk. The kernel hands out the zero-filled
# holes of the sparse image faster than pages of real data, so there the
# emulation's own copy through conventional memory weighs most.
# Prints MB/s (10^6 bytes/s) of each and the ratios to dd.
#   bench/compare-dos-read.sh [build folder]
set -euo pipefail

build=${1:-build}
bench="$build/bench/dos_read_bench"
[[ -x $bench ]] || { echo "no $bench; build with -DZOVA_BENCH=ON" >&2; exit 1; }

work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT

source "$(dirname "$0")/compare-common.sh"

compare() {  # image, what it holds
  local image=$1 size dd_mbs csv="$work/bench.csv"
  size=$(stat -c %s "$image")
  cat "$image" > /dev/null
  dd_mbs=$(dd_best_mbs "$image")
  ZOVA_DOS_READ_IMAGE="$image" "$bench" --benchmark_format=csv > "$csv" 2>/dev/null
  local dos int13
  dos=$(awk -F, 'index($1, "BM_DosFileRead") { printf "%.0f", $6 / 1e6 }' "$csv")
  int13=$(awk -F, 'index($1, "BM_Int13ExtendedRead") { printf "%.0f", $6 / 1e6 }' "$csv")
  echo "data: $size bytes, $2, in the page cache"
  printf '  %-28s %8s MB/s\n' "dd bs=1M" "$dd_mbs"
  printf '  %-28s %8s MB/s   %s of dd\n' "DOS file API (int 21h 3Fh)" "$dos" "$(ratio "$dos" "$dd_mbs")"
  printf '  %-28s %8s MB/s   %s of dd\n' "int 13h extended read" "$int13" "$(ratio "$int13" "$dd_mbs")"
}

truncate -s 1G "$work/sparse.img"
compare "$work/sparse.img" "sparse"
rm "$work/sparse.img"
head -c 1G /dev/urandom > "$work/random.img"
compare "$work/random.img" "random bytes"
