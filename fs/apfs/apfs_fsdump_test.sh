#!/bin/sh
# fsdump on the APFS test images, through the program's module table: the
# container opens as its volume, and every file The Sleuth Kit lists has its
# size and MD5 in the tree, plainly and assembled; an empty volume lists
# nothing.
# usage: apfs_fsdump_test.sh FSDUMP FIXTURES_DIR
set -u
fsdump=$1
fixtures=$2
dir=$(mktemp -d) || exit 1
trap 'rm -rf "$dir"' EXIT
fail=0
xz -dc "$fixtures/external/dfvfs/apfs.raw.xz" > "$dir/image" || exit 1
grep -v '^#' "$fixtures/external/dfvfs/apfs.md5.txt" |
  while read -r md5 size address state path; do
    [ -n "$md5" ] || continue
    printf 'r\t-\t%s\t%s\t/%s\n' "$size" "$md5" "$path"
  done > "$dir/want"
[ -s "$dir/want" ] || { echo "no rows for apfs.raw" >&2; fail=1; }
for mode in "" --all; do
  if ! "$fsdump" "$dir/image" $mode list > "$dir/out" 2> "$dir/err"; then
    echo "fsdump apfs.raw $mode: failed" >&2
    cat "$dir/err" >&2
    fail=1
    continue
  fi
  if grep -vxFf "$dir/out" "$dir/want" > "$dir/missing"; then
    echo "fsdump apfs.raw $mode: rows missing or different:" >&2
    cat "$dir/missing" >&2
    fail=1
  fi
done
xz -dc "$fixtures/local/apfs-empty.img.xz" > "$dir/image" || exit 1
for mode in "" --all; do
  if ! "$fsdump" "$dir/image" $mode list > "$dir/out" 2> "$dir/err"; then
    echo "fsdump apfs-empty.img $mode: failed" >&2
    cat "$dir/err" >&2
    fail=1
  elif [ -s "$dir/out" ]; then
    echo "fsdump apfs-empty.img $mode: lists items:" >&2
    cat "$dir/out" >&2
    fail=1
  fi
done
exit $fail
