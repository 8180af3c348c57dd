# Shared by the fsdump scan tests of volumes placed in a disk whose GPT is
# wiped (sourced, with fsdump set): check KIND SECTOR DISK_MIB [BOOT] scans
# such a disk, checks the size of the result at SECTOR and compares it with
# $dir/manifest (a refsgen manifest) or $dir/md5 (a TSK md5 listing).
dir=$(mktemp -d) || exit 1
trap 'rm -rf "$dir"' EXIT
fail=0
# KIND SECTOR DISK_MIB [BOOT]: $dir/volume put at SECTOR of a GPT disk, the
# GPT then wiped (with BOOT also the volume's boot record, its backup and the
# superblocks of $dir/pages). With $dir/manifest the result is opened.
check() {
  rm -f "$dir/disk"
  sectors=$(( $(stat -c %s "$dir/volume") / 512 ))
  truncate -s "$3M" "$dir/disk" &&
    sgdisk -q -a 1 -n "1:$2:+$sectors" "$dir/disk" > /dev/null &&
    dd if="$dir/volume" of="$dir/disk" bs=512 seek="$2" conv=notrunc status=none &&
    dd if=/dev/zero of="$dir/disk" bs=512 count=34 conv=notrunc status=none &&
    dd if=/dev/zero of="$dir/disk" bs=512 seek=$(($3 * 2048 - 33)) count=33 conv=notrunc status=none || exit 1
  if [ "${4:-}" = boot ]; then
    dd if=/dev/zero of="$dir/disk" bs=512 seek="$2" count=1 conv=notrunc status=none
    dd if=/dev/zero of="$dir/disk" bs=512 seek=$(($2 + sectors - 1)) count=1 conv=notrunc status=none
    awk '$6 == "superblock" { print $1 }' "$dir/pages" | while read -r at; do
      dd if=/dev/zero of="$dir/disk" bs=512 seek=$(($2 + at / 512)) count=8 conv=notrunc status=none
    done
  fi
  if ! "$fsdump" "$dir/disk" scan --kinds "$1" > "$dir/found" 2> "$dir/err"; then
    echo "fsdump scan $1 at $2: failed" >&2
    cat "$dir/err" >&2
    fail=1
    return
  fi
  n=$(awk -F '\t' -v k="$1" -v s="$2" '$1 == k && $2 == s { print NR; exit }' "$dir/found")
  if [ -z "$n" ]; then
    echo "fsdump scan $1: no result at sector $2:" >&2
    cat "$dir/found" >&2
    fail=1
    return
  fi
  # The size: the volume's own while its boot record (or superblock) is
  # there; without them at least what the found pages span.
  found_sectors=$(awk -F '\t' -v n="$n" 'NR == n { print $3 }' "$dir/found")
  if [ "${4:-}" = boot ]; then
    [ "$found_sectors" -gt 0 ] && [ "$found_sectors" -le "$sectors" ] ||
      { echo "fsdump scan $1 at $2: $found_sectors sectors, not 1 to $sectors" >&2; fail=1; }
  elif [ "$found_sectors" != "$sectors" ]; then
    echo "fsdump scan $1 at $2: $found_sectors sectors, not $sectors" >&2
    fail=1
  fi
  [ -s "$dir/manifest" ] || [ -s "$dir/md5" ] || return
  if ! "$fsdump" "$dir/disk" scan --kinds "$1" --open "$n" list > "$dir/out" 2> "$dir/err"; then
    echo "fsdump scan $1 --open $n: failed" >&2
    cat "$dir/err" >&2
    fail=1
    return
  fi
  if [ -s "$dir/md5" ]; then
    # Every file The Sleuth Kit lists, with its size and MD5.
    grep -v '^#' "$dir/md5" | while read -r md5 size address state path; do
      [ -n "$md5" ] || continue
      printf 'r\t-\t%s\t%s\t/%s\n' "$size" "$md5" "$path"
    done > "$dir/want"
    if grep -vxFf "$dir/out" "$dir/want" > "$dir/missing" || [ ! -s "$dir/want" ]; then
      echo "fsdump scan $1 at $2 --open $n: rows missing or different:" >&2
      cat "$dir/missing" >&2
      fail=1
    fi
    return
  fi
  grep -v '^#' "$dir/manifest" | sort > "$dir/want"
  awk -F'\t' 'index($5,"/$MetaData")!=1 && $1=="d"{print $5"\t-\t-"} $1=="r"{print $5"\t"$3"\t"$4}' "$dir/out" |
    sort > "$dir/got"
  if ! cmp -s "$dir/want" "$dir/got"; then
    echo "fsdump scan $1 at $2 --open $n: listing differs from the manifest:" >&2
    diff "$dir/want" "$dir/got" | head -20 >&2
    fail=1
  fi
}
