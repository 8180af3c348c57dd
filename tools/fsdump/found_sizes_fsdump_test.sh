#!/bin/sh
# Starts and sizes of the volumes a full scan finds on damaged disks, from
# the best evidence it read, and the files of those it opens: volumes made
# by mkntfs, mke2fs and mkfs.btrfs, placed in disks without a partition
# table, then damaged. The files are compared with The Sleuth Kit's listing
# of the volume before the damage (fls and icat).
# - NTFS with its boot sector zeroed: the backup boot sector in the volume's
#   last sector gives the size.
# - NTFS with both boot sectors zeroed, ending with the disk: it opens in
#   the disk, its backup boot sector counted in its last sector.
# - Two Btrfs file systems on one disk: each superblock gives its device's
#   size.
# - ext2 and ext4 of one group whose only superblock is zeroed: the group's
#   descriptor and bitmaps give the geometry, and the volume opens (its
#   result, with nothing but its inode table to confirm it, on a folded page).
# usage: found_sizes_fsdump_test.sh FSDUMP
set -u
fsdump=$1
PATH=$PATH:/usr/sbin:/sbin
for tool in mkntfs ntfscp mke2fs mkfs.btrfs fls icat; do
  command -v $tool > /dev/null || { echo "$tool is needed (tools/deps.sh installs it)" >&2; exit 1; }
done
dir=$(mktemp -d) || exit 1
trap 'rm -rf "$dir"' EXIT
fail=0
folded=

mkdir -p "$dir/src/sub" || exit 1
i=1
while [ $i -le 12 ]; do
  head -c $((1500 + i * 1031)) /dev/urandom > "$dir/src/f$i.bin"
  i=$((i + 1))
done
echo "a file in a folder" > "$dir/src/sub/inner.txt"

# TSK's files of an intact volume, as fsdump lists them: size, md5, path.
tsk_files() {  # IMAGE
  fls -r -p -F "$1" 2> /dev/null | while IFS='	' read -r head path; do
    inode=${head#r/r }
    inode=${inode%:}
    case $path in \$*|*/\$*|.journal|lost+found*) continue ;; esac
    sum=$(icat "$1" "$inode" | md5sum | cut -d' ' -f1)
    size=$(icat "$1" "$inode" | wc -c)
    printf '%s\t%s\t/%s\n' "$size" "$sum" "$path"
  done | sort
}

# Scans the disk with the kinds and checks a result of the kind at the
# sector with the size (sectors); with a TSK listing, opens it and compares.
check() {  # NAME DISK KINDS KIND SECTOR SECTORS [WANT]
  if ! "$fsdump" "$2" scan --kinds "$3" $folded > "$dir/found" 2> "$dir/err"; then
    echo "$1: fsdump scan failed" >&2
    cat "$dir/err" >&2
    fail=1
    return
  fi
  n=$(awk -F '\t' -v k="$4" -v s="$5" '$1 == k && $2 == s { print NR; exit }' "$dir/found")
  if [ -z "$n" ]; then
    echo "$1: no $4 result at sector $5:" >&2
    cat "$dir/found" >&2
    fail=1
    return
  fi
  sectors=$(awk -F '\t' -v n="$n" 'NR == n { print $3 }' "$dir/found")
  [ "$sectors" = "$6" ] || { echo "$1: result $n has $sectors sectors, not $6" >&2; fail=1; }
  [ -n "${7:-}" ] || return
  if ! "$fsdump" "$2" scan --kinds "$3" $folded --open "$n" list > "$dir/out" 2> "$dir/err"; then
    echo "$1: fsdump scan --open $n list failed" >&2
    cat "$dir/err" >&2
    fail=1
    return
  fi
  grep '^r' "$dir/out" | cut -f3- | sort > "$dir/got"
  if ! grep -vxFf "$dir/got" "$7" > "$dir/missing" || [ ! -s "$7" ]; then :; fi
  if [ -s "$dir/missing" ] || [ ! -s "$7" ]; then
    echo "$1: files TSK lists that the opened result lacks:" >&2
    cat "$dir/missing" >&2
    fail=1
  fi
}

# NTFS of 16384 sectors at 2048 of a 12 MiB disk, its boot sector zeroed.
truncate -s 8M "$dir/ntfs.img"
mkntfs -F -q -f -c 4096 -s 512 -p 2048 -H 255 -S 63 "$dir/ntfs.img" > /dev/null 2>&1 ||
  { echo "mkntfs failed" >&2; exit 1; }
for f in "$dir"/src/f*.bin; do ntfscp -q "$dir/ntfs.img" "$f" "$(basename "$f")" || exit 1; done
tsk_files "$dir/ntfs.img" > "$dir/ntfs.want"
truncate -s 12M "$dir/disk"
dd if="$dir/ntfs.img" of="$dir/disk" bs=512 seek=2048 conv=notrunc status=none
dd if=/dev/zero of="$dir/disk" bs=512 seek=2048 count=1 conv=notrunc status=none
check "ntfs, boot sector zeroed" "$dir/disk" ntfs ntfs 2048 16384 "$dir/ntfs.want"

# The same NTFS with 512-byte clusters, both boot sectors zeroed, at 2048 of
# a disk that ends with it.
rm -f "$dir/ntfs.img" "$dir/disk"
truncate -s 8M "$dir/ntfs.img"
mkntfs -F -q -f -c 512 -s 512 -p 2048 -H 255 -S 63 "$dir/ntfs.img" > /dev/null 2>&1 ||
  { echo "mkntfs failed" >&2; exit 1; }
for f in "$dir"/src/f*.bin; do ntfscp -q "$dir/ntfs.img" "$f" "$(basename "$f")" || exit 1; done
tsk_files "$dir/ntfs.img" > "$dir/ntfs.want"
truncate -s 9M "$dir/disk"
dd if="$dir/ntfs.img" of="$dir/disk" bs=512 seek=2048 conv=notrunc status=none
dd if=/dev/zero of="$dir/disk" bs=512 seek=2048 count=1 conv=notrunc status=none
dd if=/dev/zero of="$dir/disk" bs=512 seek=18431 count=1 conv=notrunc status=none
check "ntfs ending with the disk, both boot sectors zeroed" "$dir/disk" ntfs ntfs 2048 16384 "$dir/ntfs.want"

# Two Btrfs file systems of 128 MiB, at 2048 and 264192 of a 260 MiB disk.
rm -f "$dir/disk"
truncate -s 260M "$dir/disk"
for at in 2048 264192; do
  rm -f "$dir/btrfs.img"
  truncate -s 128M "$dir/btrfs.img"
  mkfs.btrfs -q -f -m single -d single -r "$dir/src" "$dir/btrfs.img" > /dev/null 2>&1 ||
    { echo "mkfs.btrfs failed" >&2; exit 1; }
  dd if="$dir/btrfs.img" of="$dir/disk" bs=512 seek=$at conv=notrunc status=none
done
check "btrfs, first of two" "$dir/disk" btrfs btrfs 2048 262144
check "btrfs, second of two" "$dir/disk" btrfs btrfs 264192 262144

# ext2 and ext4 of one group (4 KiB blocks), their superblock zeroed: the
# kind stays ext, as no superblock tells the variant.
folded=--folded
mkdir -p "$dir/tree" || exit 1
i=1
while [ $i -le 12 ]; do
  mkdir -p "$dir/tree/d$i/e" || exit 1
  head -c $((i * 900)) /dev/urandom > "$dir/tree/d$i/f.bin"
  echo "file $i" > "$dir/tree/d$i/e/t.txt"
  i=$((i + 1))
done
for volume in "ext2 4 8192" "ext4 8 16384" "ext4 16 32768"; do
  set -- $volume
  rm -f "$dir/ext.img" "$dir/disk"
  mke2fs -q -F -t "$1" -b 4096 -d "$dir/tree" "$dir/ext.img" "$2m" > /dev/null 2>&1 ||
    { echo "mke2fs failed" >&2; exit 1; }
  tsk_files "$dir/ext.img" > "$dir/ext.want"
  truncate -s $(($2 + 4))M "$dir/disk"
  dd if="$dir/ext.img" of="$dir/disk" bs=512 seek=2051 conv=notrunc status=none
  dd if=/dev/zero of="$dir/disk" bs=512 seek=2053 count=2 conv=notrunc status=none
  check "$1 of $2 MiB, superblock zeroed" "$dir/disk" ext ext 2051 "$3" "$dir/ext.want"
done
exit $fail
