#!/usr/bin/env bash
# The ext volume calculation on volumes without superblocks: a disk of
# random bytes holding an ext4 with 4 KiB blocks and 4096-block groups, an
# ext4 with 1 KiB blocks and an ext3 with 2 KiB blocks, the first and the
# last without flex groups, each at an odd sector and with every superblock
# copy wiped (dumpe2fs lists them first). bench/ext_calc_bench scans the disk once and times full
# recalculations; its counters say how many inode tables were placed at the
# true starts, against the tables the scan found.
#   bench/compare-ext-calc.sh [build folder] [files per volume]
set -euo pipefail

build=${1:-build}
files=${2:-12000}
bench="$build/bench/ext_calc_bench"
[[ -x $bench ]] || { echo "no $bench; build with -DZOVA_BENCH=ON" >&2; exit 1; }

work=$(mktemp -d /tmp/zova-extcalc-XXXXXX)
trap 'rm -rf "$work"' EXIT

mkdir -p "$work/source"
for ((i = 0; i < files; ++i)); do
  d="$work/source/d$((i % (files / 5)))"
  [[ -d $d ]] || mkdir "$d"
  head -c $((500 + i % 5000)) /dev/urandom > "$d/f$i"
done

# make NAME MIB OPTIONS...: an ext volume of the tree with its superblocks wiped.
make() {
  local name=$1 mib=$2 bs
  shift 2
  truncate -s "${mib}M" "$work/$name"
  mke2fs -q -F "$@" -d "$work/source" "$work/$name" > /dev/null
  local copies
  bs=$(dumpe2fs -h "$work/$name" 2> /dev/null | awk -F: '/^Block size/ { print $2 + 0 }')
  copies=$(dumpe2fs "$work/$name" 2> /dev/null | grep -o 'superblock at [0-9]*' | awk '$3 > 1 { print $3 }')
  dd if=/dev/zero of="$work/$name" bs=1024 seek=1 count=1 conv=notrunc status=none
  for b in $copies; do
    dd if=/dev/zero of="$work/$name" bs=1024 seek=$((b * bs / 1024)) count=1 conv=notrunc status=none
  done
}
make ext4k.img 256 -t ext4 -b 4096 -g 4096 -O ^flex_bg
make ext1k.img 96 -t ext4 -b 1024
make ext2k.img 96 -t ext3 -b 2048 -O ^flex_bg

image="$work/disk.img"
head -c 512M /dev/urandom > "$image"
starts=""
at=$((2048 + 7))
for v in ext4k.img ext1k.img ext2k.img; do
  dd if="$work/$v" of="$image" bs=512 seek=$at conv=notrunc status=none
  starts+="$((at * 512)),"
  at=$((at + $(stat -c %s "$work/$v") / 512 + 4096 + 5))
done
echo "data: 512 MiB of random bytes, three ext volumes without superblocks at bytes ${starts%,}"
ZOVA_EXTCALC_IMAGE="$image" ZOVA_EXTCALC_STARTS="$starts" "$bench" --benchmark_format=console
