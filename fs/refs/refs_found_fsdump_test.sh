#!/bin/sh
# fsdump scan, then the ReFS result opened with the pages the scan found
# (--all), over volumes that tools/refsgen generates here (version 1, and
# version 3 with 4 KiB and 64 KiB clusters) at an odd sector of a disk whose
# GPT, boot record and its backup are wiped: an older directory page gives
# its removed file with the deleted mark, a deleted directory comes back as
# a found folder with its files, and a volume whose container-table copies
# are both zeroed lists in full. Every item as the generator's manifest has
# it (path, size, MD5); items of older or found pages with a mark.
# usage: refs_found_fsdump_test.sh FSDUMP REFSGEN
set -u
fsdump=$1
refsgen=$2
dir=$(mktemp -d) || exit 1
trap 'rm -rf "$dir"' EXIT
fail=0
# VERSION CLUSTER CASE SECTOR
check() {
  if ! python3 "$refsgen" --version "$1" --cluster "$2" --case "$3" --out "$dir/volume" \
      --manifest "$dir/manifest" > "$dir/gen" 2>&1; then
    echo "refsgen v$1/$2 $3: failed" >&2
    cat "$dir/gen" >&2
    fail=1
    return
  fi
  sectors=$(( $(stat -c %s "$dir/volume") / 512 ))
  rm -f "$dir/disk"
  truncate -s 24M "$dir/disk" &&
    sgdisk -q -a 1 -n "1:$4:+$sectors" "$dir/disk" > /dev/null &&
    dd if="$dir/volume" of="$dir/disk" bs=512 seek="$4" conv=notrunc status=none &&
    dd if=/dev/zero of="$dir/disk" bs=512 count=34 conv=notrunc status=none &&
    dd if=/dev/zero of="$dir/disk" bs=512 seek=$((24 * 2048 - 33)) count=33 conv=notrunc status=none &&
    dd if=/dev/zero of="$dir/disk" bs=512 seek="$4" count=1 conv=notrunc status=none &&
    dd if=/dev/zero of="$dir/disk" bs=512 seek=$(($4 + sectors - 1)) count=1 conv=notrunc status=none || exit 1
  what="v$1/$2 $3"
  "$fsdump" "$dir/disk" scan --kinds refs > "$dir/found" 2> "$dir/err"
  n=$(awk -F '\t' -v s="$4" '$1 == "refs" && $2 == s { print NR; exit }' "$dir/found")
  if [ -z "$n" ]; then
    echo "$what: no result at sector $4:" >&2
    cat "$dir/found" "$dir/err" >&2
    fail=1
    return
  fi
  if ! "$fsdump" "$dir/disk" scan --kinds refs --open "$n" list --all > "$dir/out" 2> "$dir/err"; then
    echo "$what: --open $n list --all failed" >&2
    cat "$dir/err" >&2
    fail=1
    return
  fi
  # Live items as they are; those of older and found pages marked.
  grep -v '^#' "$dir/manifest" | sort > "$dir/want"
  awk -F'\t' 'index($5,"/$MetaData")!=1 && $2=="-" && $1=="d"{print $5"\t-\t-"} $2=="-" && $1=="r"{print $5"\t"$3"\t"$4}' \
    "$dir/out" | sort > "$dir/got"
  grep '^# \(older\|found\)	' "$dir/manifest" | cut -f2- | sort > "$dir/want-marked"
  awk -F'\t' '$2!="-" && $1=="d"{print $5"\t-\t-"} $2!="-" && $1=="r"{print $5"\t"$3"\t"$4}' "$dir/out" |
    sort > "$dir/got-marked"
  if ! cmp -s "$dir/want" "$dir/got" || ! cmp -s "$dir/want-marked" "$dir/got-marked"; then
    echo "$what: listing differs from the manifest:" >&2
    diff "$dir/want" "$dir/got" | head -10 >&2
    diff "$dir/want-marked" "$dir/got-marked" | head -10 >&2
    fail=1
  fi
  # An older version of a file is a deleted one.
  if grep -q '^# older' "$dir/manifest" &&
      ! awk -F'\t' '$2=="*"' "$dir/out" | grep -q "$(grep '^# older' "$dir/manifest" | cut -f2 | head -1)"; then
    echo "$what: the older page's file lacks the deleted mark" >&2
    fail=1
  fi
}
for volume in "1 4096 12347" "3 4096 20001" "3 65536 8193"; do
  set -- $volume
  check "$1" "$2" oldpage "$3"
  check "$1" "$2" deleted-dir "$3"
  [ "$1" = 3 ] && check "$1" "$2" zeroed-ct "$3"
done
exit $fail
