#!/usr/bin/env bash
# The program's own road, driven in a terminal as a user would
# (bench/program_road.py): Copy Sectors of a 2 GiB disk of random bytes to a
# file without and with its copy log, then of the same disk with 1,000
# scattered unreadable sectors; and the recovery of a folder of four files
# of 256 MiB from an ext4 volume. In the same run, interleaved, best of 3:
# dd bs=1M and ddrescue on the same disk (ddrescue's test mode fails the
# same sectors), tsk_recover on the same volume. Every image is read once
# first, so every side reads from the page cache. Prints MB/s (10^6
# bytes/s) or seconds and the ratios (ours against theirs).
#   bench/compare-program.sh [build folder]
set -euo pipefail
build=${1:-build}
zova="$build/zova"
[[ -x $zova ]] || { echo "no $zova" >&2; exit 1; }
for tool in tmux python3 ddrescue ddrescuelog tsk_recover mke2fs; do
  command -v "$tool" > /dev/null || { echo "no $tool (packages tmux, gddrescue, sleuthkit, e2fsprogs)" >&2; exit 1; }
done
here="$(cd "$(dirname "${BASH_SOURCE[0]}")" && pwd)"
road="$here/program_road.py"
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
source "$here/compare-common.sh"
zova=$(cd "$(dirname "$zova")" && pwd)/zova

size=$((2 << 30))
rounds=3
head -c $size /dev/urandom > "$work/source.img"
cat "$work/source.img" > /dev/null
mkdir "$work/c"

mbs() { awk -v b="$2" -v ns="$1" 'BEGIN { printf "%.0f", b / 1e6 / (ns / 1e9) }'; }
best() { (($2 > 0 && ($1 == 0 || $2 < $1))) && echo "$2" || echo "$1"; }
# One run of the program's road; prints ns (0 when the run failed) and keeps
# what its last window said in $work/said.
road_ns() {
  local line
  if ! line=$(python3 "$road" "$@" 2> "$work/road.err"); then
    sed 's/^/  (program run failed) /' "$work/road.err" >&2
    echo 0
    return
  fi
  echo "$line" > "$work/said"
  awk -v l="$line" 'BEGIN { split(l, f, " "); sub("seconds=", "", f[1]); printf "%.0f", f[1] * 1e9 }'
}

echo "Copy Sectors through the program: 2 GiB of random bytes from the page cache to a file, best of $rounds"
dd_ns=0 ddr_ns=0 ours_ns=0 logged_ns=0
for _ in $(seq $rounds); do
  rm -f "$work/out.img" "$work/map"
  dd_ns=$(best "$dd_ns" "$(timed dd if="$work/source.img" of="$work/out.img" bs=1M)")
  rm -f "$work/out.img"
  ddr_ns=$(best "$ddr_ns" "$(timed ddrescue -q "$work/source.img" "$work/out.img" "$work/map")")
  rm -f "$work/out.img"
  ours_ns=$(best "$ours_ns" "$(road_ns copy "$zova" "$work/source.img" "$work/c")")
  cmp -s "$work/source.img" "$work/c/hdd80_lba0_4194304.bin" || echo "  the copy differs from the source" >&2
  logged_ns=$(best "$logged_ns" "$(road_ns copy "$zova" "$work/source.img" "$work/c" --log)")
  grep -q '^C ' "$work/c/copy.log" || echo "  the copy log holds no copied range" >&2
done
printf '  %-26s %6s MB/s\n' "dd bs=1M" "$(mbs "$dd_ns" $size)"
printf '  %-26s %6s MB/s\n' "ddrescue" "$(mbs "$ddr_ns" $size)"
printf '  %-26s %6s MB/s   %s of dd, %s of ddrescue\n' "Copy Sectors" "$(mbs "$ours_ns" $size)" \
  "$(ratio "$dd_ns" "$ours_ns")" "$(ratio "$ddr_ns" "$ours_ns")"
printf '  %-26s %6s MB/s   %s of dd, %s of ddrescue\n' "Copy Sectors with log" "$(mbs "$logged_ns" $size)" \
  "$(ratio "$dd_ns" "$logged_ns")" "$(ratio "$ddr_ns" "$logged_ns")"
table_row "program: Copy Sectors" "$(mbs "$ours_ns" $size) MB/s" "ddrescue $(mbs "$ddr_ns" $size) MB/s" \
  "$(ratio "$ddr_ns" "$ours_ns")"
table_row "program: Copy Sectors with log" "$(mbs "$logged_ns" $size) MB/s" "ddrescue $(mbs "$ddr_ns" $size) MB/s" \
  "$(ratio "$ddr_ns" "$logged_ns")"

# The same 1,000 scattered sectors in every comparison.
scattered_faults $((size / 512)) "$work/faults.txt" "$work/testmap"
echo "the same with $(wc -l < "$work/faults.txt") scattered unreadable sectors, best of $rounds:"
ddr_ns=0 ours_ns=0 logged_ns=0
for _ in $(seq $rounds); do
  rm -f "$work/out.img" "$work/map"
  ddr_ns=$(best "$ddr_ns" "$(timed ddrescue -q -H "$work/testmap" "$work/source.img" "$work/out.img" "$work/map")")
  ours_ns=$(best "$ours_ns" "$(road_ns copy "$zova" "$work/source.img,faults=$work/faults.txt" "$work/c")")
  ours_said=$(cat "$work/said")
  logged_ns=$(best "$logged_ns" "$(road_ns copy "$zova" "$work/source.img,faults=$work/faults.txt" "$work/c" --log)")
done
bad=$(($(ddrescuelog -b 512 -l- "$work/map" | wc -l) * 512))
printf '  %-26s %8s s   bad_bytes=%s\n' "ddrescue" "$(seconds "$ddr_ns")" "$bad"
printf '  %-26s %8s s   %s of ddrescue; %s\n' "Copy Sectors" "$(seconds "$ours_ns")" "$(ratio "$ddr_ns" "$ours_ns")" \
  "${ours_said#* }"
printf '  %-26s %8s s   %s of ddrescue; %s\n' "Copy Sectors with log" "$(seconds "$logged_ns")" \
  "$(ratio "$ddr_ns" "$logged_ns")" "$(cut -d' ' -f2- "$work/said")"
table_row "program: Copy Sectors, 1,000 bad sectors" "$(seconds "$ours_ns") s" "ddrescue $(seconds "$ddr_ns") s" \
  "$(ratio "$ddr_ns" "$ours_ns")"
table_row "program: Copy Sectors with log, 1,000 bad sectors" "$(seconds "$logged_ns") s" \
  "ddrescue $(seconds "$ddr_ns") s" "$(ratio "$ddr_ns" "$logged_ns")"
rm -f "$work/source.img" "$work/out.img" "$work/c"/*.bin

# A folder of large files on ext4, made by mke2fs from a host folder.
mkdir -p "$work/tree/big"
for i in 1 2 3 4; do head -c $((256 << 20)) /dev/urandom > "$work/tree/big/f$i.bin"; done
bytes=$((4 * (256 << 20)))
mke2fs -q -t ext4 -L BIGVOL -d "$work/tree" -F "$work/ext4.img" 1400M > /dev/null
rm -rf "$work/tree"
cat "$work/ext4.img" > /dev/null
echo "the recovery of a folder of 4 files of 256 MiB from ext4 through the program, best of $rounds:"
tsk_ns=0 ours_ns=0
for _ in $(seq $rounds); do
  rm -rf "$work/tsk-out"
  mkdir "$work/tsk-out"
  tsk_ns=$(best "$tsk_ns" "$(timed tsk_recover -a "$work/ext4.img" "$work/tsk-out")")
  rm -rf "$work/tsk-out"
  ours_ns=$(best "$ours_ns" "$(road_ns recover "$zova" "$work/ext4.img" "$work/out" big)")
  cmp -s <(cat "$work/out/big"/f*.bin 2> /dev/null) <(debugfs -R "cat /big/f1.bin" "$work/ext4.img" 2> /dev/null;
    for i in 2 3 4; do debugfs -R "cat /big/f$i.bin" "$work/ext4.img" 2> /dev/null; done) ||
    echo "  the recovered files differ from the volume's" >&2
done
printf '  %-26s %6s MB/s\n' "tsk_recover -a" "$(mbs "$tsk_ns" $bytes)"
printf '  %-26s %6s MB/s   %s of tsk_recover; %s\n' "Recover (the folder)" "$(mbs "$ours_ns" $bytes)" \
  "$(ratio "$tsk_ns" "$ours_ns")" "$(cut -d' ' -f2- "$work/said")"
table_row "program: recovery of 4 files of 256 MiB (ext4)" "$(mbs "$ours_ns" $bytes) MB/s" \
  "tsk_recover $(mbs "$tsk_ns" $bytes) MB/s" "$(ratio "$tsk_ns" "$ours_ns")"
echo "  load average at the end: $(cut -d' ' -f1-3 /proc/loadavg)"
