#!/bin/sh
# fsdump scan over an HFS+ volume made by xorriso (six JPEGs and a text
# file) whose primary and alternate volume headers are both zeroed, put at
# an odd sector of an empty disk: with the raw search beside the HFS+
# scanner, the catalog's node run places the volume at its start through
# the JPEGs the raw search finds, and opening the result lists every file
# The Sleuth Kit listed before the damage, with its size and MD5.
# usage: hfs_headerless_scan_fsdump_test.sh FSDUMP
set -u
fsdump=$1
for tool in xorriso cjpeg fls icat python3; do
  command -v $tool > /dev/null || { echo "$tool is needed (tools/deps.sh installs it)" >&2; exit 1; }
done
dir=$(mktemp -d) || exit 1
trap 'rm -rf "$dir"' EXIT
at=12347
mkdir -p "$dir/tree/pics" || exit 1
for i in 1 2 3 4 5 6; do
  python3 -c "
import random, sys
random.seed($i)
w, h = 40 * $i, 30 * $i
sys.stdout.buffer.write(b'P6 %d %d 255\n' % (w, h) + bytes(random.randrange(256) for _ in range(w * h * 3)))" |
    cjpeg -quality 85 > "$dir/tree/pics/p$i.jpg" || exit 1
done
echo hello > "$dir/tree/readme.txt"
xorriso -as mkisofs -r -J -hfsplus -apm-block-size 512 -V HFSJPG -o "$dir/iso" "$dir/tree" > /dev/null 2>&1 ||
  { echo "xorriso failed" >&2; exit 1; }
# The HFS+ volume is the Apple_HFS entry of the ISO's partition map.
python3 - "$dir/iso" "$dir/volume" <<'PY' || exit 1
import struct, sys
iso = open(sys.argv[1], 'rb').read()
for i in range(1, 64):
    e = iso[i * 512:(i + 1) * 512]
    if e[:2] != b'PM':
        break
    if e[48:80].split(b'\0')[0] == b'Apple_HFS':
        start, count = struct.unpack('>II', e[8:16])
        open(sys.argv[2], 'wb').write(iso[start * 512:(start + count) * 512])
        sys.exit(0)
sys.exit('no Apple_HFS entry')
PY
sectors=$(( $(stat -c %s "$dir/volume") / 512 ))
fls -r -p -F "$dir/volume" | grep -v '\$' | while read -r type inode path; do
  inode=${inode%:}
  printf '%s\t%s\t/%s\n' "$(icat "$dir/volume" "$inode" | wc -c)" "$(icat "$dir/volume" "$inode" | md5sum | cut -d' ' -f1)" "$path"
done > "$dir/want"
[ "$(wc -l < "$dir/want")" = 7 ] || { echo "TSK lists $(wc -l < "$dir/want") files, not 7:" >&2; cat "$dir/want" >&2; exit 1; }
dd if=/dev/zero of="$dir/volume" bs=512 seek=2 count=1 conv=notrunc status=none &&
  dd if=/dev/zero of="$dir/volume" bs=512 seek=$((sectors - 2)) count=1 conv=notrunc status=none &&
  truncate -s 24M "$dir/disk" &&
  dd if="$dir/volume" of="$dir/disk" bs=512 seek=$at conv=notrunc status=none || exit 1
if ! "$fsdump" "$dir/disk" scan --kinds hfs,raw --folded > "$dir/found" 2> "$dir/err"; then
  echo "fsdump scan: failed" >&2
  cat "$dir/err" >&2
  exit 1
fi
n=$(awk -F '\t' -v s=$at '$1 == "hfs" && $2 == s { print NR; exit }' "$dir/found")
[ -n "$n" ] || { echo "no HFS+ result at sector $at:" >&2; cat "$dir/found" >&2; exit 1; }
fail=0
# Without either header the size is what the files reach: never beyond the
# volume.
found_sectors=$(awk -F '\t' -v n="$n" 'NR == n { print $3 }' "$dir/found")
[ "$found_sectors" -gt 0 ] && [ "$found_sectors" -le "$sectors" ] ||
  { echo "result at $at: $found_sectors sectors, not 1 to $sectors" >&2; fail=1; }
if ! "$fsdump" "$dir/disk" scan --kinds hfs,raw --folded --open "$n" list --all > "$dir/out" 2> "$dir/err"; then
  echo "fsdump scan --open $n list --all: failed" >&2
  cat "$dir/err" >&2
  exit 1
fi
# The found tree sits under the volume's name; each file once, with TSK's
# size and MD5.
while IFS="$(printf '\t')" read -r size md5 path; do
  rows=$(awk -F '\t' -v s="$size" -v m="$md5" -v p="$path" \
    '$1 == "r" && $3 == s && $4 == m && substr($5, length($5) - length(p) + 1) == p' "$dir/out" | wc -l)
  [ "$rows" = 1 ] || { echo "$path ($size, $md5): listed $rows times" >&2; fail=1; }
done < "$dir/want"
[ $fail = 0 ] || cat "$dir/out" >&2
exit $fail
