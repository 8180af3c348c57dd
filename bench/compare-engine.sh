#!/usr/bin/env bash
# The device engine against dd: sequential read of a 2 GiB file of random
# bytes through DevReadWriteSectors in 1 MiB requests (cold overlay, cache on)
# and through sector views, as an image file and as an emulated disk, each as
# a ratio to dd bs=1M of the same file in the same run (the file is read once
# first: every pass reads from the page cache). The requests land in a
# page-aligned buffer, as dd's do; the image file is read once more into a
# buffer placed as the heap places a large one. Then random 4 KiB reads from
# the sector cache, and one pass over a 64 GiB sparse image with the peak
# resident set. Beside each rate stands the processor time of a 2 GiB pass
# (ms; the engine's counts every thread of the process, dd's is its best)
# against dd's in the same run: on a busy machine the rates swing, the
# processor time much less. dd bs=32K shows roughly what reading in 32 KiB
# calls (the "buffer=" default, one DOS call each) costs by itself; dd makes
# a write call for every block as well.
#   bench/compare-engine.sh [build folder]
set -euo pipefail

build=${1:-build}
bench="$build/bench/engine_bench"
[[ -x $bench ]] || { echo "no $bench; build with -DZOVA_BENCH=ON" >&2; exit 1; }

work=$(mktemp -d /tmp/zova-engine-XXXXXX)
trap 'rm -rf "$work"' EXIT

source "$(dirname "$0")/compare-common.sh"

image="$work/random.img"
head -c 2G /dev/urandom > "$image"
truncate -s 64G "$work/sparse.img"
size=$(stat -c %s "$image")
cat "$image" > /dev/null
dd_mbs=$(dd_best_mbs "$image")
# The least user + system time, in ms, of three dd passes over the file.
dd_best_cpu_ms() {  # file, block size
  local best='' ms
  for _ in 1 2 3; do
    ms=$( { TIMEFORMAT='%U %S'; time dd if="$1" of=/dev/null bs="$2" status=none; } 2>&1 |
      awk '{ printf "%.0f", ($1 + $2) * 1000 }')
    [[ -z $best ]] || ((ms < best)) && best=$ms
  done
  echo "$best"
}
dd_cpu=$(dd_best_cpu_ms "$image" 1M)
dd32_cpu=$(dd_best_cpu_ms "$image" 32K)
csv="$work/bench.csv"
run() {  # benchmark filter, csv file
  ZOVA_ENGINE_IMAGE="$image" ZOVA_ENGINE_SPARSE="$work/sparse.img" "$bench" --benchmark_format=csv \
    --benchmark_filter="$1" > "$2" 2> "$work/errors" || { cat "$work/errors" >&2; exit 1; }
}
run 'Engine' "$csv"
run 'Plain|Cached' "$work/cached.csv"
run 'Sparse' "$work/sparse.csv"
mbs() { awk -F, -v name="\"$1/" 'index($1, name) == 1 { printf "%.0f", $6 / 1e6 }' "$csv"; }
# The process's processor time per pass, ms (the last column).
cpu_ms() { awk -F, -v name="\"$1/" 'index($1, name) == 1 { printf "%.0f", $NF }' "$csv"; }
image_mbs=$(mbs BM_EngineImageFile)
heap_mbs=$(mbs BM_EngineImageFileHeapBuffer)
bios_mbs=$(mbs BM_EngineBiosDisk)
image_view_mbs=$(mbs BM_EngineImageFileView)
bios_view_mbs=$(mbs BM_EngineBiosDiskView)
cached_ns=$(awk -F, 'index($1, "BM_CachedRandom4K") { printf "%.0f", $4 }' "$work/cached.csv")
echo "data: $size bytes of random bytes, in the page cache; load $(cut -d' ' -f1-3 /proc/loadavg)"
printf '  %-36s %8s MB/s   %16s   processor %5s ms, at bs=32K %s ms\n' "dd bs=1M" "$dd_mbs" "" "$dd_cpu" "$dd32_cpu"
line() {  # what, benchmark, rate
  printf '  %-36s %8s MB/s   %s of dd   processor %5s ms\n' "$1" "$3" "$(ratio "$3" "$dd_mbs")" "$(cpu_ms "$2")"
}
line "engine, image file (DOS file API)" BM_EngineImageFile "$image_mbs"
line "  the same, into a heap-placed buffer" BM_EngineImageFileHeapBuffer "$heap_mbs"
line "engine, emulated disk (int 13h)" BM_EngineBiosDisk "$bios_mbs"
line "view, image file (DOS file API)" BM_EngineImageFileView "$image_view_mbs"
line "view, emulated disk (int 13h)" BM_EngineBiosDiskView "$bios_view_mbs"
for row in "engine read, image file:$image_mbs" "engine read, int 13h:$bios_mbs" \
  "engine view, image file:$image_view_mbs" "engine view, int 13h:$bios_view_mbs"; do
  table_row "${row%%:*}" "${row##*:} MB/s" "dd $dd_mbs MB/s" "$(ratio "${row##*:}" "$dd_mbs")"
done
printf '  %-36s %8s ns per read\n' "random 4 KiB reads from the cache" "$cached_ns"
echo "64 GiB sparse image end to end (emulated disk), the counters at the end:"
awk -F, 'NR == 1 { for (i = 1; i <= NF; ++i) name[i] = $i } index($1, "BM_SparseEndToEnd") {
  for (i = 11; i <= NF; ++i) if ($i != "") printf "  %s %s\n", name[i], $i }' "$work/sparse.csv"
