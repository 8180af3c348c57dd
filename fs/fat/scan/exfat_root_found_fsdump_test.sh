#!/bin/sh
# exFAT volumes without their boot regions whose folders refer to at most
# one other folder (files in the root only, or one subfolder), made with
# mkfs.exfat and exfat-fuse, as a sweep over cluster size, volume start,
# slack after it and damage, on disks with and without a partition table.
# The scan places each from its root directory's bitmap and up-case table:
# the first result is an exFAT at the volume's start that ends inside the
# volume, and opening it lists every file md5-exact.
# usage: exfat_root_found_fsdump_test.sh FSDUMP
set -u
fsdump=$1
PATH=$PATH:/usr/sbin:/sbin
for tool in mkfs.exfat mount.exfat-fuse losetup sfdisk md5sum; do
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
fail=0

# The files: a few of 0 B to 300 KiB in the root; for "folder" one
# subfolder with a file, for "folders" (which the folders' references to
# each other place too) twelve, some nested, with a few files each.
make_files() {  # FILES
  rm -rf "$dir/src" && mkdir -p "$dir/src"
  for size in 0 1 100 5000 70000 300000; do
    head -c $size /dev/urandom > "$dir/src/file of $size bytes.bin"
  done
  if [ "$1" = folder ]; then
    mkdir "$dir/src/Sub" && head -c 3000 /dev/urandom > "$dir/src/Sub/inner.txt"
  fi
  i=0
  while [ "$1" = folders ] && [ $i -lt 48 ]; do
    folder="$dir/src/Folder $((i % 12))"
    [ $((i % 5)) -eq 0 ] && folder="$folder/deeper"
    mkdir -p "$folder" && head -c $((i * 731)) /dev/urandom > "$folder/file number $i.bin"
    i=$((i + 1))
  done
}

make_volume() {  # CLUSTER MIB
  rm -f "$dir/v.img" && truncate -s "$2M" "$dir/v.img" || return 1
  if [ "$1" = default ]; then mkfs.exfat -L ROOTS "$dir/v.img"; else mkfs.exfat -L ROOTS -c "$1" "$dir/v.img"; fi
  loop=$(losetup -f --show "$dir/v.img") || return 1
  mount.exfat-fuse "$loop" "$dir/mnt" && cp -r "$dir/src/." "$dir/mnt/" && sync && umount "$dir/mnt"
  rc=$?
  losetup -d "$loop"
  loop=
  return $rc
}

# The disk: the volume at START, SLACK MiB after it, an MBR entry for it
# or no table at all; DAMAGE zeroes the boot regions or fills the first
# MiB with random bytes.
make_disk() {  # START SLACK TABLE DAMAGE
  bytes=$(stat -c %s "$dir/v.img")
  rm -f "$dir/d.img" && truncate -s $(($1 * 512 + bytes + $2 * 1048576)) "$dir/d.img" || return 1
  if [ "$3" = mbr ]; then
    printf 'label: dos\nstart=%d, size=%d, type=7\n' "$1" $((bytes / 512)) | sfdisk -q "$dir/d.img" || return 1
  fi
  dd if="$dir/v.img" of="$dir/d.img" bs=512 seek="$1" conv=notrunc,sparse || return 1
  if [ "$4" = both ]; then
    dd if=/dev/zero of="$dir/d.img" bs=512 seek="$1" count=24 conv=notrunc
  else
    head -c 1048576 /dev/urandom | dd of="$dir/d.img" bs=512 seek="$1" conv=notrunc
  fi
}

(cd "$dir" && mkdir mnt) || exit 1
# cluster, MiB, files, start, slack MiB, table, damage
while read -r cluster mib files start slack table damage; do
  name="exFAT of $mib MiB, $cluster clusters, $files, at $start, $slack MiB after, table $table, $damage lost"
  make_files "$files"
  if ! { make_volume "$cluster" "$mib" && make_disk "$start" "$slack" "$table" "$damage"; } > /dev/null 2>&1; then
    echo "$name: making the disk failed" >&2
    exit 1
  fi
  sectors=$(($(stat -c %s "$dir/v.img") / 512))
  if ! "$fsdump" "$dir/d.img" scan > "$dir/found" 2> "$dir/err"; then
    echo "$name: fsdump scan failed" >&2; cat "$dir/err" >&2; fail=1; continue
  fi
  row=$(grep -n "^exfat	$start	" "$dir/found" | head -1)
  n=${row%%:*}
  size=$(echo "$row" | cut -f3)
  if [ -z "$row" ] || [ "$size" -le 0 ] || [ "$size" -gt "$sectors" ]; then
    echo "$name: want a main exFAT result at $start within $sectors sectors; got:" >&2
    cat "$dir/found" >&2; fail=1; continue
  fi
  "$fsdump" "$dir/d.img" scan --open "$n" list 2> "$dir/err" |
    awk -F'\t' '$1 == "r" && $5 !~ /^\/\$MetaData/ { print $4 "  ." $5 }' | sort > "$dir/got"
  (cd "$dir/src" && find . -type f -exec md5sum {} + | sort) > "$dir/want"
  if ! cmp -s "$dir/want" "$dir/got"; then
    echo "$name: the opened listing differs from the files copied in:" >&2
    diff "$dir/want" "$dir/got" | head -20 >&2; fail=1
  fi
done << 'EOF'
512 24 root 2048 0 none both
default 16 folder 6144 1 none both
64K 32 root 2048 0 mbr firstmib
1M 80 folder 4096 10 none firstmib
8K 40 root 63 0 none both
default 32 folders 2048 1 none both
EOF
exit $fail
