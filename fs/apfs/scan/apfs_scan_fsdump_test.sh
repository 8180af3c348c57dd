#!/bin/sh
# fsdump scan with the APFS scanner over the dfvfs container in a disk whose
# GPT is wiped, with the volume's live object-map tree zeroed: the result
# opens through the found trees, and the assembled listing holds every file
# The Sleuth Kit lists, with its size and MD5, at its own path.
# usage: apfs_scan_fsdump_test.sh FSDUMP FIXTURES_DIR
set -u
fsdump=$1
fixtures=$2
dir=$(mktemp -d) || exit 1
trap 'rm -rf "$dir"' EXIT
sector=4101
# The object-map tree the newest volume superblock names.
omap_root=103
xz -dc "$fixtures/external/dfvfs/apfs.raw.xz" > "$dir/volume" || exit 1
dd if=/dev/zero of="$dir/volume" bs=4096 seek="$omap_root" count=1 conv=notrunc status=none || exit 1
sectors=$(( $(stat -c %s "$dir/volume") / 512 ))
truncate -s 16M "$dir/disk" &&
  sgdisk -q -a 1 -n "1:$sector:+$sectors" "$dir/disk" > /dev/null &&
  dd if="$dir/volume" of="$dir/disk" bs=512 seek="$sector" conv=notrunc status=none &&
  dd if=/dev/zero of="$dir/disk" bs=512 count=34 conv=notrunc status=none &&
  dd if=/dev/zero of="$dir/disk" bs=512 seek=$((16 * 2048 - 33)) count=33 conv=notrunc status=none || exit 1
if ! "$fsdump" "$dir/disk" scan --kinds apfs > "$dir/found" 2> "$dir/err"; then
  echo "fsdump scan: failed" >&2
  cat "$dir/err" >&2
  exit 1
fi
n=$(awk -F '\t' -v s="$sector" '$1 == "apfs" && $2 == s { print NR; exit }' "$dir/found")
if [ -z "$n" ]; then
  echo "fsdump scan: no result at sector $sector:" >&2
  cat "$dir/found" >&2
  exit 1
fi
if ! "$fsdump" "$dir/disk" scan --kinds apfs --open "$n" list --all > "$dir/out" 2> "$dir/err"; then
  echo "fsdump scan --open $n list --all: failed" >&2
  cat "$dir/err" >&2
  exit 1
fi
# Type, size, MD5 and path of every file; its state is the found tree's.
grep -v '^#' "$fixtures/external/dfvfs/apfs.md5.txt" |
  while read -r md5 size address state path; do
    [ -n "$md5" ] || continue
    printf 'r\t%s\t%s\t/%s\n' "$size" "$md5" "$path"
  done > "$dir/want"
awk -F '\t' '{ print $1 "\t" $3 "\t" $4 "\t" $5 }' "$dir/out" > "$dir/got"
if [ ! -s "$dir/want" ] || grep -vxFf "$dir/got" "$dir/want" > "$dir/missing"; then
  echo "fsdump scan --open $n list --all: rows missing or different:" >&2
  cat "$dir/missing" >&2
  echo "listed:" >&2
  cat "$dir/out" >&2
  exit 1
fi
exit 0
