#!/bin/sh
# ext volumes whose primary superblock is lost, found by a full scan from
# their backups and opened from the result; the files are compared with The
# Sleuth Kit's listing of the intact volume (fls, icat).
# - ext4 of 192 MiB with 4 KiB blocks, 1 KiB zeroed at +1024: the backup in
#   group 1 is the only other copy, and with its group's tables it is a main
#   result.
# - ext4 of 192 MiB with 1 KiB blocks, 4 KiB zeroed at +1024 (the superblock
#   and the first descriptor blocks), or the first 128 KiB random: the
#   descriptors beside the backup that found it open the volume.
# usage: ext_lost_superblock_fsdump_test.sh FSDUMP
set -u
fsdump=$1
PATH=$PATH:/usr/sbin:/sbin
for tool in mke2fs fls icat; do
  command -v $tool > /dev/null || { echo "$tool is needed (tools/deps.sh installs it)" >&2; exit 1; }
done
dir=$(mktemp -d) || exit 1
trap 'rm -rf "$dir"' EXIT
fail=0

mkdir -p "$dir/src" || exit 1
d=1
while [ $d -le 6 ]; do
  mkdir -p "$dir/src/folder $d/inner" || exit 1
  i=1
  while [ $i -le 25 ]; do
    head -c $((i * 1733 + d)) /dev/urandom > "$dir/src/folder $d/file $i.bin"
    i=$((i + 1))
  done
  echo "folder $d" > "$dir/src/folder $d/inner/note.txt"
  d=$((d + 1))
done

# TSK's files of an intact volume, as fsdump lists them: size, md5, path.
tsk_files() {  # IMAGE
  fls -r -p -F -u "$1" 2> /dev/null | while IFS='	' read -r head path; do
    inode=${head#r/r }
    inode=${inode%:}
    case $path in lost+found*) continue ;; esac
    printf '%s\t%s\t/%s\n' "$(icat "$1" "$inode" | wc -c)" "$(icat "$1" "$inode" | md5sum | cut -d' ' -f1)" "$path"
  done | sort
}

# Scans the disk, wants result 1 the volume at 2048 of the sectors (a main
# result), and its files those of the want listing.
check() {  # NAME DISK SECTORS WANT
  "$fsdump" "$2" scan > "$dir/found" 2> "$dir/err" || { echo "$1: fsdump scan failed" >&2; cat "$dir/err" >&2; fail=1; return; }
  if ! head -n 1 "$dir/found" | grep -q "^ext[234]*	2048	$3	"; then
    echo "$1: the first main result is not the volume at 2048 of $3 sectors:" >&2
    cat "$dir/found" >&2
    fail=1
    return
  fi
  "$fsdump" "$2" scan --open 1 list > "$dir/out" 2> "$dir/err" || { echo "$1: --open 1 list failed" >&2; cat "$dir/err" >&2; fail=1; return; }
  grep '^r' "$dir/out" | cut -f3- | sort > "$dir/got"
  if [ ! -s "$4" ] || ! cmp -s "$dir/got" "$4"; then
    echo "$1: the opened result's files differ from TSK's:" >&2
    diff "$dir/got" "$4" | head >&2
    fail=1
  fi
}

for block in 4096 1024; do
  rm -f "$dir/v.img" "$dir/d.img"
  mke2fs -q -F -t ext4 -b $block -E nodiscard -d "$dir/src" "$dir/v.img" 192m > /dev/null 2>&1 ||
    { echo "mke2fs failed" >&2; exit 1; }
  tsk_files "$dir/v.img" > "$dir/want"
  truncate -s 200M "$dir/d.img"
  dd if="$dir/v.img" of="$dir/d.img" bs=512 seek=2048 conv=notrunc,sparse status=none
  if [ $block = 4096 ]; then
    dd if=/dev/zero of="$dir/d.img" bs=512 seek=2050 count=2 conv=notrunc status=none
    check "ext4, 4 KiB blocks, superblock zeroed" "$dir/d.img" 393216 "$dir/want"
  else
    dd if=/dev/zero of="$dir/d.img" bs=512 seek=2050 count=8 conv=notrunc status=none
    check "ext4, 1 KiB blocks, superblock and descriptors zeroed" "$dir/d.img" 393216 "$dir/want"
    head -c 131072 /dev/urandom | dd of="$dir/d.img" bs=512 seek=2048 conv=notrunc status=none
    check "ext4, 1 KiB blocks, first 128 KiB random" "$dir/d.img" 393216 "$dir/want"
  fi
done
exit $fail
