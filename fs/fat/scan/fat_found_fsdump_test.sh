#!/bin/sh
# FAT and exFAT volumes a full scan finds on damaged disks, opened from the
# scan with their files.
# - A FAT32 of 300 MiB with one-cluster files at 2048 of a disk 10 MiB
#   larger: its FAT is not found, and its boot sector gives the layout.
# - FAT32 volumes whose boot sector and backup are zeroed (sectors 0-11):
#   the GPT entry places the one at 2048 and ends it before the next
#   partition, also with the MBR zeroed; without any table the one at 4096
#   begins on the MiB boundary, not on the track boundary (4095) before it.
# - A FAT32 whose boot sector alone is zeroed: its backup places it, six
#   sectors before the backup, on the main page.
# - FAT12/16/32 of one folder and one-cluster files without boot sectors:
#   the FAT, the partition and the root's items give the cluster size;
#   without a folder, the root after its FAT copies places them. Intact,
#   each is one result.
# usage: fat_found_fsdump_test.sh FSDUMP
set -u
fsdump=$1
PATH=$PATH:/usr/sbin:/sbin
for tool in mkfs.vfat mcopy mmd sgdisk sfdisk; do
  command -v $tool > /dev/null || { echo "$tool is needed (tools/deps.sh installs it)" >&2; exit 1; }
done
dir=$(mktemp -d) || exit 1
trap 'rm -rf "$dir"' EXIT
fail=0

# FAT32 of 300 MiB at 2048 of a 310 MiB disk: three files of 2000 bytes and a
# folder with a copy of one.
(
  cd "$dir" || exit 1
  truncate -s 300M v.img; mkfs.vfat -F 32 -s 8 -n TESTVOL v.img; for n in A B C; do head -c 2000 /dev/urandom > $n.TXT; mcopy -i v.img $n.TXT ::/; done; mmd -i v.img ::/SUB; mcopy -i v.img A.TXT ::/SUB/;
  truncate -s 310M d.img; printf '\x55\xaa' | dd of=d.img bs=1 seek=510 conv=notrunc; dd if=v.img of=d.img bs=512 seek=2048 conv=notrunc
) > /dev/null 2>&1 || { echo "making the FAT32 disk failed" >&2; exit 1; }
"$fsdump" "$dir/d.img" scan > "$dir/found" 2> "$dir/err" || { echo "fat32: fsdump scan failed" >&2; cat "$dir/err" >&2; exit 1; }
if ! head -n 1 "$dir/found" | grep -q '^fat32	2048	614376	'; then
  echo "fat32: the first result is not the volume at 2048:" >&2
  cat "$dir/found" >&2
  fail=1
fi
for sum in A B C; do
  printf 'r\t-\t2000\t%s\t/%s.TXT\n' "$(md5sum < "$dir/$sum.TXT" | cut -d' ' -f1)" $sum
done > "$dir/want"
printf 'r\t-\t2000\t%s\t/SUB/A.TXT\n' "$(md5sum < "$dir/A.TXT" | cut -d' ' -f1)" >> "$dir/want"
sort -o "$dir/want" "$dir/want"
for options in "" "--all" "--kinds fat"; do
  # shellcheck disable=SC2086
  if ! "$fsdump" "$dir/d.img" scan $options --open 1 list > "$dir/out" 2> "$dir/err"; then
    echo "fat32: scan $options --open 1 list failed:" >&2
    cat "$dir/err" >&2
    fail=1
    continue
  fi
  grep '^r' "$dir/out" | sort > "$dir/got"
  if ! cmp -s "$dir/got" "$dir/want"; then
    echo "fat32: scan $options --open 1 list lists:" >&2
    cat "$dir/out" >&2
    fail=1
  fi
done

# The files of a listing, without the state column.
files() { grep '^r' "$1" | cut -f1,3- | sort; }

# Scans the disk and checks the first result's kind, start and size; opens
# it and compares its files with those of the want listing.
check() {  # NAME DISK KIND START SECTORS WANT
  "$fsdump" "$2" scan > "$dir/found" 2> "$dir/err" || { echo "$1: fsdump scan failed" >&2; cat "$dir/err" >&2; fail=1; return; }
  if ! head -n 1 "$dir/found" | grep -q "^$3	$4	$5	"; then
    echo "$1: the first result is not $3 $4 $5:" >&2
    cat "$dir/found" >&2
    fail=1
  fi
  "$fsdump" "$2" scan --open 1 list > "$dir/out" 2> "$dir/err" || { echo "$1: --open 1 list failed" >&2; cat "$dir/err" >&2; fail=1; return; }
  files "$dir/out" > "$dir/got"
  cmp -s "$dir/got" "$6" || { echo "$1: the opened result's files differ:" >&2; diff "$dir/got" "$6" | head >&2; fail=1; }
}

# Scans an intact disk: its one volume is its one result, at the start given.
single() {  # NAME DISK KIND START
  "$fsdump" "$2" scan > "$dir/found" 2> "$dir/err" || { echo "$1: fsdump scan failed" >&2; cat "$dir/err" >&2; fail=1; return; }
  if [ "$(wc -l < "$dir/found")" -ne 1 ] || ! grep -q "^$3	$4	" "$dir/found"; then
    echo "$1, intact: not one result $3 at $4:" >&2
    cat "$dir/found" >&2
    fail=1
  fi
}

mkdir -p "$dir/tree" || exit 1
i=1
while [ $i -le 14 ]; do
  mkdir -p "$dir/tree/Folder number $i" || exit 1
  j=1
  while [ $j -le 6 ]; do
    head -c $((i * j * 3571)) /dev/urandom > "$dir/tree/Folder number $i/a file with a long name $j.bin"
    j=$((j + 1))
  done
  i=$((i + 1))
done

# FAT32 of 150 MiB (mkfs.fat -h 2048) at 2048 of a GPT disk, the next
# partition right behind it.
rm -f "$dir/v.img" "$dir/d.img"
truncate -s 150M "$dir/v.img"
mkfs.fat -F 32 -h 2048 "$dir/v.img" > /dev/null 2>&1 && mcopy -s -i "$dir/v.img" "$dir/tree"/* ::/ ||
  { echo "making the FAT32 volume failed" >&2; exit 1; }
"$fsdump" "$dir/v.img" list > "$dir/v.list" 2> /dev/null && files "$dir/v.list" > "$dir/want"
truncate -s 400M "$dir/d.img"
sgdisk -n 1:2048:+150M -n 2:0:+100M "$dir/d.img" > /dev/null 2>&1 || { echo "sgdisk failed" >&2; exit 1; }
dd if="$dir/v.img" of="$dir/d.img" bs=512 seek=2048 conv=notrunc,sparse status=none
dd if=/dev/zero of="$dir/d.img" bs=512 seek=2048 count=12 conv=notrunc status=none
check "fat32 without its boot sectors, GPT" "$dir/d.img" fat32 2048 307200 "$dir/want"
dd if=/dev/zero of="$dir/d.img" bs=512 count=1 conv=notrunc status=none
check "fat32 without its boot sectors, GPT without its MBR" "$dir/d.img" fat32 2048 307200 "$dir/want"

# Only the boot sector zeroed, the table too: the backup boot sector stays.
dd if="$dir/v.img" of="$dir/d.img" bs=512 seek=2048 count=12 conv=notrunc status=none
dd if=/dev/zero of="$dir/d.img" bs=512 seek=2048 count=1 conv=notrunc status=none
check "fat32 without its boot sector" "$dir/d.img" fat32 2048 307200 "$dir/want"

# The same volume at 4096 of a disk without a table.
rm -f "$dir/d.img"
truncate -s 200M "$dir/d.img"
dd if="$dir/v.img" of="$dir/d.img" bs=512 seek=4096 conv=notrunc,sparse status=none
dd if=/dev/zero of="$dir/d.img" bs=512 seek=4096 count=12 conv=notrunc status=none
"$fsdump" "$dir/d.img" scan > "$dir/found" 2> "$dir/err"
if ! head -n 1 "$dir/found" | grep -q "^fat32	4096	"; then
  echo "fat32 without its boot sectors at 4096: the first result is not at 4096:" >&2
  cat "$dir/found" >&2
  fail=1
fi
# Volumes of one folder and one-cluster files whose boot sectors are zeroed,
# on an MBR disk 1 MiB larger: the folder proposes every cluster size at one
# data start, and the FAT, the partition and the root's items tell the
# volume's own. mkfs.vfat rounds the FAT up to whole clusters at -s 32.
echo hello > "$dir/a.txt"
head -c 100 /dev/urandom > "$dir/b.bin"
for layout in "16 4 64 1" "16 32 64 1" "12 4 8 1" "32 1 300 12" "32 32 1100 12"; do
  # shellcheck disable=SC2086
  set -- $layout
  rm -f "$dir/v.img" "$dir/d.img"
  truncate -s "$3M" "$dir/v.img"
  { mkfs.vfat -F "$1" -s "$2" "$dir/v.img" && mmd -i "$dir/v.img" ::/Sub &&
    mcopy -i "$dir/v.img" "$dir/a.txt" ::/Sub/ && mcopy -i "$dir/v.img" "$dir/b.bin" "$dir/a.txt" ::/; } \
    > /dev/null 2>&1 ||
    { echo "making the FAT$1 volume with -s $2 failed" >&2; exit 1; }
  "$fsdump" "$dir/v.img" list > "$dir/v.list" 2> /dev/null && files "$dir/v.list" > "$dir/want"
  sectors=$(($3 * 2048))
  truncate -s $(((2048 + sectors) * 512 + 1048576)) "$dir/d.img"
  type=6; [ "$1" = 32 ] && type=c
  printf 'label: dos\nstart=2048, size=%d, type=%s\n' $sectors $type | sfdisk -q "$dir/d.img" ||
    { echo "sfdisk failed" >&2; exit 1; }
  dd if="$dir/v.img" of="$dir/d.img" bs=512 seek=2048 conv=notrunc,sparse status=none
  single "fat$1 -s $2 of one-cluster files" "$dir/d.img" "fat$1" 2048
  dd if=/dev/zero of="$dir/d.img" bs=512 seek=2048 count="$4" conv=notrunc status=none
  check "fat$1 -s $2 of one-cluster files without its boot sectors" "$dir/d.img" "fat$1" 2048 $sectors "$dir/want"
done
# FAT12/16 volumes without a folder, their boot sectors zeroed: the root
# following two equal FAT copies is all that places them, and its files'
# chains give the cluster size.
head -c 200000 /dev/urandom > "$dir/big.bin"
for layout in "12 4 8" "12 64 16" "16 2 64" "16 32 64"; do
  # shellcheck disable=SC2086
  set -- $layout
  rm -f "$dir/v.img" "$dir/d.img"
  truncate -s "$3M" "$dir/v.img"
  { mkfs.vfat -F "$1" -s "$2" "$dir/v.img" && mcopy -i "$dir/v.img" "$dir/big.bin" "$dir/b.bin" "$dir/a.txt" ::/; } \
    > /dev/null 2>&1 || { echo "making the FAT$1 volume with -s $2 failed" >&2; exit 1; }
  "$fsdump" "$dir/v.img" list > "$dir/v.list" 2> /dev/null && files "$dir/v.list" > "$dir/want"
  sectors=$(($3 * 2048))
  truncate -s $(((2048 + sectors) * 512 + 1048576)) "$dir/d.img"
  printf 'label: dos\nstart=2048, size=%d, type=6\n' $sectors | sfdisk -q "$dir/d.img" ||
    { echo "sfdisk failed" >&2; exit 1; }
  dd if="$dir/v.img" of="$dir/d.img" bs=512 seek=2048 conv=notrunc,sparse status=none
  single "fat$1 -s $2 without a folder" "$dir/d.img" "fat$1" 2048
  single "fat$1 -s $2 without a folder, alone" "$dir/v.img" "fat$1" 0
  reserved=$(od -An -tu2 -j14 -N2 "$dir/v.img" | tr -d ' ')
  dd if=/dev/zero of="$dir/d.img" bs=512 seek=2048 count="$reserved" conv=notrunc status=none
  check "fat$1 -s $2 without a folder or its reserved sectors" "$dir/d.img" "fat$1" 2048 $sectors "$dir/want"
done
exit $fail
