#!/bin/sh
# fsdump scan with the APFS scanner alone over the containers of the test
# images in a disk whose GPT is wiped: each is a result at its start sector,
# and the dfvfs container lists every file The Sleuth Kit lists with its
# size and MD5. A container mkapfs makes in the run (its volume empty, as
# The Sleuth Kit lists it) is found likewise, at the first MiB and at an odd
# sector.
# usage: apfs_placed_scan_fsdump_test.sh FSDUMP FIXTURES_DIR FSDUMP_LIB
set -u
fsdump=$1
fixtures=$2
. "$3"
cp "$fixtures/external/dfvfs/apfs.md5.txt" "$dir/md5"
xz -dc "$fixtures/external/dfvfs/apfs.raw.xz" > "$dir/volume" || exit 1
check apfs 4101 16
rm -f "$dir/md5"
xz -dc "$fixtures/local/apfs-empty.img.xz" > "$dir/volume" || exit 1
check apfs 9001 160
command -v mkapfs > /dev/null || { echo "mkapfs is needed (tools/deps.sh installs apfsprogs)" >&2; exit 1; }
rm -f "$dir/volume"
truncate -s 128M "$dir/volume" && mkapfs -L MADE "$dir/volume" > /dev/null || exit 1
check apfs 2048 144
check apfs 4101 144
exit $fail
