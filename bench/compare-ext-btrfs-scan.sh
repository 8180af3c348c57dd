#!/usr/bin/env bash
# The ext and Btrfs scanners against dd and TSK: a disk of random bytes
# (4 GiB by default) whose GPT is zapped, holding an ext4 volume with many
# small files and a Btrfs volume at odd offsets; the jumping full scan with
# each scanner alone (bench/ext_btrfs_scan_bench) as a ratio to dd bs=1M of
# the same file, and the time of `fsstat -o OFFSET` and `fls -r -o OFFSET`
# of the ext4 volume in the same run (what a user runs once the start is
# known; TestDisk is interactive and has no timing of its own here).
#   bench/compare-ext-btrfs-scan.sh [build folder] [disk MiB] [files]
set -euo pipefail

build=${1:-build}
disk_mib=${2:-4096}
files=${3:-50000}
bench="$build/bench/ext_btrfs_scan_bench"
[[ -x $bench ]] || { echo "no $bench; build with -DZOVA_BENCH=ON" >&2; exit 1; }

work=$(mktemp -d /tmp/zova-extbtrfsscan-XXXXXX)
trap 'rm -rf "$work"' EXIT
source "$(dirname "$0")/compare-common.sh"

ext_mib=$((disk_mib / 2))
mkdir -p "$work/source"
for ((i = 0; i < files; ++i)); do
  d="$work/source/d$((i % 500))"
  [[ -d $d ]] || mkdir "$d"
  head -c $((1000 + i % 3000)) /dev/urandom > "$d/f$i"
done
truncate -s "${ext_mib}M" "$work/ext.img"
mke2fs -q -F -t ext4 -d "$work/source" "$work/ext.img" > /dev/null
truncate -s 200M "$work/btrfs.img"
mkfs.btrfs -q -f "$work/btrfs.img" > /dev/null 2>&1

image="$work/disk.img"
head -c "${disk_mib}M" /dev/urandom > "$image"
ext_at=$((2048 + 7))
btrfs_at=$(( (ext_mib + 64) * 2048 + 3 ))
dd if="$work/ext.img" of="$image" bs=512 seek=$ext_at conv=notrunc status=none
dd if="$work/btrfs.img" of="$image" bs=512 seek=$btrfs_at conv=notrunc status=none
size=$(stat -c %s "$image")
cat "$image" > /dev/null
dd_mbs=$(dd_best_mbs "$image")
ZOVA_EXTSCAN_IMAGE="$image" "$bench" --benchmark_format=csv > "$work/bench.csv" 2> "$work/errors" ||
  { cat "$work/errors" >&2; exit 1; }
figure() { awk -F, -v n="\"$1" -v col="$2" 'index($1, n) == 1 { printf "%.0f", (col == 6 ? $6 / 1e6 : $col) }' "$work/bench.csv"; }
best_ms() {
  local best=999999 t0 t1 ms
  for _ in 1 2 3; do
    t0=$(date +%s%N)
    "$@" > /dev/null
    t1=$(date +%s%N)
    ms=$(( (t1 - t0) / 1000000 ))
    ((ms < best)) && best=$ms
  done
  echo "$best"
}
echo "data: $size bytes of random bytes, ext4 ($files files) at sector $ext_at, Btrfs at sector $btrfs_at"
printf '  %-40s %8s MB/s\n' "dd bs=1M" "$dd_mbs"
for b in BM_ExtScan BM_BtrfsScan; do
  printf '  %-40s %8s MB/s   %s of dd, %s ms a scan\n' "jumping full scan, $b" "$(figure $b 6)" \
    "$(ratio "$(figure $b 6)" "$dd_mbs")" "$(figure $b 3)"
done
printf '  %-40s %8s ms\n' "fsstat -o $ext_at" "$(best_ms fsstat -o $ext_at "$image")"
printf '  %-40s %8s ms\n' "fls -r -o $ext_at" "$(best_ms fls -r -o $ext_at "$image")"
awk -F, 'NR == 1 { for (i = 1; i <= NF; ++i) name[i] = $i } index($1, "\"BM_") == 1 {
  for (i = 11; i <= NF; ++i) if ($i != "") printf "  %s %s %s\n", $1, name[i], $i }' "$work/bench.csv"
