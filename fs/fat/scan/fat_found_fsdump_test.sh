#!/bin/sh
# FAT and exFAT volumes a full scan finds on damaged disks, opened from the
# scan with their files.
# - A FAT32 of 300 MiB with one-cluster files at 2048 of a disk 10 MiB
#   larger: its FAT is not found, and its boot sector gives the layout.
# usage: fat_found_fsdump_test.sh FSDUMP
set -u
fsdump=$1
PATH=$PATH:/usr/sbin:/sbin
for tool in mkfs.vfat mcopy mmd; do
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
exit $fail
