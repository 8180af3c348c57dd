#!/bin/sh
# fsdump scan with the HFS+ scanner alone over the HFS+ test images without
# a partition map (a bare volume put at an odd sector of an empty disk, or a
# hybrid ISO with its Apple partition map zeroed): each volume is a result
# at its start with its size, and opening the result lists every file that
# The Sleuth Kit lists, with its size and MD5.
# usage: hfs_scan_fsdump_test.sh FSDUMP FIXTURES_DIR
set -u
fsdump=$1
fixtures=$2
dir=$(mktemp -d) || exit 1
trap 'rm -rf "$dir"' EXIT
fail=0
check() {  # IMAGE STEM SECTOR SECTORS HOW (place: at SECTOR of a 24 MiB disk; wipe: the map before SECTOR zeroed)
  xz -dc "$fixtures/$1.xz" > "$dir/volume" || exit 1
  rm -f "$dir/disk"
  if [ "$5" = place ]; then
    truncate -s 24M "$dir/disk" && dd if="$dir/volume" of="$dir/disk" bs=512 seek="$3" conv=notrunc status=none
  else
    cp "$dir/volume" "$dir/disk" && dd if=/dev/zero of="$dir/disk" bs=512 seek=1 count=$(($3 - 1)) conv=notrunc status=none
  fi || exit 1
  if ! "$fsdump" "$dir/disk" scan --kinds hfs > "$dir/found" 2> "$dir/err"; then
    echo "fsdump scan $1: failed" >&2
    cat "$dir/err" >&2
    fail=1
    return
  fi
  n=$(awk -F '\t' -v s="$3" '$2 == s { print NR; exit }' "$dir/found")
  if [ -z "$n" ]; then
    echo "fsdump scan $1: no result at sector $3:" >&2
    cat "$dir/found" >&2
    fail=1
    return
  fi
  sectors=$(awk -F '\t' -v n="$n" 'NR == n { print $3 }' "$dir/found")
  [ "$sectors" = "$4" ] || { echo "fsdump scan $1: $sectors sectors, not $4" >&2; fail=1; }
  if ! "$fsdump" "$dir/disk" scan --kinds hfs --open "$n" list > "$dir/out" 2> "$dir/err"; then
    echo "fsdump scan $1 --open $n: failed" >&2
    cat "$dir/err" >&2
    fail=1
    return
  fi
  sed '/^# ISO 9660/,$d' "$fixtures/$2.md5.txt" | grep -v '^#' | grep -v '  \$' |
    while read -r md5 size address state path; do
      [ -n "$md5" ] || continue
      printf 'r\t-\t%s\t%s\t/%s\n' "$size" "$md5" "$path"
    done > "$dir/want"
  [ -s "$dir/want" ] || { echo "no rows for $1" >&2; fail=1; }
  if ! grep -vxFf "$dir/out" "$dir/want" > "$dir/missing"; then :; fi
  if [ -s "$dir/missing" ]; then
    echo "fsdump scan $1 --open $n: rows missing or different:" >&2
    cat "$dir/missing" >&2
    fail=1
  fi
}
check local/hfsplus.img local/hfsplus 12347 304 place
check external/dfvfs/hfsplus.raw external/dfvfs/hfsplus 20001 8112 place
check local/hfsplus-hybrid-apm512.iso local/hfsplus-hybrid-apm512 136 304 wipe
check local/hfsplus-hybrid-apm2048.iso local/hfsplus-hybrid-apm2048 136 304 wipe
exit $fail
