#!/bin/sh
# Found results in the ext and Btrfs volumes, through fsdump's full scan. A
# volume made by mkfs.btrfs from a folder loses the live tree's way to its
# leaves (the file-system tree's root zeroed, or key pointers of the root
# cleared); one made by mke2fs loses group 0's inode table from its
# descriptor and the block of a directory. Each is placed at an odd sector
# of a disk of random bytes, and the volume opened from the scan result must
# hold the files with the md5sums of their sources (for the ext files whose
# names are gone, of TSK's icat of the intact volume), from the found tree
# blocks and inode tables. An ext4 with a stale copy of its inode table
# lists the copy's tree. The Btrfs fixture's deleted files come back from
# its older leaves with the md5sums its source list gives.
# usage: ext_btrfs_found_fsdump_test.sh FSDUMP [FIXTURES]
set -u
fsdump=$1
fixtures=${2:-}
dir=$(mktemp -d) || exit 1
trap 'rm -rf "$dir"' EXIT
fail=0
command -v mkfs.btrfs > /dev/null && command -v btrfs-map-logical > /dev/null ||
  { echo "mkfs.btrfs and btrfs-map-logical (btrfs-progs) are needed" >&2; exit 1; }
command -v mke2fs > /dev/null && command -v debugfs > /dev/null ||
  { echo "mke2fs and debugfs (e2fsprogs) are needed" >&2; exit 1; }
command -v icat > /dev/null || { echo "icat (sleuthkit) is needed" >&2; exit 1; }

mkdir -p "$dir/src/keep" "$dir/src/lost/deep" || exit 1
i=1
while [ $i -le 60 ]; do
  head -c $((3000 + i * 37)) /dev/urandom > "$dir/src/keep/k$i.bin"
  head -c $((5000 + i * 11)) /dev/urandom > "$dir/src/lost/l$i.bin"
  i=$((i + 1))
done
echo hello > "$dir/src/lost/deep/hello.txt"
(cd "$dir/src" && find . -type f | sort | while read -r f; do
  printf 'r\t%s\t%s\t%s\n' "$(stat -c %s "$f")" "$(md5sum < "$f" | cut -d' ' -f1)" "${f#.}"
done) | sort > "$dir/want"

# The files of a listing without the state column.
files() { grep '^r' "$1" | cut -f1,3- | sort; }

# Scans a disk holding the volume at the sector and lists result 1 into out;
# the kind is the one the result names (ext4 of the scanner "ext").
scan() {  # KIND NAME VOLUME SECTOR
  kinds=${1%[234]}
  head -c 160M /dev/urandom > "$dir/disk"
  dd if="$3" of="$dir/disk" bs=512 seek="$4" conv=notrunc status=none
  if ! "$fsdump" "$dir/disk" scan --kinds "$kinds" > "$dir/results" 2> "$dir/err"; then
    echo "$2: fsdump scan failed" >&2
    cat "$dir/err" >&2
    fail=1
    return 1
  fi
  if ! head -n 1 "$dir/results" | grep -q "^$1	$4	"; then
    echo "$2: the first result is not at sector $4:" >&2
    cat "$dir/results" >&2
    fail=1
  fi
  "$fsdump" "$dir/disk" scan --kinds "$kinds" --open 1 list --all > "$dir/out" 2> "$dir/err" || {
    echo "$2: fsdump scan --open 1 list --all failed" >&2
    cat "$dir/err" >&2
    fail=1
  }
}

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
