#!/bin/sh
# fsdump on test images: a volume no module recognises ends with 1 and says
# so, FAT and NTFS volumes list their trees and give an item's data, a bad
# command line ends with 2.
# usage: fsdump_test.sh FSDUMP FIXTURES_DIR
set -u
fsdump=$1
fixtures=$2
dir=$(mktemp -d) || exit 1
trap 'rm -rf "$dir"' EXIT
xz -dc "$fixtures/local/fat12.img.xz" > "$dir/fat12.img" || exit 1
xz -dc "$fixtures/local/ntfs.img.xz" > "$dir/ntfs.img" || exit 1
head -c 1474560 /dev/zero > "$dir/blank.img" || exit 1
fail=0

expect() {  # CODE TEXT ARGS...
  code=$1 text=$2
  shift 2
  "$fsdump" "$@" > "$dir/out" 2> "$dir/err"
  got=$?
  if [ "$got" -ne "$code" ] || ! grep -qF "$text" "$dir/err"; then
    echo "fsdump $*: exit $got, wanted $code with \"$text\"; stderr:" >&2
    cat "$dir/err" >&2
    fail=1
  fi
}

expect 1 "no file system recognised" "$dir/blank.img" list
expect 1 "no file system recognised" "$dir/blank.img" -o 0 -b 512 --all list
if ! "$fsdump" "$dir/fat12.img" list > "$dir/out" 2> "$dir/err" ||
   ! grep -q "^r	-	68	bf11eb2b6c9f0b93d6fff19e45694e99	/README.TXT$" "$dir/out"; then
  echo "fsdump fat12.img list: README.TXT missing; stderr:" >&2
  cat "$dir/err" >&2
  fail=1
fi
if [ "$("$fsdump" "$dir/fat12.img" cat /README.TXT | md5sum)" != "bf11eb2b6c9f0b93d6fff19e45694e99  -" ]; then
  echo "fsdump fat12.img cat /README.TXT: wrong data" >&2
  fail=1
fi
expect 1 "no such item" "$dir/fat12.img" cat /MISSING.TXT
expect 2 "usage: fsdump" "$dir/fat12.img"
expect 2 "unknown argument" "$dir/fat12.img" list extra
expect 2 "bad value for -o" "$dir/fat12.img" -o -5 list
expect 2 "past the end" "$dir/fat12.img" -o 2880 list
expect 2 "sector=" "$dir/fat12.img" -b 1000 list
expect 2 "comma" "$dir/fat12.img,rw" list
expect 2 "fsdump:" "$dir/missing.img" list
# The assembled NTFS tree: a deleted file, a stream, and its data by path.
"$fsdump" "$dir/ntfs.img" --all list > "$dir/out" 2> "$dir/err" || { cat "$dir/err" >&2; fail=1; }
grep -qF "$(printf 'r\t*\t700\tf5678b08f4ac16b7540954dd932ff649\t/deleted/deleted-file.txt')" "$dir/out" || {
  echo "fsdump ntfs.img --all list: no deleted-file.txt" >&2
  fail=1
}
md5=$("$fsdump" "$dir/ntfs.img" cat /with-streams.txt:bigstream | md5sum | cut -c1-32)
[ "$md5" = 3ea46f24be871635d5d39b8883ccfac7 ] || { echo "fsdump cat of a stream: $md5" >&2; fail=1; }
# A record overwritten with junk cannot be read: the box that says so takes
# its default answer on stderr, the run ends, and the record has a line of
# its own in place of its file. (A changed update sequence count alone is
# repaired by the reader.)
sector=$(od -An -tu2 -j11 -N2 "$dir/ntfs.img" | tr -d ' ')
cluster=$((sector * $(od -An -tu1 -j13 -N1 "$dir/ntfs.img" | tr -d ' ')))
record=$(($(od -An -tu8 -j48 -N8 "$dir/ntfs.img" | tr -d ' ') * cluster + 80 * 1024))
cp "$dir/ntfs.img" "$dir/damaged.img" || exit 1
head -c 1024 /dev/zero | tr '\000' '\377' |
  dd of="$dir/damaged.img" bs=1 seek="$record" conv=notrunc status=none || exit 1
if ! timeout 120 "$fsdump" "$dir/damaged.img" --all list > "$dir/out" 2> "$dir/err" < /dev/null ||
   ! grep -q "^fsdump: question: .*MFT.*80-80" "$dir/err" || ! grep -q "/README.TXT$" "$dir/out" ||
   ! grep -qF "$(printf 'x\t!\t1\t-\tMFT #80 (damaged)')" "$dir/out"; then
  echo "fsdump damaged.img --all list: no answered question, no tree or no line for the record; stderr:" >&2
  cat "$dir/err" >&2
  fail=1
fi
exit $fail
