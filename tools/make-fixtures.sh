#!/bin/bash
# make-fixtures.sh - build the locally-made disk / file-system test images and
# write reference listings for every image in the fixtures folder.
#
# Usage (as root, Debian 12):
#   ./make-fixtures.sh [OUT_DIR] [WORK_DIR]
#     OUT_DIR  defaults to the project's testdata folder
#     WORK_DIR defaults to /tmp/fixtures-work (scratch, may be deleted after)
#   ./make-fixtures.sh --refs-only [OUT_DIR] [WORK_DIR]
#     only (re)write the reference listings of the images already in OUT_DIR
#     (local/*.xz and external/*/*.xz); keeps the existing *.source-md5.txt
#
# Needs: dosfstools mtools exfatprogs exfat-fuse ntfs-3g e2fsprogs btrfs-progs
#        fdisk gdisk xorriso apfsprogs sleuthkit libfsntfs-utils libfsext-utils
#        libfshfs-utils libfsapfs-utils testdisk openssl xz-utils attr
#   apt-get install -y dosfstools mtools exfatprogs exfat-fuse ntfs-3g \
#     e2fsprogs btrfs-progs fdisk gdisk xorriso apfsprogs sleuthkit \
#     libfsntfs-utils libfsext-utils libfshfs-utils libfsapfs-utils testdisk \
#     openssl xz-utils attr
# Kernel features used: loop devices, ext2/3/4 and btrfs drivers (mount -o loop),
# FUSE (/dev/fuse) for exfat-fuse and ntfs-3g. FAT is populated with mtools
# (no vfat driver needed), HFS+ is made by xorriso (no hfsplus driver needed).
#
# The images are not byte-for-byte reproducible (mkfs tools write current
# times and random UUIDs into some structures); the reference listings in the
# fixtures folder describe the committed images.

set -euo pipefail
export LC_ALL=C.UTF-8 TZ=UTC MTOOLS_SKIP_CHECK=1

SCRIPT_DIR=$(cd "$(dirname "$0")" && pwd)
REFS_ONLY=0
if [ "${1:-}" = "--refs-only" ]; then REFS_ONLY=1; shift; fi
OUT=$(realpath -m "${1:-$SCRIPT_DIR/../testdata}")
WORK=$(realpath -m "${2:-/tmp/fixtures-work}")
mkdir -p "$OUT" "$WORK"

# mount point used while populating (ext* record it in the superblock as "last mounted on")
MNT=/mnt/fixtures
LOOPS=()
MOUNTED=()

cleanup() {
  set +e
  for ((i=${#MOUNTED[@]}-1; i>=0; i--)); do umount "${MOUNTED[i]}" 2>/dev/null; done
  for l in "${LOOPS[@]}"; do losetup -d "$l" 2>/dev/null; done
  rmdir "$MNT" 2>/dev/null
}
trap cleanup EXIT

log() { echo "== $*" >&2; }

# fixed time stamp for all source files
STAMP='2024-03-15 12:34:56 UTC'

# deterministic pseudo-random bytes: prng SEED SIZE
prng() {
  local key
  key=$(printf '%s' "$1" | md5sum | cut -c1-32)
  head -c "$2" /dev/zero | openssl enc -aes-128-ctr -nosalt -K "$key" -iv 00000000000000000000000000000000 2>/dev/null
}

# text of about SIZE bytes
textfile() {
  awk -v tag="$1" -v n="$2" 'BEGIN { s = ""; i = 1
    while (length(s) < n) { s = s sprintf("Line %05d of %s: the quick brown fox jumps over the lazy dog.\n", i, tag); i++ }
    printf "%s", substr(s, 1, n) }'
}

# mk_tree DIR BIGSIZE : the common small tree
mk_tree() {
  local d=$1 big=${2:-307200}
  rm -rf "$d"; mkdir -p "$d/docs/nested/deeper" "$d/photos"
  printf 'Test volume made by make-fixtures.sh.\r\nShort 8.3 name, ASCII text.\r\n' > "$d/README.TXT"
  textfile "long-name" 1500 > "$d/A long file name with spaces.txt"
  printf 'Non-ASCII name: Ünïcödé файл 日本 (UTF-8 content: Grüße, Привет, こんにちは)\n' > "$d/Ünïcödé файл 日本.txt"
  : > "$d/empty.txt"
  textfile "report" 6000 > "$d/docs/report-2024.md"
  prng deep 20000 > "$d/docs/nested/deeper/deep-file.bin"
  prng big "$big" > "$d/photos/random-big.bin"
  find "$d" -exec touch -h -d "$STAMP" {} +
}

# ---- manifest of what was written (expected content), per image
# man_start NAME ; man_section TEXT ; man_add IMAGE_PATH STATE LOCAL_FILE ; man_tree TREE
man_start() { MANIFEST="$WORK/$1.manifest"; echo "# md5  bytes  state  path" > "$MANIFEST"; }
man_section() { printf '# %s\n# md5  bytes  state  path\n' "$1" >> "$MANIFEST"; }
man_add() {
  printf '%s  %s  %s  %s\n' "$(md5sum < "$3" | cut -d' ' -f1)" "$(stat -L -c %s "$3")" "$2" "$1" >> "$MANIFEST"
}
man_tree() {
  local p
  (cd "$1" && find . -type f -printf '%P\n' | LC_ALL=C sort) | while read -r p; do man_add "$p" allocated "$1/$p"; done
}

loop_attach() { # loop_attach IMG [OFFSET_BYTES SIZE_BYTES] -> prints device
  local dev
  if [ $# -ge 3 ]; then dev=$(losetup -f --show -o "$2" --sizelimit "$3" "$1")
  else dev=$(losetup -f --show "$1"); fi
  LOOPS+=("$dev"); echo "$dev"
}
loop_detach() { losetup -d "$1"; local n=(); for l in "${LOOPS[@]}"; do [ "$l" = "$1" ] || n+=("$l"); done; LOOPS=("${n[@]}"); }
do_umount() { sync; umount "$1"; local n=(); for m in "${MOUNTED[@]}"; do [ "$m" = "$1" ] || n+=("$m"); done; MOUNTED=("${n[@]}"); }

# ---------------------------------------------------------------- FAT (mtools)
# populate_fat IMG[@@OFFSET] TREE CLUSTER_BYTES
# Copies TREE, then makes a fragmented file and deleted entries:
#  /frag/before.bin, /frag/gap.tmp, /frag/after.bin are written, gap.tmp is
#  deleted (its entry stays, marked 0xE5), then /fragmented.bin is written into
#  the hole and past after.bin (mtools takes the first free clusters);
#  /deleted/* are written and deleted last, so their clusters stay intact.
populate_fat() {
  local img=$1 tree=$2 cl=$3 t="$WORK/fatextra"
  rm -rf "$t"; mkdir -p "$t/deleted/old folder"
  prng before $((cl*2)) > "$t/before.bin"
  prng gap $((cl*3)) > "$t/gap.tmp"
  prng after $((cl*2)) > "$t/after.bin"
  prng fragmented $((cl*8+100)) > "$t/fragmented.bin"
  textfile "deleted" 700 > "$t/deleted/deleted-file.txt"
  textfile "deleted-long" 1300 > "$t/deleted/Deleted long name document.txt"
  textfile "inner" 400 > "$t/deleted/old folder/inner.txt"
  find "$t" -exec touch -h -d "$STAMP" {} +
  man_tree "$tree"
  man_add frag/before.bin allocated "$t/before.bin"
  man_add frag/gap.tmp "deleted(clusters-reused-by-fragmented.bin)" "$t/gap.tmp"
  man_add frag/after.bin allocated "$t/after.bin"
  man_add fragmented.bin "allocated(fragmented)" "$t/fragmented.bin"
  man_add deleted/deleted-file.txt deleted "$t/deleted/deleted-file.txt"
  man_add "deleted/Deleted long name document.txt" deleted "$t/deleted/Deleted long name document.txt"
  man_add "deleted/old folder/inner.txt" "deleted(in-deleted-folder)" "$t/deleted/old folder/inner.txt"
  if [ "${4:-}" = fat32 ]; then
    printf '%s  %s  %s  %s\n' - - "deleted(zero-filled,size-depends-on-volume)" frag/filler.zero >> "$MANIFEST"
  fi
  (cd "$tree" && mcopy -s -m -Q -i "$img" ./* ::/)
  mmd -i "$img" ::/frag
  mcopy -m -i "$img" "$t/before.bin" "$t/gap.tmp" "$t/after.bin" ::/frag/
  if [ "${4:-}" = fat32 ]; then
    # mtools starts FAT32 allocations at the FSInfo next-free hint, so a hole
    # behind the hint is not reused: fill the volume up to 6 free clusters,
    # then fragmented.bin takes those 6 and wraps around into the hole.
    local free
    free=$(minfo -i "$img" :: | sed -n 's/^free clusters=//p')
    head -c $(( (free - 6) * cl )) /dev/zero > "$t/filler.zero"
    mcopy -i "$img" "$t/filler.zero" ::/frag/
    rm -f "$t/filler.zero"
    mdel -i "$img" ::/frag/gap.tmp
    mcopy -m -i "$img" "$t/fragmented.bin" ::/
    mdel -i "$img" ::/frag/filler.zero
  else
    mdel -i "$img" ::/frag/gap.tmp
    mcopy -m -i "$img" "$t/fragmented.bin" ::/
  fi
  mcopy -s -m -i "$img" "$t/deleted" ::/
  mdel -i "$img" ::/deleted/deleted-file.txt "::/deleted/Deleted long name document.txt"
  mdeltree -i "$img" "::/deleted/old folder"
}

make_fat() {
  log FAT
  mk_tree "$WORK/tree-small" 102400
  mk_tree "$WORK/tree" 307200
  local f
  f="$WORK/fat12.img"; rm -f "$f"
  mkfs.fat -C -F 12 -f 2 -r 224 -s 1 -S 512 -M 0xF0 -g 2/18 -h 0 -i 12ABCDEF -n FLOPPY144 "$f" 1440 >/dev/null
  man_start fat12
  populate_fat "$f" "$WORK/tree-small" 512
  f="$WORK/fat16.img"; rm -f "$f"
  mkfs.fat -C -F 16 -s 2 -S 512 -h 0 -i 16ABCDEF -n FAT16VOL "$f" 8192 >/dev/null
  man_start fat16
  populate_fat "$f" "$WORK/tree" 1024
  f="$WORK/fat32.img"; rm -f "$f"
  mkfs.fat -C -F 32 -s 1 -S 512 -h 0 -i 32ABCDEF -n FAT32VOL "$f" $((36*1024)) >/dev/null
  man_start fat32
  populate_fat "$f" "$WORK/tree" 512 fat32
}

# write TREE into a mounted file system at DIR, then add
#  /fragmented.bin (written in two halves, with /frag/spacer.bin written in
#  between, so the second half lands after the spacer) and
#  /deleted/* (written now, removed by finish_deletions after everything
#  else has been written, so their clusters are not reused).
populate_mounted() {
  local dir=$1 tree=$2 cl=$3 t="$WORK/mntextra"
  rm -rf "$t"; mkdir -p "$t"
  prng fragmented $((cl*8+100)) > "$t/fragmented.bin"
  prng spacer $((cl*2)) > "$t/spacer.bin"
  textfile "deleted" 700 > "$t/deleted-file.txt"
  textfile "deleted-long" 1300 > "$t/Deleted long name document.txt"
  textfile "inner" 400 > "$t/inner.txt"
  man_tree "$tree"
  man_add fragmented.bin "allocated(fragmented)" "$t/fragmented.bin"
  man_add frag/spacer.bin allocated "$t/spacer.bin"
  man_add deleted/deleted-file.txt "${DELSTATE:-deleted}" "$t/deleted-file.txt"
  man_add "deleted/Deleted long name document.txt" "${DELSTATE:-deleted}" "$t/Deleted long name document.txt"
  man_add "deleted/old folder/inner.txt" "${DELSTATE:-deleted}(in-deleted-folder)" "$t/inner.txt"
  cp -r --preserve=timestamps "$tree"/. "$dir"/
  sync
  mkdir -p "$dir/frag"
  head -c $((cl*4)) "$t/fragmented.bin" > "$dir/fragmented.bin"; sync
  cp "$t/spacer.bin" "$dir/frag/spacer.bin"; sync
  tail -c +$((cl*4+1)) "$t/fragmented.bin" >> "$dir/fragmented.bin"; sync
  mkdir -p "$dir/deleted/old folder"
  cp "$t/deleted-file.txt" "$t/Deleted long name document.txt" "$dir/deleted/"
  cp "$t/inner.txt" "$dir/deleted/old folder/"
  sync
}
finish_deletions() {
  local dir=$1
  rm -f "$dir/deleted/deleted-file.txt" "$dir/deleted/Deleted long name document.txt"
  rm -rf "$dir/deleted/old folder"
  sync
}

# ---------------------------------------------------------------- exFAT (FUSE)
make_exfat() {
  log exFAT
  local f="$WORK/exfat.img" dev
  rm -f "$f"; truncate -s 8M "$f"
  mkfs.exfat -c 4K -L EXFATVOL "$f" >/dev/null
  dev=$(loop_attach "$f")
  mkdir -p "$MNT"; mount.exfat-fuse "$dev" "$MNT" >/dev/null; MOUNTED+=("$MNT")
  man_start exfat
  populate_mounted "$MNT" "$WORK/tree" 4096
  finish_deletions "$MNT"
  do_umount "$MNT"; loop_detach "$dev"
}

# ---------------------------------------------------------------- NTFS (ntfs-3g)
# ntfs_extras DIR : NTFS-only content on a mounted ntfs-3g volume
ntfs_extras() {
  local d=$1
  # alternate data streams (ntfs-3g streams_interface=xattr: user.NAME -> stream NAME)
  textfile "host" 300 > "$d/with-streams.txt"
  setfattr -n user.Zone.Identifier -v $'[ZoneTransfer]\r\nZoneId=3\r\n' "$d/with-streams.txt"
  setfattr -n user.bigstream -v "$(textfile bigstream 3000)" "$d/with-streams.txt"
  # directory marked compressed (FILE_ATTRIBUTE_COMPRESSED 0x800): new files in it are LZNT1 compressed
  mkdir "$d/compressed"
  setfattr -h -v 0x00000800 -n system.ntfs_attrib_be "$d/compressed"
  textfile "compressible" 150000 > "$d/compressed/compressible.txt"
  prng incompressible 20000 > "$d/compressed/incompressible.bin"
  # sparse file: 16 KiB of data at offset 1 MiB, nothing before it
  prng sparse 16384 | dd of="$d/sparse.bin" bs=4096 seek=256 conv=notrunc status=none
  # hard link
  ln "$d/README.TXT" "$d/hardlink-to-readme.txt"
  sync
  local x="$WORK/.ads"
  man_add with-streams.txt allocated "$d/with-streams.txt"
  getfattr --absolute-names --only-values -n user.Zone.Identifier "$d/with-streams.txt" > "$x"; man_add "with-streams.txt:Zone.Identifier" "allocated(ADS)" "$x"
  getfattr --absolute-names --only-values -n user.bigstream "$d/with-streams.txt" > "$x"; man_add "with-streams.txt:bigstream" "allocated(ADS)" "$x"
  man_add compressed/compressible.txt "allocated(compressed)" "$d/compressed/compressible.txt"
  man_add compressed/incompressible.bin "allocated(compressed)" "$d/compressed/incompressible.bin"
  man_add sparse.bin "allocated(sparse)" "$d/sparse.bin"
  man_add hardlink-to-readme.txt "allocated(hard-link-to-README.TXT)" "$d/hardlink-to-readme.txt"
}

make_ntfs() {
  log NTFS
  local f="$WORK/ntfs.img" dev
  rm -f "$f"; truncate -s 8M "$f"
  mkntfs -F -Q -q -s 512 -c 4096 -p 0 -H 255 -S 63 -L NTFSVOL "$f" 2>/dev/null
  dev=$(loop_attach "$f")
  mkdir -p "$MNT"; ntfs-3g -o compression,streams_interface=xattr "$dev" "$MNT"; MOUNTED+=("$MNT")
  man_start ntfs
  populate_mounted "$MNT" "$WORK/tree" 4096
  ntfs_extras "$MNT"
  finish_deletions "$MNT"
  do_umount "$MNT"; loop_detach "$dev"
}

# ---------------------------------------------------------------- ext2/3/4 (kernel driver)
# unix_extras DIR : symlinks, hard link, xattr, sparse file with many extents
unix_extras() {
  local d=$1 i
  ln -s README.TXT "$d/link-to-readme"
  ln -s "docs/nested/deeper/../../nested/deeper/deep-file.bin-this-target-is-longer-than-sixty-bytes" "$d/long-symlink-dangling"
  ln -s docs/nested "$d/link-to-dir"
  ln "$d/README.TXT" "$d/hardlink-to-readme.txt"
  setfattr -n user.comment -v "an extended attribute" "$d/README.TXT"
  # 12 separate 4 KiB data runs, 64 KiB apart (holes between): 12 extents
  for i in $(seq 0 11); do
    prng "sparse$i" 4096 | dd of="$d/sparse-many-extents.bin" bs=4096 seek=$((i*16)) conv=notrunc status=none
    sync
  done
  sync
  man_add hardlink-to-readme.txt "allocated(hard-link-to-README.TXT)" "$d/hardlink-to-readme.txt"
  man_add sparse-many-extents.bin "allocated(sparse,12-extents)" "$d/sparse-many-extents.bin"
  printf '%s  %s  %s  %s\n' - "$(readlink "$d/link-to-readme" | tr -d '\n' | wc -c)" "symlink->README.TXT" link-to-readme \
    - "$(readlink "$d/long-symlink-dangling" | tr -d '\n' | wc -c)" "symlink->$(readlink "$d/long-symlink-dangling")" long-symlink-dangling \
    - "$(readlink "$d/link-to-dir" | tr -d '\n' | wc -c)" "symlink->docs/nested" link-to-dir >> "$MANIFEST"
}

make_ext() { # make_ext NAME SIZE MKFS_COMMAND...
  local name=$1 size=$2; shift 2
  local f="$WORK/$name.img" bs
  rm -f "$f"; truncate -s "$size" "$f"
  "$@" "$f" >/dev/null
  mkdir -p "$MNT"; mount -o loop "$f" "$MNT"; MOUNTED+=("$MNT")
  bs=$(dumpe2fs -h "$f" 2>/dev/null | sed -n 's/^Block size: *//p')
  man_start "$name"
  DELSTATE="deleted(kernel-rm:entry-wiped)" populate_mounted "$MNT" "$WORK/tree" "$bs"
  unix_extras "$MNT"
  finish_deletions "$MNT"
  # Linux >= 5.14 wipes the directory entry of a deleted file, so the kernel
  # deletions in /deleted leave no names behind. Files in /deleted-debugfs are
  # removed with debugfs (e2fsprogs) instead, which only unlinks the entry
  # (rec_len merge / inode 0) and frees inode and blocks.
  mkdir -p "$MNT/deleted-debugfs"
  textfile "removed" 2500 > "$MNT/deleted-debugfs/removed-file.txt"
  textfile "removed-long" 900 > "$MNT/deleted-debugfs/Removed long name.txt"
  textfile "kept" 200 > "$MNT/deleted-debugfs/kept.txt"
  man_add deleted-debugfs/removed-file.txt "deleted(debugfs-rm)" "$MNT/deleted-debugfs/removed-file.txt"
  man_add "deleted-debugfs/Removed long name.txt" "deleted(debugfs-rm)" "$MNT/deleted-debugfs/Removed long name.txt"
  man_add deleted-debugfs/kept.txt allocated "$MNT/deleted-debugfs/kept.txt"
  do_umount "$MNT"
  debugfs -w -R 'rm /deleted-debugfs/removed-file.txt' "$f" >/dev/null 2>&1
  debugfs -w -R 'rm "/deleted-debugfs/Removed long name.txt"' "$f" >/dev/null 2>&1
  e2fsck -fn "$f" >/dev/null 2>&1
}

make_exts() {
  log ext2/3/4
  make_ext ext2 4M  mkfs.ext2 -q -F -b 1024 -L EXT2VOL -E root_owner=0:0 -U 2e2e2e2e-0000-4000-8000-000000000002
  make_ext ext3 8M  mkfs.ext3 -q -F -b 1024 -L EXT3VOL -E root_owner=0:0 -U 2e2e2e2e-0000-4000-8000-000000000003
  make_ext ext4 16M mkfs.ext4 -q -F -b 4096 -L EXT4VOL -E root_owner=0:0 -U 2e2e2e2e-0000-4000-8000-000000000004
}

# ---------------------------------------------------------------- Btrfs (kernel driver)
make_btrfs() {
  log Btrfs
  local f="$WORK/btrfs.img"
  rm -f "$f"; truncate -s 120M "$f"
  mkfs.btrfs -q -f -L BTRFSVOL -U b7f5b7f5-0000-4000-8000-000000000001 "$f" >/dev/null 2>&1
  mkdir -p "$MNT"; mount -o loop "$f" "$MNT"; MOUNTED+=("$MNT")
  man_start btrfs
  DELSTATE="deleted(btrfs-rm)" populate_mounted "$MNT" "$WORK/tree" 4096
  unix_extras "$MNT"
  # directory with zstd compression property: new files in it are compressed
  mkdir "$MNT/compressed"
  btrfs property set "$MNT/compressed" compression zstd
  textfile "compressible" 150000 > "$MNT/compressed/compressible.txt"
  # subvolume with files, and a read-only snapshot of it
  btrfs subvolume create "$MNT/subvol1" >/dev/null
  textfile "in-subvolume" 5000 > "$MNT/subvol1/file-in-subvol.txt"
  mkdir "$MNT/subvol1/dir"
  prng subvol 12000 > "$MNT/subvol1/dir/data.bin"
  sync
  btrfs subvolume snapshot -r "$MNT/subvol1" "$MNT/snap-of-subvol1" >/dev/null
  # change the subvolume after the snapshot
  textfile "after-snapshot" 800 > "$MNT/subvol1/added-after-snapshot.txt"
  man_add compressed/compressible.txt "allocated(zstd)" "$MNT/compressed/compressible.txt"
  man_add subvol1/file-in-subvol.txt "allocated(subvolume-256)" "$MNT/subvol1/file-in-subvol.txt"
  man_add subvol1/dir/data.bin "deleted(after-snapshot)" "$MNT/subvol1/dir/data.bin"
  man_add subvol1/added-after-snapshot.txt "allocated(subvolume-256)" "$MNT/subvol1/added-after-snapshot.txt"
  man_add snap-of-subvol1/file-in-subvol.txt "allocated(snapshot-257)" "$MNT/snap-of-subvol1/file-in-subvol.txt"
  man_add snap-of-subvol1/dir/data.bin "allocated(snapshot-257)" "$MNT/snap-of-subvol1/dir/data.bin"
  rm "$MNT/subvol1/dir/data.bin"
  finish_deletions "$MNT"
  sync
  do_umount "$MNT"
  btrfs check --readonly "$f" >/dev/null 2>&1
}

# ---------------------------------------------------------------- HFS+ (xorriso hybrid ISO)
make_hfsplus() {
  log HFS+
  local t="$WORK/tree-hfs"
  make_hfs_tree
  man_start hfsplus; man_tree "$t"
  printf '%s  %s  %s  %s\n' - 10 "symlink->README.TXT" link-to-readme >> "$MANIFEST"
  # ISO 9660 + Joliet + Rock Ridge + HFS+, Apple partition map with 512-byte blocks
  rm -f "$WORK/hfsplus-hybrid-apm512.iso" "$WORK/hfsplus-hybrid-apm2048.iso"
  xorriso -as mkisofs -r -J -hfsplus -apm-block-size 512 -V HFSPLUSISO \
    -o "$WORK/hfsplus-hybrid-apm512.iso" "$t" >/dev/null 2>&1
  # the same with 2048-byte APM blocks (the xorriso default for -hfsplus)
  xorriso -as mkisofs -r -J -hfsplus -apm-block-size 2048 -V HFSPLUSISO \
    -o "$WORK/hfsplus-hybrid-apm2048.iso" "$t" >/dev/null 2>&1
  # plain HFS+ volume: the Apple_HFS partition cut out of the 512-byte-APM ISO
  local start len
  read -r start len < <(xorriso -indev "$WORK/hfsplus-hybrid-apm512.iso" -report_system_area plain 2>/dev/null |
    awk '/APM partition type/ && $NF=="Apple_HFS" {n=$(NF-1)} /APM start and size/ && $(NF-2)==n {print $(NF-1), $NF}')
  dd if="$WORK/hfsplus-hybrid-apm512.iso" of="$WORK/hfsplus.img" bs=512 skip="$start" count="$len" status=none
}

# ---------------------------------------------------------------- APFS (apfsprogs, empty)
make_apfs() {
  log APFS
  local f="$WORK/apfs-empty.img"
  rm -f "$f"; truncate -s 128M "$f"
  mkapfs -L APFSVOL -U a9f5a9f5-0000-4000-8000-000000000001 -u a9f5a9f5-0000-4000-8000-000000000002 "$f" >/dev/null
  apfsck "$f" >/dev/null
}

# ---------------------------------------------------------------- partitioned disks
# part_fat16 OUT SECTORS HIDDEN LABEL ; part_ntfs OUT SECTORS START LABEL ;
# part_ext4 OUT SECTORS LABEL ; part_exfat OUT SECTORS LABEL
# Each builds a file system image of exactly SECTORS*512 bytes, populated with
# the small tree plus the fragmented / deleted entries, ready to dd into a disk.
part_fat16() {
  man_section "partition at sector $3: FAT16 $4"
  rm -f "$1"
  mkfs.fat -C -F 16 -s 2 -S 512 -g 255/63 -h "$3" -n "$4" "$1" $(( $2 / 2 )) >/dev/null
  populate_fat "$1" "$WORK/tree-small" 1024
}
part_ntfs() {
  local dev
  man_section "partition at sector $3: NTFS $4"
  rm -f "$1"; truncate -s $(( $2 * 512 )) "$1"
  mkntfs -F -Q -q -s 512 -c 4096 -p "$3" -H 255 -S 63 -L "$4" "$1" 2>/dev/null
  dev=$(loop_attach "$1")
  mkdir -p "$MNT"; ntfs-3g -o compression,streams_interface=xattr "$dev" "$MNT"; MOUNTED+=("$MNT")
  populate_mounted "$MNT" "$WORK/tree-small" 4096
  ntfs_extras "$MNT"
  finish_deletions "$MNT"
  do_umount "$MNT"; loop_detach "$dev"
}
part_ext4() { # part_ext4 OUT SECTORS LABEL START
  man_section "partition at sector $4: ext4 $3"
  rm -f "$1"; truncate -s $(( $2 * 512 )) "$1"
  mkfs.ext4 -q -F -b 1024 -L "$3" -E root_owner=0:0 "$1" >/dev/null
  mkdir -p "$MNT"; mount -o loop "$1" "$MNT"; MOUNTED+=("$MNT")
  DELSTATE="deleted(kernel-rm:entry-wiped)" populate_mounted "$MNT" "$WORK/tree-small" 1024
  unix_extras "$MNT"
  finish_deletions "$MNT"
  do_umount "$MNT"
}
part_exfat() { # part_exfat OUT SECTORS LABEL START
  local dev
  man_section "partition at sector $4: exFAT $3"
  rm -f "$1"; truncate -s $(( $2 * 512 )) "$1"
  mkfs.exfat -c 4K -L "$3" "$1" >/dev/null
  dev=$(loop_attach "$1")
  mkdir -p "$MNT"; mount.exfat-fuse "$dev" "$MNT" >/dev/null; MOUNTED+=("$MNT")
  populate_mounted "$MNT" "$WORK/tree-small" 4096
  finish_deletions "$MNT"
  do_umount "$MNT"; loop_detach "$dev"
}
put_part() { dd if="$2" of="$1" bs=512 seek="$3" conv=notrunc,sparse status=none; }

make_disks() {
  log "MBR disk"
  local d="$WORK/mbr-disk.img" p="$WORK/part.img"
  man_start mbr-disk
  rm -f "$d"; truncate -s 48M "$d"
  # 2 primary + extended (rest of disk) holding 2 logical partitions
  sfdisk -q "$d" <<'SFDISK'
label: dos
label-id: 0x4d425231
unit: sectors
start=2048, size=16384, type=6, bootable
start=18432, size=16384, type=83
start=34816, type=5
start=36864, size=16384, type=7
start=55296, size=16384, type=7
SFDISK
  part_fat16 "$p" 16384 2048 MBR-FAT16;  put_part "$d" "$p" 2048
  part_ext4  "$p" 16384 MBR-EXT4 18432;  put_part "$d" "$p" 18432
  part_ntfs  "$p" 16384 36864 MBR-NTFS;  put_part "$d" "$p" 36864
  part_exfat "$p" 16384 MBR-EXFAT 55296; put_part "$d" "$p" 55296

  log "GPT disk"
  d="$WORK/gpt-disk.img"
  man_start gpt-disk
  rm -f "$d"; truncate -s 32M "$d"
  sgdisk -o -U 6a5e0000-0000-4000-8000-000000000000 \
    -n 1:2048:+8M  -t 1:ef00 -c 1:"EFI system partition" -u 1:6a5e0000-0000-4000-8000-000000000001 \
    -n 2:18432:+8M -t 2:8300 -c 2:"Linux data"           -u 2:6a5e0000-0000-4000-8000-000000000002 \
    -n 3:34816:+8M -t 3:0700 -c 3:"Basic data"           -u 3:6a5e0000-0000-4000-8000-000000000003 "$d" >/dev/null
  part_fat16 "$p" 16384 2048 GPT-ESP;   put_part "$d" "$p" 2048
  part_ext4  "$p" 16384 GPT-EXT4 18432; put_part "$d" "$p" 18432
  part_ntfs  "$p" 16384 34816 GPT-NTFS; put_part "$d" "$p" 34816
  rm -f "$p"

  log "damaged copies"
  # GPT with its primary header (LBA 1) zeroed; entries and backup untouched
  cp --sparse=always "$WORK/gpt-disk.img" "$WORK/gpt-disk-primary-header-zeroed.img"
  dd if=/dev/zero of="$WORK/gpt-disk-primary-header-zeroed.img" bs=512 seek=1 count=1 conv=notrunc status=none
  # MBR with its four partition entries (bytes 446-509 of sector 0) zeroed; 0x55AA and EBRs kept
  cp --sparse=always "$WORK/mbr-disk.img" "$WORK/mbr-disk-table-wiped.img"
  dd if=/dev/zero of="$WORK/mbr-disk-table-wiped.img" bs=1 seek=446 count=64 conv=notrunc status=none
}

# ---------------------------------------------------------------- reference listings
# TSK listings of one file system: tsk_fs BASE IMG HEADER TSK_ARGS...
# appends to BASE.fsstat.txt, BASE.fls.txt (fls -r -p: allocated and deleted,
# deleted marked '*'), BASE.fls-deleted.txt (fls -r -p -d) and BASE.md5.txt
# (md5 of the content icat returns for every regular-file entry, deleted ones
# included; columns: md5, bytes, TSK address, allocated|deleted, path).
tsk_fs() {
  local base=$1 img=$2 hdr=$3; shift 3
  local name; name=$(basename "$img")
  local h="# $hdr: $* $name"
  { echo "$h"; echo "# fsstat $* $name"; fsstat "$@" "$img"; echo; } >> "$base.fsstat.txt"
  { echo "$h"; echo "# fls -r -p $* $name"; fls -r -p "$@" "$img"; echo; } >> "$base.fls.txt"
  { echo "$h"; echo "# fls -r -p -d $* $name"; fls -r -p -d "$@" "$img"; echo; } >> "$base.fls-deleted.txt"
  {
    echo "$h"; echo "# md5  bytes  address  state  path   (content via: icat $* $name ADDRESS)"
    fls -r -p "$@" "$img" | while IFS=$'\t' read -r left path; do
      local type addr state sum bytes
      type=${left%% *}
      case "$type" in r/r|-/r) ;; *) continue ;; esac
      addr=${left##* }; addr=${addr%:}; addr=${addr%(realloc)}
      state=allocated; case "$left" in *' * '*) state=deleted ;; esac
      icat "$@" "$img" "$addr" > "$WORK/.icat" 2>/dev/null || true
      sum=$(md5sum < "$WORK/.icat" | cut -d' ' -f1); bytes=$(stat -c %s "$WORK/.icat")
      printf '%s  %s  %s  %s  %s\n' "$sum" "$bytes" "$addr" "$state" "$path"
    done
    echo
  } >> "$base.md5.txt"
}

new_refs() { local f; for f in "$1".*.txt; do case "$f" in *.source-md5.txt) ;; *) rm -f "$f" ;; esac; done; }
# copy the manifest of an image made in this run: put_manifest NAME BASE
put_manifest() {
  [ -f "$WORK/$1.manifest" ] || return 0
  { echo "# what make-fixtures.sh wrote into $1 (md5 and size of the source data; state as intended)"
    cat "$WORK/$1.manifest"; } > "$2.source-md5.txt"
}

# image file systems: refs_fs IMG BASE [TSK_ARGS...]
refs_fs() {
  local img=$1 base=$2; shift 2
  new_refs "$base"
  tsk_fs "$base" "$img" "file system" "$@"
}

# partitioned disks: refs_disk IMG BASE ; one section per partition that TSK finds
refs_disk() {
  local img=$1 base=$2 name; name=$(basename "$img")
  new_refs "$base"
  { echo "# mmls $name"; mmls "$img"; } > "$base.mmls.txt" 2>&1 || true
  ( cd "$(dirname "$img")"
    echo "# sfdisk --dump $name"; sfdisk --dump "$name" 2>&1 || true
    if sfdisk --dump "$name" 2>/dev/null | grep -q '^label: gpt'; then
      echo; echo "# sgdisk -p $name"; sgdisk -p "$name" 2>&1 || true
    fi ) > "$base.partitions.txt"
  mmls "$img" 2>/dev/null | awk '$2 ~ /^[0-9]+(:[0-9]+)?$/ {print $3+0, $6, $7, $8, $9}' |
  while read -r start desc; do
    if fsstat -o "$start" "$img" >/dev/null 2>&1; then
      tsk_fs "$base" "$img" "partition at sector $start ($desc)" -o "$start"
    fi
  done
}

# damaged disks: refs_damaged IMG BASE
refs_damaged() {
  local img=$1 base=$2 name d; name=$(basename "$img")
  new_refs "$base"
  { echo "# mmls $name"; mmls "$img" 2>&1 || echo "(mmls exit status $?)"; } > "$base.mmls.txt"
  ( cd "$(dirname "$img")"
    echo "# sfdisk --dump $name"; sfdisk --dump "$name" 2>&1 || true
    echo; echo "# sgdisk -v $name"; sgdisk -v "$name" 2>&1 || true
    echo; echo "# gdisk -l $name"; gdisk -l "$name" </dev/null 2>&1 || true ) > "$base.partitions.txt"
  d=$(mktemp -d); cp --sparse=always "$img" "$d/$name"
  (cd "$d" && timeout 300 testdisk /log /cmd "$name" "$3",analyze,search </dev/null >/dev/null 2>&1 || true)
  { echo "# testdisk /log /cmd $name $3,analyze,search   (testdisk.log)"; sed '/^Command line\|^OS: \|^Compiler: \|^ext2fs lib/d' "$d/testdisk.log"; } > "$base.testdisk.txt"
  rm -rf "$d"
}

# libyal cross-check: refs_libyal BASE TOOL ARGS...
refs_libyal() {
  local base=$1; shift
  { echo "# $* (paths shortened)"; "$@" 2>&1 | sed "s|$WORK/||g; s|$OUT/||g" || true; } > "$base.libyal.txt"
}

# libyal hierarchy (-H) and, where the tool has -d, a bodyfile with MD5s
refs_libyal2() { # refs_libyal2 BASE TOOL HAS_D IMG [OFFSET_BYTES]
  local base=$1 tool=$2 hasd=$3 img=$4 off=${5:-} name; name=$(basename "$img")
  local o=(); [ -n "$off" ] && o=(-o "$off")
  { echo "# $tool ${o[*]} -H $name"; $tool "${o[@]}" -H "$img" 2>&1 || echo "($tool exit status $?)"
    if [ "$hasd" = 1 ]; then
      echo; echo "# $tool ${o[*]} -d -B bodyfile $name ; cat bodyfile   (MD5|name|inode|mode|uid|gid|size|atime|mtime|ctime|crtime)"
      rm -f "$WORK/.body"; $tool "${o[@]}" -d -B "$WORK/.body" "$img" >/dev/null 2>&1 || echo "($tool exit status $?)"
      [ -f "$WORK/.body" ] && cat "$WORK/.body"
    fi
  } | sed "s|$WORK/||g" >> "$base.libyal.txt"
}

refs_apfs() { # refs_apfs IMG BASE
  local img=$1 base=$2 b name; name=$(basename "$img")
  new_refs "$base"
  { echo "# pstat $name"; pstat "$img"; } > "$base.pstat.txt"
  for b in $(pstat "$img" | sed -n 's/.*APSB Block Number: *//p'); do
    tsk_fs "$base" "$img" "APFS volume, superblock at block $b" -P apfs -B "$b"
  done
  refs_libyal2 "$base" fsapfsinfo 1 "$img"
}

refs_btrfs() { # refs_btrfs IMG BASE
  local img=$1 base=$2 name r; name=$(basename "$img")
  new_refs "$base"
  ( cd "$(dirname "$img")"
    echo "# btrfs inspect-internal dump-super -f $name"; btrfs inspect-internal dump-super -f "$name" ) > "$base.fsstat.txt"
  ( cd "$(dirname "$img")"
    echo "# btrfs inspect-internal dump-tree $name"; btrfs inspect-internal dump-tree "$name" ) > "$base.dump-tree.txt"
  r=$(mktemp -d)
  btrfs restore -s -m -S "$img" "$r" >/dev/null 2>&1 || true
  { echo "# btrfs restore -l $name   (tree roots)"; btrfs restore -l "$img"
    echo; echo "# btrfs restore -vv -D -s $name OUT   (what restore would write, paths relative to OUT)"
    btrfs restore -vv -D -s "$img" /OUT 2>&1 | sed 's|/OUT/||' | grep -v '^This is a dry-run'
    echo; echo "# find on the tree restored by: btrfs restore -s -m -S $name OUT   (type size path [-> target])"
    (cd "$r" && find . -mindepth 1 -printf '%y %s %P\t%l\n' | sed 's/\t$//; s/\t/ -> /' | LC_ALL=C sort -k3)
  } > "$base.fls.txt"
  { echo "# md5  bytes  address  state  path   (files restored by: btrfs restore -s -m -S $name OUT; address not known: -)"
    (cd "$r" && find . -type f -printf '%P\n' | LC_ALL=C sort | while read -r p; do
      printf '%s  %s  -  allocated  %s\n' "$(md5sum < "$p" | cut -d' ' -f1)" "$(stat -c %s "$p")" "$p"; done)
  } > "$base.md5.txt"
  rm -rf "$r"
}

refs_local() {
  local L="$OUT/local" n
  mkdir -p "$L"
  for n in fat12 fat16 fat32 exfat ntfs ext2 ext3 ext4; do
    log "refs $n"
    refs_fs "$WORK/$n.img" "$L/$n"
  done
  for n in fat12 fat16 fat32 exfat ntfs ext2 ext3 ext4 btrfs hfsplus mbr-disk gpt-disk; do put_manifest "$n" "$L/$n"; done
  put_manifest hfsplus "$L/hfsplus-hybrid-apm512"; put_manifest hfsplus "$L/hfsplus-hybrid-apm2048"
  refs_libyal2 "$L/ntfs" fsntfsinfo 0 "$WORK/ntfs.img"
  for n in ext2 ext3 ext4; do refs_libyal2 "$L/$n" fsextinfo 1 "$WORK/$n.img"; done
  log "refs hfs+"
  refs_fs "$WORK/hfsplus.img" "$L/hfsplus"
  refs_libyal2 "$L/hfsplus" fshfsinfo 1 "$WORK/hfsplus.img"
  for n in hfsplus-hybrid-apm512 hfsplus-hybrid-apm2048; do
    new_refs "$L/$n"
    { echo "# mmls $n.iso"; mmls "$WORK/$n.iso" 2>&1 || echo "(mmls exit status $?; TSK 4.11 does not read APMs with 2048-byte blocks, see $n.partitions.txt)"; } > "$L/$n.mmls.txt"
    { echo "# xorriso -indev $n.iso -report_system_area plain"
      xorriso -indev "$WORK/$n.iso" -report_system_area plain 2>/dev/null; } > "$L/$n.partitions.txt"
    # HFS+ starts 69632 bytes (sector 136) into both ISOs; ISO 9660 at 0
    tsk_fs "$L/$n" "$WORK/$n.iso" "HFS+ partition (Apple_HFS) at sector 136" -o 136 -f hfs
    tsk_fs "$L/$n" "$WORK/$n.iso" "ISO 9660 file system at sector 0" -f iso9660
  done
  log "refs apfs"
  refs_apfs "$WORK/apfs-empty.img" "$L/apfs-empty"
  log "refs btrfs"
  refs_btrfs "$WORK/btrfs.img" "$L/btrfs"
  log "refs disks"
  refs_disk "$WORK/mbr-disk.img" "$L/mbr-disk"
  refs_disk "$WORK/gpt-disk.img" "$L/gpt-disk"
  refs_damaged "$WORK/gpt-disk-primary-header-zeroed.img" "$L/gpt-disk-primary-header-zeroed" partition_gpt
  refs_damaged "$WORK/mbr-disk-table-wiped.img" "$L/mbr-disk-table-wiped" partition_i386
}

compress_local() {
  local L="$OUT/local" f
  mkdir -p "$L"
  for f in fat12 fat16 fat32 exfat ntfs ext2 ext3 ext4 btrfs hfsplus apfs-empty \
           mbr-disk gpt-disk gpt-disk-primary-header-zeroed mbr-disk-table-wiped; do
    xz -9 -T1 -c "$WORK/$f.img" > "$L/$f.img.xz"
  done
  for f in hfsplus-hybrid-apm512 hfsplus-hybrid-apm2048; do
    xz -9 -T1 -c "$WORK/$f.iso" > "$L/$f.iso.xz"
  done
}

# compare what was written (source-md5) with what TSK's icat returns (md5):
# check_one BASE -> one line per expected file: OK / DIFFERENT / NOT-LISTED
check_one() {
  local base=$1
  [ -f "$base.source-md5.txt" ] && [ -f "$base.md5.txt" ] || return 0
  echo "## $(basename "$base")"
  awk 'function rest(line, n,   i) { for (i = 1; i <= n; i++) sub(/^[^ ]+  /, "", line); return line }
    FNR == NR { if ($0 ~ /^#/ || NF < 4) next; p = rest($0, 3); if (!(p in want)) { order[++n] = p }; want[p] = want[p] " " $1; st[p] = $3; next }
    $0 ~ /^#/ || NF < 5 { next }
    { p = rest($0, 4); got[p] = got[p] " " $1 }
    END { for (i = 1; i <= n; i++) { p = order[i]; split(want[p], w, " ")
        r = "NOT-LISTED"; if (w[1] == "-") r = "(no content check)"
        else if (p in got) { r = "DIFFERENT"; if (index(got[p] " ", " " w[1] " ")) r = "OK" }
        printf "%-18s %-45s %s\n", r, st[p], p } }' "$base.source-md5.txt" "$base.md5.txt"
  echo
}

versions() {
  { echo "# tool versions used to make the images and listings"
    echo "kernel: $(uname -r)"
    dpkg-query -W -f='${Package} ${Version}\n' dosfstools mtools exfatprogs exfat-fuse ntfs-3g e2fsprogs \
      btrfs-progs fdisk gdisk xorriso apfsprogs sleuthkit libfsntfs-utils libfsext-utils libfshfs-utils \
      libfsapfs-utils testdisk openssl xz-utils attr 2>/dev/null
  } > "$OUT/local/VERSIONS.txt"
}

build_local() {
  mk_tree "$WORK/tree" 307200
  mk_tree "$WORK/tree-small" 102400
  make_fat
  make_exfat
  make_ntfs
  make_exts
  make_btrfs
  make_hfsplus
  make_apfs
  make_disks
}

# reference listings for the images taken from public repositories
# (they are stored xz-compressed under OUT/external/SOURCE/)
refs_external() {
  local E="$OUT/external" x img base
  [ -d "$E" ] || return 0
  mkdir -p "$WORK/ext"
  find "$E" -name '*.xz' | LC_ALL=C sort | while read -r x; do
    img="$WORK/ext/$(basename "${x%.xz}")"
    base="${x%.xz}"; base="${base%.*}"
    log "refs external $(basename "$img")"
    xz -dc "$x" > "$img"
    case "$(basename "$img")" in
      apfs.raw) refs_apfs "$img" "$base" ;;
      hfsplus.raw|image.gen1.dmg)
        refs_fs "$img" "$base"; refs_libyal2 "$base" fshfsinfo 1 "$img" ;;
      ntfs-*.raw) # MBR disk, NTFS partition at sector 128
        refs_disk "$img" "$base"; refs_libyal2 "$base" fsntfsinfo 0 "$img" $((128*512)) ;;
      7-ntfs-undel.dd)
        refs_fs "$img" "$base"; refs_libyal2 "$base" fsntfsinfo 0 "$img" ;;
      6-fat-undel.dd) refs_fs "$img" "$base" ;;
      ext-part-test-2.dd) refs_disk "$img" "$base" ;;
      *) echo "no reference rule for $img" >&2 ;;
    esac
    rm -f "$img"
  done
}

make_hfs_tree() {
  local t="$WORK/tree-hfs"
  rm -rf "$t"; cp -a "$WORK/tree-small" "$t"
  ln -s README.TXT "$t/link-to-readme"
  find "$t" -exec touch -h -d "$STAMP" {} +
}

# SHA-256 of every image after decompression (what a test reads)
sums() {
  (cd "$OUT" && find . -name '*.xz' -printf '%P\n' | LC_ALL=C sort | while read -r x; do
    printf '%s  %s\n' "$(xz -dc "$x" | sha256sum | cut -d' ' -f1)" "${x%.xz}"; done) > "$OUT/SHA256SUMS"
}

main() {
  if [ "$REFS_ONLY" = 1 ]; then
    mk_tree "$WORK/tree" 307200; mk_tree "$WORK/tree-small" 102400; make_hfs_tree
    local f
    for f in "$OUT"/local/*.xz; do xz -dc "$f" > "$WORK/$(basename "${f%.xz}")"; done
  else
    build_local
    compress_local
  fi
  refs_local
  { echo "# Does TSK (icat) return the content that was written? (source-md5 vs md5 listings)"
    echo "# OK: a listed entry with that path has exactly that content. NOT-LISTED: no entry with that path."
    echo "# Expected NOT-LISTED: deleted files whose entries the driver wiped (Linux ext*, btrfs), deleted FAT"
    echo "# 8.3 entries (TSK shows the erased first character as '_', e.g. frag/_ap.tmp), names that HFS+ stores"
    echo "# decomposed (NFD), and deleted btrfs files (btrfs restore only sees the live trees)."
    echo "# Disk images are checked against all partitions together."
    echo; for f in "$OUT"/local/*.source-md5.txt; do check_one "${f%.source-md5.txt}"; done; } > "$OUT/local/CHECK.txt"
  versions
  refs_external
  sums
  log done
}

# run main unless sourced
if [ "${BASH_SOURCE[0]}" = "$0" ]; then main; fi
