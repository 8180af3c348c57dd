#!/usr/bin/env bash
# Copy Sectors of a 2 GiB image of random bytes to a file, from the page
# cache, interleaved with dd bs=1M and ddrescue on the same data, best of 5
# each; then the same image with 1,000 scattered unreadable sectors (time,
# bytes with read errors, physical reads, sectors read again). Prints MB/s
# (10^6 bytes/s).
#   bench/compare-copy.sh [build folder]
set -euo pipefail
build=${1:-build}
bench="$build/bench/copy_bench"
[[ -x $bench ]] || { echo "no $bench; build with -DZOVA_BENCH=ON" >&2; exit 1; }
command -v ddrescue >/dev/null || { echo "ddrescue missing (package gddrescue)" >&2; exit 1; }
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
source "$(dirname "$0")/compare-common.sh"

size=$((2 << 30))
head -c $size /dev/urandom > "$work/source.img"
cat "$work/source.img" > /dev/null

seconds() { awk -v ns="$1" 'BEGIN { printf "%.3f", ns / 1e9 }'; }
mbs() { awk -v b="$size" -v ns="$1" 'BEGIN { printf "%.0f", b / 1e6 / (ns / 1e9) }'; }
timed() {  # command...; prints ns
  local t0 t1
  t0=$(date +%s%N)
  "$@" > /dev/null 2>&1
  t1=$(date +%s%N)
  echo $((t1 - t0))
}

best_dd=0 best_ddr=0 best_zova=0
for _ in 1 2 3 4 5; do
  rm -f "$work/out.img" "$work/map"
  ns=$(timed dd if="$work/source.img" of="$work/out.img" bs=1M)
  ((best_dd == 0 || ns < best_dd)) && best_dd=$ns
  rm -f "$work/out.img"
  ns=$(timed ddrescue -q "$work/source.img" "$work/out.img" "$work/map")
  ((best_ddr == 0 || ns < best_ddr)) && best_ddr=$ns
  rm -f "$work/out.img"
  ns=$(timed env ZOVA_COPY_IMAGE="$work/source.img" ZOVA_COPY_OUT="$work/out.img" "$bench")
  ((best_zova == 0 || ns < best_zova)) && best_zova=$ns
done
cmp -s "$work/source.img" "$work/out.img" || echo "the copy differs from the source" >&2
echo "2 GiB of random bytes from the page cache to a file, best of 5:"
printf '  %-14s %6s MB/s\n' "dd bs=1M" "$(mbs $best_dd)"
printf '  %-14s %6s MB/s\n' "ddrescue" "$(mbs $best_ddr)"
printf '  %-14s %6s MB/s   %s of dd, %s of ddrescue\n' "Copy Sectors" "$(mbs $best_zova)" \
  "$(ratio "$best_dd" "$best_zova")" "$(ratio "$best_ddr" "$best_zova")"

awk -v n=$((size / 512)) 'BEGIN { srand(34); for (i = 0; i < 1000; i++) print int(rand() * n), 1, "unc" }' \
  | sort -n -u > "$work/faults.txt"
rm -f "$work/out.img"
t0=$(date +%s%N)
line=$(env ZOVA_COPY_IMAGE="$work/source.img" ZOVA_COPY_OUT="$work/out.img" ZOVA_COPY_FAULTS="$work/faults.txt" \
  "$bench" 2>/dev/null | tail -1)
t1=$(date +%s%N)
echo "the same with $(wc -l < "$work/faults.txt") scattered unreadable sectors:"
echo "  time $(seconds $((t1 - t0))) s; $(grep -o 'bad_bytes=[^ ]*\|physical_reads=[^ ]*\|sectors_read_again=[^ ]*' <<< "$line" | tr '\n' ' ')"
