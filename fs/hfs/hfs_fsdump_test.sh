#!/bin/sh
# fsdump on the HFS+ test images, through the program's module table: every
# file that The Sleuth Kit lists has its size and MD5 in the tree, plainly
# and assembled, and the resource fork stays out of the data fork.
# usage: hfs_fsdump_test.sh FSDUMP FIXTURES_DIR
set -u
fsdump=$1
fixtures=$2
dir=$(mktemp -d) || exit 1
trap 'rm -rf "$dir"' EXIT
fail=0
check() {  # IMAGE STEM SECTOR
  xz -dc "$fixtures/$1.xz" > "$dir/image" || exit 1
  for mode in "" --all; do
    if ! "$fsdump" "$dir/image" -o "$3" $mode list > "$dir/out" 2> "$dir/err"; then
      echo "fsdump $1 $mode: failed" >&2
      cat "$dir/err" >&2
      fail=1
      continue
    fi
    # The HFS+ rows of the listing, the volume's own files left out.
    sed '/^# ISO 9660/,$d' "$fixtures/$2.md5.txt" | grep -v '^#' | grep -v '  \$' |
      while read -r md5 size address state path; do
        [ -n "$md5" ] || continue
        printf 'r\t-\t%s\t%s\t/%s\n' "$size" "$md5" "$path"
      done > "$dir/want"
    [ -s "$dir/want" ] || { echo "no rows for $1" >&2; fail=1; }
    if ! grep -vxFf "$dir/out" "$dir/want" > "$dir/missing"; then :; fi
    if [ -s "$dir/missing" ]; then
      echo "fsdump $1 $mode: rows missing or different:" >&2
      cat "$dir/missing" >&2
      fail=1
    fi
  done
}
check external/dfvfs/hfsplus.raw external/dfvfs/hfsplus 0
check local/hfsplus.img local/hfsplus 0
check local/hfsplus-hybrid-apm512.iso local/hfsplus-hybrid-apm512 136
check local/hfsplus-hybrid-apm2048.iso local/hfsplus-hybrid-apm2048 136
exit $fail
