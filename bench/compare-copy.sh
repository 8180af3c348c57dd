#!/usr/bin/env bash
# Copy Sectors of a 2 GiB image of random bytes to a file, from the page
# cache, without and with a copy log, interleaved with dd bs=1M and ddrescue
# on the same data, best of 5 each; then the same image with 1,000 scattered
# unreadable sectors, copied by ddrescue (its test mode fails the same
# sectors) and by Copy Sectors without and with a log (time, bytes with read
# errors, physical reads, sectors read again). Prints MB/s (10^6 bytes/s).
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

mbs() { awk -v b="$size" -v ns="$1" 'BEGIN { printf "%.0f", b / 1e6 / (ns / 1e9) }'; }

copy_sectors() {  # [log]: one Copy Sectors run into out.img, with a copy log beside it when asked
  rm -f "$work/out.img" "$work/copy.log"
  env ZOVA_COPY_IMAGE="$work/source.img" ZOVA_COPY_OUT="$work/out.img" ${1:+ZOVA_COPY_LOG="$work/copy.log"} \
    ${faults:+ZOVA_COPY_FAULTS="$faults"} "$bench"
}

faults=
best_dd=0 best_synced=0 best_ddr=0 best_zova=0 best_logged=0
for _ in 1 2 3 4 5; do
  rm -f "$work/out.img" "$work/map"
  ns=$(timed dd if="$work/source.img" of="$work/out.img" bs=1M)
  ((best_dd == 0 || ns < best_dd)) && best_dd=$ns
  # What a copy costs that ends with its data on the disk, as a logged one must.
  rm -f "$work/out.img"
  ns=$(timed dd if="$work/source.img" of="$work/out.img" bs=1M conv=fdatasync)
  ((best_synced == 0 || ns < best_synced)) && best_synced=$ns
  rm -f "$work/out.img"
  ns=$(timed ddrescue -q "$work/source.img" "$work/out.img" "$work/map")
  ((best_ddr == 0 || ns < best_ddr)) && best_ddr=$ns
  ns=$(timed copy_sectors)
  ((best_zova == 0 || ns < best_zova)) && best_zova=$ns
  ns=$(timed copy_sectors log)
  ((best_logged == 0 || ns < best_logged)) && best_logged=$ns
done
cmp -s "$work/source.img" "$work/out.img" || echo "the copy differs from the source" >&2
grep -q '^C ' "$work/copy.log" || echo "the copy log holds no copied range" >&2
echo "2 GiB of random bytes from the page cache to a file, best of 5:"
printf '  %-22s %6s MB/s\n' "dd bs=1M" "$(mbs $best_dd)"
printf '  %-22s %6s MB/s\n' "dd conv=fdatasync" "$(mbs $best_synced)"
printf '  %-22s %6s MB/s\n' "ddrescue" "$(mbs $best_ddr)"
printf '  %-22s %6s MB/s   %s of dd, %s of ddrescue\n' "Copy Sectors" "$(mbs $best_zova)" \
  "$(ratio "$best_dd" "$best_zova")" "$(ratio "$best_ddr" "$best_zova")"
printf '  %-22s %6s MB/s   %s of dd, %s of ddrescue, %s of dd conv=fdatasync\n' "Copy Sectors with log" \
  "$(mbs $best_logged)" "$(ratio "$best_dd" "$best_logged")" "$(ratio "$best_ddr" "$best_logged")" \
  "$(ratio "$best_synced" "$best_logged")"
table_row "Copy Sectors" "$(mbs $best_zova) MB/s" "dd $(mbs $best_dd) MB/s" "$(ratio "$best_dd" "$best_zova")"
table_row "Copy Sectors with log" "$(mbs $best_logged) MB/s" "ddrescue $(mbs $best_ddr) MB/s" \
  "$(ratio "$best_ddr" "$best_logged")"

# The same 1,000 scattered sectors in every comparison.
scattered_faults $((size / 512)) "$work/faults.txt" "$work/testmap"
echo "the same with $(wc -l < "$work/faults.txt") scattered unreadable sectors:"
rm -f "$work/out.img" "$work/map"
ns=$(timed ddrescue -q -H "$work/testmap" "$work/source.img" "$work/out.img" "$work/map")
bad=$(($(ddrescuelog -b 512 -l- "$work/map" | wc -l) * 512))
printf '  %-22s time %s s; bad_bytes=%s\n' "ddrescue" "$(seconds "$ns")" "$bad"
ddr_bad_ns=$ns
faults="$work/faults.txt"
for log in "" log; do
  t0=$(date +%s%N)
  line=$(copy_sectors $log 2>/dev/null | tail -1)
  t1=$(date +%s%N)
  printf '  %-22s time %s s; %s\n' "Copy Sectors${log:+ with log}" "$(seconds $((t1 - t0)))" \
    "$(grep -o 'bad_bytes=[^ ]*\|physical_reads=[^ ]*\|sectors_read_again=[^ ]*' <<< "$line" | tr '\n' ' ')"
  table_row "Copy Sectors${log:+ with log}, 1,000 bad sectors" "$(seconds $((t1 - t0))) s" \
    "ddrescue $(seconds "$ddr_bad_ns") s" "$(ratio "$ddr_bad_ns" $((t1 - t0)))"
done
