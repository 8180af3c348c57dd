#!/bin/sh
# Found results in Btrfs volumes, through fsdump's full scan. A volume made
# by mkfs.btrfs from a folder loses the live tree's way to its leaves (the
# file-system tree's root zeroed, or key pointers of the root cleared); it is
# placed at an odd sector of a disk of random bytes, and the volume opened
# from the scan result must hold the files with the md5sums of their sources,
# from the found tree blocks. The Btrfs fixture's deleted files come back
# from its older leaves with the md5sums its source list gives.
# usage: btrfs_found_fsdump_test.sh FSDUMP FSDUMP_LIB [FIXTURES]
set -u
fsdump=$1
fixtures=${3:-}
command -v mkfs.btrfs > /dev/null && command -v btrfs-map-logical > /dev/null ||
  { echo "mkfs.btrfs and btrfs-map-logical (btrfs-progs) are needed" >&2; exit 1; }
. "$2"

check() {  # NAME VOLUME SECTOR
  scan btrfs "$@" || return
  files "$dir/out" > "$dir/got"
  if ! cmp -s "$dir/want" "$dir/got"; then
    echo "$1: the files differ from the source (< source, > found):" >&2
    diff "$dir/want" "$dir/got" >&2
    fail=1
  fi
  if ! grep -q "^r	?	" "$dir/out"; then
    echo "$1: no file is marked found" >&2
    fail=1
  fi
}

truncate -s 128M "$dir/btrfs.img"
mkfs.btrfs -q -f -m single -d single -n 4096 -r "$dir/src" "$dir/btrfs.img" > /dev/null 2>&1 ||
  { echo "mkfs.btrfs failed" >&2; exit 1; }
root=$(btrfs inspect-internal dump-tree -t 5 "$dir/btrfs.img" 2> /dev/null | awk '$1 == "node" && $3 == "level" { print $2; exit }')
[ -n "$root" ] || { echo "the file-system tree of the made volume has no internal root" >&2; exit 1; }
physical=$(btrfs-map-logical -l "$root" "$dir/btrfs.img" 2> /dev/null | awk '$1 == "mirror" && $2 == "1" { print $6; exit }')
[ -n "$physical" ] || { echo "btrfs-map-logical gave no position for $root" >&2; exit 1; }

# The root gone: every leaf is an orphan.
cp "$dir/btrfs.img" "$dir/zeroed.img"
dd if=/dev/zero of="$dir/zeroed.img" bs=4096 seek=$((physical / 4096)) count=1 conv=notrunc status=none
check "root zeroed" "$dir/zeroed.img" 2051

# Eleven key pointers of the root cleared: the walk reads the other leaves,
# the found ones fill the gap (files whose inodes lie on both sides).
cp "$dir/btrfs.img" "$dir/cleared.img"
k=20
while [ $k -le 30 ]; do
  dd if=/dev/zero of="$dir/cleared.img" bs=1 seek=$((physical + 101 + k * 33 + 17)) count=8 conv=notrunc status=none
  k=$((k + 1))
done
"$fsdump" "$dir/cleared.img" list > "$dir/plain" 2> /dev/null
files "$dir/plain" > "$dir/plain-files"
if cmp -s "$dir/want" "$dir/plain-files"; then
  echo "cleared pointers: the damage left the live tree whole" >&2
  fail=1
fi
check "pointers cleared" "$dir/cleared.img" 3077

# The fixture: files deleted (one after a snapshot) live on in older leaves.
if [ -n "$fixtures" ]; then
  xz -dc "$fixtures/local/btrfs.img.xz" > "$dir/fixture.img" || { echo "no Btrfs fixture" >&2; exit 1; }
  "$fsdump" "$dir/fixture.img" scan --kinds btrfs --open 1 list --all > "$dir/out" 2> "$dir/err" ||
    { echo "fixture: fsdump scan --open 1 failed" >&2; cat "$dir/err" >&2; fail=1; }
  grep '  deleted' "$fixtures/local/btrfs.source-md5.txt" | while read -r sum size state path; do
    if ! grep -qxF "r	?	$size	$sum	/$path" "$dir/out"; then
      echo "fixture: the deleted $path ($size bytes, $sum) is not listed as found" >&2
      exit 1
    fi
  done || fail=1
fi
exit $fail
