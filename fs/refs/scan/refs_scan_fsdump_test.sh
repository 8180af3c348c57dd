#!/bin/sh
# fsdump scan with the ReFS scanner alone over volumes in a disk whose GPT is
# wiped: ReFS volumes that tools/refsgen generates here (version 1, version
# 3 with 4 KiB and 64 KiB clusters) with their boot record and its backup
# wiped too (and, for version 3, every superblock copy). Each volume is a
# result at its start sector that opens and lists exactly the generator's
# manifest. With its boot record left, a volume's result has its size.
# usage: refs_scan_fsdump_test.sh FSDUMP REFSGEN FSDUMP_LIB
set -u
fsdump=$1
refsgen=$2
. "$3"
for volume in "1 4096 12347" "3 4096 20001" "3 65536 8193"; do
  set -- $volume
  if ! python3 "$refsgen" --version "$1" --cluster "$2" --case basic --out "$dir/volume" \
      --manifest "$dir/manifest" --pages "$dir/pages" > "$dir/gen" 2>&1; then
    echo "refsgen v$1/$2: failed" >&2
    cat "$dir/gen" >&2
    fail=1
    continue
  fi
  check refs "$3" 24 boot
  [ "$1 $2" = "3 4096" ] && check refs "$3" 24
done
exit $fail
