#!/bin/sh
# The ext and Btrfs scanners through fsdump's full scan, on volumes made by
# mke2fs and mkfs.btrfs from one folder: each placed at an odd sector of a
# disk of random bytes without a partition table, its first superblock
# wiped (an ext4 with non-standard groups, a Btrfs found from its mirror and
# tree blocks). The scan must list the volume at its start, as the kind
# fsstat names (ext2, ext3 or ext4), and the volume opened from the result
# must hold every file with the md5sum of its source.
# usage: ext_scan_fsdump_test.sh FSDUMP
set -u
fsdump=$1
dir=$(mktemp -d) || exit 1
trap 'rm -rf "$dir"' EXIT
fail=0
mkdir -p "$dir/src/a/b" || exit 1
i=1
while [ $i -le 20 ]; do
  head -c $((i * 3000)) /dev/urandom > "$dir/src/a/f$i.bin"
  i=$((i + 1))
done
echo hello > "$dir/src/a/b/hello.txt"
(cd "$dir/src" && find . -type f | sort | while read -r f; do
  printf 'r\t-\t%s\t%s\t%s\n' "$(stat -c %s "$f")" "$(md5sum < "$f" | cut -d' ' -f1)" "${f#.}"
done) > "$dir/want"

# The variant fsstat names an ext volume ("Ext4" is ext4), empty if none.
ext_kind() {
  fsstat "$1" 2>/dev/null | sed -n 's/^File System Type: Ext\([234]\)$/ext\1/p'
}

check() {  # KINDS VOLUME SECTOR WIPE_OFFSET WIPE_BYTES
  kind=$1
  if [ "$1" = ext ]; then
    kind=$(ext_kind "$2")
    [ -n "$kind" ] || { echo "fsstat (sleuthkit) is needed" >&2; exit 1; }
  fi
  head -c 128M /dev/urandom > "$dir/disk"
  dd if=/dev/zero of="$2" bs=1 seek="$4" count="$5" conv=notrunc status=none
  dd if="$2" of="$dir/disk" bs=512 seek="$3" conv=notrunc status=none
  if ! "$fsdump" "$dir/disk" scan --kinds "$1" > "$dir/results" 2> "$dir/err"; then
    echo "fsdump scan $1: failed" >&2
    cat "$dir/err" >&2
    fail=1
    return
  fi
  if ! head -n 1 "$dir/results" | grep -q "^$kind	$3	"; then
    echo "fsdump scan $1: the first result is not $kind at sector $3:" >&2
    cat "$dir/results" >&2
    fail=1
  fi
  "$fsdump" "$dir/disk" scan --kinds "$1" --open 1 list > "$dir/out" 2> "$dir/err" || {
    echo "fsdump scan $1 --open 1: failed" >&2
    cat "$dir/err" >&2
    fail=1
  }
  if ! grep -vxFf "$dir/out" "$dir/want" > "$dir/missing"; then :; fi
  if [ -s "$dir/missing" ]; then
    echo "fsdump scan $1 --open 1: rows missing or different:" >&2
    cat "$dir/missing" >&2
    fail=1
  fi
}

mke2fs -q -F -t ext4 -b 4096 -g 4096 -d "$dir/src" "$dir/ext.img" 80m > /dev/null 2>&1 ||
  { echo "mke2fs (e2fsprogs) is needed" >&2; exit 1; }
check ext "$dir/ext.img" 2051 1024 1024
truncate -s 80M "$dir/btrfs.img"
mkfs.btrfs -q -f --mixed -r "$dir/src" "$dir/btrfs.img" > /dev/null 2>&1 ||
  { echo "mkfs.btrfs (btrfs-progs) is needed" >&2; exit 1; }
check btrfs "$dir/btrfs.img" 4099 65536 4096

# An empty ext2, ext3 and ext4 of three 1 KiB-block groups (their two
# superblock copies are all they have): a main result at the start, of the
# kind and with the size fsstat gives.
for type in ext2 ext3 ext4; do
  rm -f "$dir/empty.img"
  mke2fs -q -F -t $type -b 1024 "$dir/empty.img" 24m > /dev/null 2>&1 || exit 1
  blocks=$(fsstat "$dir/empty.img" 2>/dev/null | sed -n 's/^Block Range: 0 - \([0-9]*\)$/\1/p')
  kind=$(ext_kind "$dir/empty.img")
  if [ -z "$blocks" ] || [ "$kind" != $type ]; then
    echo "fsstat (sleuthkit) is needed; it names mke2fs's $type '$kind'" >&2
    exit 1
  fi
  head -c 32M /dev/urandom > "$dir/disk"
  dd if="$dir/empty.img" of="$dir/disk" bs=512 seek=3001 conv=notrunc status=none
  "$fsdump" "$dir/disk" scan --kinds ext > "$dir/results" 2> "$dir/err"
  if ! head -n 1 "$dir/results" | grep -q "^$kind	3001	$(((blocks + 1) * 2))	"; then
    echo "fsdump scan ext: the empty $kind is not the first result at sector 3001:" >&2
    cat "$dir/results" "$dir/err" >&2
    fail=1
  fi
done
exit $fail
