# Shared by the found-results fsdump tests of ext and Btrfs (sourced, with
# fsdump set): a source tree of kept and lost files with its
# listing in $dir/want, and a full scan of a random disk holding a volume.
dir=$(mktemp -d) || exit 1
trap 'rm -rf "$dir"' EXIT
fail=0

mkdir -p "$dir/src/keep" "$dir/src/lost/deep" || exit 1
i=1
while [ $i -le 60 ]; do
  head -c $((3000 + i * 37)) /dev/urandom > "$dir/src/keep/k$i.bin"
  head -c $((5000 + i * 11)) /dev/urandom > "$dir/src/lost/l$i.bin"
  i=$((i + 1))
done
echo hello > "$dir/src/lost/deep/hello.txt"
(cd "$dir/src" && find . -type f | sort | while read -r f; do
  printf 'r\t%s\t%s\t%s\n' "$(stat -c %s "$f")" "$(md5sum < "$f" | cut -d' ' -f1)" "${f#.}"
done) | sort > "$dir/want"

# The files of a listing without the state column.
files() { grep '^r' "$1" | cut -f1,3- | sort; }

# Scans a disk holding the volume at the sector and lists result 1 into out;
# the kind is the one the result names (ext4 of the scanner "ext").
scan() {  # KIND NAME VOLUME SECTOR
  kinds=${1%[234]}
  head -c 160M /dev/urandom > "$dir/disk"
  dd if="$3" of="$dir/disk" bs=512 seek="$4" conv=notrunc status=none
  if ! "$fsdump" "$dir/disk" scan --kinds "$kinds" > "$dir/results" 2> "$dir/err"; then
    echo "$2: fsdump scan failed" >&2
    cat "$dir/err" >&2
    fail=1
    return 1
  fi
  if ! head -n 1 "$dir/results" | grep -q "^$1	$4	"; then
    echo "$2: the first result is not at sector $4:" >&2
    cat "$dir/results" >&2
    fail=1
  fi
  "$fsdump" "$dir/disk" scan --kinds "$kinds" --open 1 list --all > "$dir/out" 2> "$dir/err" || {
    echo "$2: fsdump scan --open 1 list --all failed" >&2
    cat "$dir/err" >&2
    fail=1
  }
}
