#!/bin/sh
# fsdump on test images: a volume no module recognises ends with 1 and says
# so, a FAT volume lists its tree and gives a file's data, a bad command line
# ends with 2.
# usage: fsdump_test.sh FSDUMP FIXTURES_DIR
set -u
fsdump=$1
fixtures=$2
dir=$(mktemp -d) || exit 1
trap 'rm -rf "$dir"' EXIT
xz -dc "$fixtures/local/fat12.img.xz" > "$dir/fat12.img" || exit 1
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
exit $fail
