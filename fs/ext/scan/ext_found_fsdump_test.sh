#!/bin/sh
# Found results in ext volumes, through fsdump's full scan. A volume made by
# mke2fs loses group 0's inode table from its descriptor and the block of a
# directory; it is placed at an odd sector of a disk of random bytes, and the
# volume opened from the scan result must hold the files with the md5sums of
# their sources (for the files whose names are gone, of TSK's icat of the
# intact volume), from the found inode tables. An ext4 with a stale copy of
# its inode table lists the copy's tree.
# usage: ext_found_fsdump_test.sh FSDUMP FSDUMP_LIB
set -u
fsdump=$1
command -v mke2fs > /dev/null && command -v debugfs > /dev/null ||
  { echo "mke2fs and debugfs (e2fsprogs) are needed" >&2; exit 1; }
command -v icat > /dev/null || { echo "icat (sleuthkit) is needed" >&2; exit 1; }
. "$2"

# ext4: group 0's inode-table address cleared in the descriptor (the live
# pass reads none of its inodes) and the block of /lost zeroed.
mke2fs -q -F -t ext4 -b 4096 -g 4096 -d "$dir/src" "$dir/ext.img" 80m > /dev/null 2>&1 ||
  { echo "mke2fs failed" >&2; exit 1; }
lostblock=$(debugfs -R "bmap /lost 0" "$dir/ext.img" 2> /dev/null)
debugfs -R "ls -l /lost" "$dir/ext.img" 2> /dev/null | awk '$NF ~ /^l[0-9]+\.bin$/ { print $1 }' > "$dir/lost-inodes"
[ -n "$lostblock" ] && [ "$(wc -l < "$dir/lost-inodes")" -eq 60 ] ||
  { echo "debugfs did not describe /lost" >&2; exit 1; }
cp "$dir/ext.img" "$dir/ext-damaged.img"
dd if=/dev/zero of="$dir/ext-damaged.img" bs=4096 seek="$lostblock" count=1 conv=notrunc status=none
for at in 8 40; do  # bg_inode_table_lo and _hi of descriptor 0 (block 1)
  dd if=/dev/zero of="$dir/ext-damaged.img" bs=1 seek=$((4096 + at)) count=4 conv=notrunc status=none
done
if "$fsdump" "$dir/ext-damaged.img" list --all 2> /dev/null | grep -q "/keep/k1.bin"; then
  echo "ext: the damage left group 0's inodes readable" >&2
  fail=1
fi
if scan ext4 "ext table and folder lost" "$dir/ext-damaged.img" 2051; then
  files "$dir/out" > "$dir/got"
  # The named files, as the source has them.
  grep '	/keep/' "$dir/want" > "$dir/want-keep"
  grep '	/keep/' "$dir/got" > "$dir/got-keep"
  if ! cmp -s "$dir/want-keep" "$dir/got-keep"; then
    echo "ext: /keep differs from the source (< source, > found):" >&2
    diff "$dir/want-keep" "$dir/got-keep" >&2
    fail=1
  fi
  hello=$(grep '	/lost/deep/hello.txt$' "$dir/want" | cut -f2,3)
  if ! grep -q "^r	?	$hello	/\$[^/]*/hello.txt$" "$dir/out"; then
    echo "ext: deep/hello.txt is not in a found folder of its own" >&2
    fail=1
  fi
  # The files whose folder is gone, by inode, as icat reads the intact volume.
  while read -r inode; do
    sum=$(icat "$dir/ext.img" "$inode" | md5sum | cut -d' ' -f1)
    if ! grep -q "^r	?	[0-9]*	$sum	/\$NonameFiles/I$inode$" "$dir/out"; then
      echo "ext: inode $inode is not in \$NonameFiles with icat's md5 $sum" >&2
      fail=1
    fi
  done < "$dir/lost-inodes"
fi

# ext4: its first inodes copied into free blocks (a stale copy that the live
# descriptors do not name), then /lost's inode wiped and its entry unlinked.
# The copy's folders list the old tree, each file once from the copy, the
# files of /lost twice: as the copy has them, and as the live table has them
# (no live folder names them any more).
mke2fs -q -F -t ext4 -b 4096 -d "$dir/src" "$dir/copy.img" 32m > /dev/null 2>&1 || { echo "mke2fs failed" >&2; exit 1; }
table=$(dumpe2fs "$dir/copy.img" 2> /dev/null | sed -n 's/^ *Inode table at \([0-9]*\)-.*/\1/p' | head -n 1)
blocks=$(dumpe2fs -h "$dir/copy.img" 2> /dev/null | sed -n 's/^Block count: *//p')
[ -n "$table" ] && [ -n "$blocks" ] || { echo "dumpe2fs did not describe the copied volume" >&2; exit 1; }
dd if="$dir/copy.img" of="$dir/copy.img" bs=4096 skip="$table" seek=$((blocks - 200)) count=16 conv=notrunc status=none
debugfs -w -R "clri /lost" "$dir/copy.img" > /dev/null 2>&1 && debugfs -w -R "unlink /lost" "$dir/copy.img" > /dev/null 2>&1 ||
  { echo "debugfs could not wipe /lost" >&2; exit 1; }
if scan ext4 "ext stale table copy" "$dir/copy.img" 4099; then
  grep '^r' "$dir/want" | while IFS='	' read -r type size sum path; do
    want=1
    case $path in /lost/l*) want=2 ;; esac
    got=$(grep -c "^r	[?*]	$size	$sum	/\$MetaData/\$F[^/]*$path$" "$dir/out")
    [ "$got" -eq "$want" ] || { echo "ext copy: $path is listed $got times from the copy, not $want" >&2; exit 1; }
  done || fail=1
fi

exit $fail
