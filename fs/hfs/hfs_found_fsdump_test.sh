#!/bin/sh
# fsdump scan over a copy of the HFS+ test volume grown by 24 blocks with a
# copy of its catalog leaf in the new blocks, one name changed: opening the
# result reads the found run of nodes, and the renamed file lists with the
# found mark and the data of the file it was copied from; the live files
# list as The Sleuth Kit lists them, each once.
# usage: hfs_found_fsdump_test.sh FSDUMP FIXTURES_DIR
set -u
fsdump=$1
fixtures=$2
dir=$(mktemp -d) || exit 1
trap 'rm -rf "$dir"' EXIT
fail=0
xz -dc "$fixtures/local/hfsplus.img.xz" > "$dir/volume" || exit 1
python3 - "$dir/volume" <<'PY' || exit 1
import struct, sys
path = sys.argv[1]
b = bytearray(open(path, 'rb').read())
header = 1024
block = struct.unpack_from('>I', b, header + 40)[0]
total = struct.unpack_from('>I', b, header + 44)[0]
catalog = struct.unpack_from('>I', b, header + 0x110 + 16)[0] * block
node = struct.unpack_from('>H', b, catalog + 32)[0]
leaf = bytearray(b[catalog + node:catalog + 2 * node])
old, new = 'README.TXT'.encode('utf-16-be'), 'README.OLD'.encode('utf-16-be')
assert leaf.count(old) > 0
leaf = leaf.replace(old, new)
total += 24
b.extend(bytes(total * block - len(b)))
struct.pack_into('>I', b, header + 44, total)
b[80 * block:80 * block + node] = leaf
b[len(b) - 1024:len(b) - 512] = b[header:header + 512]
open(path, 'wb').write(b)
PY
if ! "$fsdump" "$dir/volume" scan --kinds hfs > "$dir/found" 2> "$dir/err"; then
  echo "fsdump scan: failed" >&2
  cat "$dir/err" >&2
  exit 1
fi
n=$(awk -F '\t' '$2 == 0 { print NR; exit }' "$dir/found")
[ -n "$n" ] || { echo "no result at sector 0:" >&2; cat "$dir/found" >&2; exit 1; }
if ! "$fsdump" "$dir/volume" scan --kinds hfs --open "$n" list --all > "$dir/out" 2> "$dir/err"; then
  echo "fsdump scan --open $n list --all: failed" >&2
  cat "$dir/err" >&2
  exit 1
fi
readme=$(awk -F '\t' '$1 == "r" && $5 == "/README.TXT" { print $3 "\t" $4 }' "$dir/out")
[ -n "$readme" ] || { echo "README.TXT is not listed:" >&2; cat "$dir/out" >&2; fail=1; }
copy=$(awk -F '\t' '$1 == "r" && $5 ~ /\/README\.OLD$/ { print $2 "\t" $3 "\t" $4 }' "$dir/out")
if [ "$copy" != "$(printf '?\t%s' "$readme")" ]; then
  echo "the renamed file of the found leaf: '$copy', not found with README.TXT's data:" >&2
  cat "$dir/out" >&2
  fail=1
fi
# The live rows, each once: the found leaf's copies stay in the folder of
# its own root record.
sed '/^# ISO 9660/,$d' "$fixtures/local/hfsplus.md5.txt" | grep -v '^#' | grep -v '  \$' |
  while read -r md5 size address state path; do
    [ -n "$md5" ] || continue
    printf 'r\t-\t%s\t%s\t/%s\n' "$size" "$md5" "$path"
  done > "$dir/want"
cut -f5 "$dir/want" | while IFS= read -r row; do
  [ "$(awk -F '\t' -v p="$row" '$1 == "r" && $2 == "-" && $5 == p' "$dir/out" | wc -l)" = 1 ] ||
    echo "$row: not listed once as a live file"
done > "$dir/bad"
if [ -s "$dir/bad" ]; then
  cat "$dir/bad" >&2
  fail=1
fi
exit $fail
