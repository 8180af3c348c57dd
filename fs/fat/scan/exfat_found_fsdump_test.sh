#!/bin/sh
# An exFAT of 125 MiB at 2048 of a GPT disk whose boot regions (volume
# sectors 0-23) are zeroed: the scan places it at the partition the GPT
# entry names, with that partition's size, not at its cluster heap, and it
# opens with every file md5-exact.
# usage: exfat_found_fsdump_test.sh FSDUMP
set -u
fsdump=$1
PATH=$PATH:/usr/sbin:/sbin
for tool in mkfs.exfat mount.exfat-fuse losetup sgdisk md5sum; do
  command -v $tool > /dev/null || { echo "$tool is needed (tools/deps.sh installs it)" >&2; exit 1; }
done
dir=$(mktemp -d) || exit 1
loop=
cleanup() {
  mountpoint -q "$dir/mnt" 2> /dev/null && umount "$dir/mnt"
  [ -n "$loop" ] && losetup -d "$loop"
  rm -rf "$dir"
}
trap cleanup EXIT

# Fourteen folders, some nested, with files of 0 B to 40 KiB.
mkdir -p "$dir/src" "$dir/mnt"
i=0
while [ $i -lt 70 ]; do
  folder="$dir/src/Folder $((i % 14))"
  [ $((i % 5)) -eq 0 ] && folder="$folder/deeper"
  mkdir -p "$folder"
  head -c $((i * 587)) /dev/urandom > "$folder/file number $i with a long name.bin"
  i=$((i + 1))
done
(
  cd "$dir" || exit 1
  truncate -s 125M v.img && mkfs.exfat -L EXF v.img || exit 1
  loop=$(losetup -f --show v.img) || exit 1
  mount.exfat-fuse "$loop" mnt && cp -r src/. mnt/ && sync && umount mnt
  rc=$?
  losetup -d "$loop"
  [ $rc -eq 0 ] || exit 1
  truncate -s 130M d.img && sgdisk -n 1:2048:+125M -t 1:0700 d.img || exit 1
  dd if=v.img of=d.img bs=512 seek=2048 conv=notrunc,sparse && rm v.img
  dd if=/dev/zero of=d.img bs=512 seek=2048 count=24 conv=notrunc
) > /dev/null 2>&1 || { echo "making the exFAT disk failed" >&2; exit 1; }

"$fsdump" "$dir/d.img" scan > "$dir/found" 2> "$dir/err" || { echo "fsdump scan failed" >&2; cat "$dir/err" >&2; exit 1; }
line=$(grep -n "^exfat	" "$dir/found" | head -1)
case "$line" in
  "1:exfat	2048	256000	"*) ;;
  *) echo "exFAT without boot regions: want the first result at 2048, 256000 sectors; got:" >&2
     cat "$dir/found" >&2; exit 1 ;;
esac
"$fsdump" "$dir/d.img" scan --open 1 list 2> "$dir/err" |
  awk -F'\t' '$1 == "r" && $5 !~ /^\/\$MetaData/ { print $4 "  ." $5 }' | sort > "$dir/got"
(cd "$dir/src" && find . -type f -exec md5sum {} + | sort) > "$dir/want"
if ! cmp -s "$dir/want" "$dir/got"; then
  echo "exFAT without boot regions: the opened listing differs from the files copied in:" >&2
  diff "$dir/want" "$dir/got" | head -20 >&2
  exit 1
fi
exit 0
