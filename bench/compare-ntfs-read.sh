#!/usr/bin/env bash
# The NTFS reader over a volume of many files made by mkntfs and ntfscp
# (ntfs-3g): every $DATA stream of every file read through the reader
# (bench/ntfs_read_bench) as files/s and MB/s, against The Sleuth Kit
# reading the same streams in the same run (fls -r -p, then icat for each),
# and the fetch of MFT records in ns per record. The image is read once
# first, so every pass reads from the page cache.
#   bench/compare-ntfs-read.sh [build folder] [files]
set -euo pipefail

build=${1:-build}
files=${2:-50000}
bench="$build/bench/ntfs_read_bench"
[[ -x $bench ]] || { echo "no $bench; build with -DZOVA_BENCH=ON" >&2; exit 1; }
export PATH=$PATH:/usr/sbin:/sbin
for tool in mkntfs ntfscp fls icat; do
  command -v $tool > /dev/null || { echo "$tool is not installed (Debian packages ntfs-3g, sleuthkit)" >&2; exit 1; }
done
source "$(dirname "$0")/compare-common.sh"

work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
image="$work/vol.img"
truncate -s 2G "$image"
mkntfs -F -f -q -L BENCH "$image" 2> /dev/null
# Eight sources of 1 to 128 KiB, copied in turn.
for k in 0 1 2 3 4 5 6 7; do head -c $((1024 << k)) /dev/urandom > "$work/src$k"; done
for ((i = 0; i < files; ++i)); do ntfscp -q "$image" "$work/src$((i % 8))" "f$i.bin"; done
cat "$image" > /dev/null

csv="$work/bench.csv"
ZOVA_NTFS_BENCH_IMAGE="$image" "$bench" --benchmark_format=csv > "$csv" 2> /dev/null
# The value of a column (user counters are quoted in the header) of a run.
column() {
  awk -F, -v n="$1" -v name="$2" 'NR == 1 { for (i = 1; i <= NF; ++i) if ($i == name || $i == "\"" name "\"") c = i }
                                   index($1, n) { print $c; exit }' "$csv"
}
ours_files=$(column BM_NtfsReadAllStreams "files/s")
ours_mbs=$(awk -v b="$(column BM_NtfsReadAllStreams bytes_per_second)" 'BEGIN { printf "%.0f", b / 1e6 }')
fetch_ns=$(column BM_NtfsRecordFetch cpu_time)

# The same streams through The Sleuth Kit: the $DATA streams of records 24 on.
fls -r -p "$image" | awk -F'[ \t:]+' '$1 == "r/r" && $2 ~ /-128-/ { split($2, a, "-"); if (a[1] >= 24) print $2 }' \
  > "$work/streams"
count=$(wc -l < "$work/streams")
bytes=0
t0=$(date +%s%N)
while read -r address; do icat "$image" "$address" > /dev/null; done < "$work/streams"
t1=$(date +%s%N)
tsk_files=$(awk -v n="$count" -v ns=$((t1 - t0)) 'BEGIN { printf "%.0f", n / (ns / 1e9) }')
size=$(awk -v n="$files" 'BEGIN { s = 0; for (i = 0; i < n; ++i) s += 1024 * 2 ^ (i % 8); printf "%.0f", s }')
tsk_mbs=$(awk -v b="$size" -v ns=$((t1 - t0)) 'BEGIN { printf "%.0f", b / 1e6 / (ns / 1e9) }')

echo "volume: $files files of 1 to 128 KiB, $size bytes of data, in the page cache"
printf '  %-32s %10.0f files/s %6s MB/s\n' "NTFS reader, every stream" "$ours_files" "$ours_mbs"
printf '  %-32s %10s files/s %6s MB/s  reader / icat %s\n' "fls -r -p + icat per stream" "$tsk_files" "$tsk_mbs" \
  "$(ratio "$ours_files" "$tsk_files")"
printf '  %-32s %10.0f ns per record\n' "MFT record fetch" "$fetch_ns"
