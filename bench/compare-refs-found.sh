#!/usr/bin/env bash
# The ReFS assembly with found results over a 1 GiB device: a version 3
# volume of tools/refsgen (a folder of 100,000 rows, case bigdir; 64 MiB
# bands as real volumes have them, so that the scanner's votes are those of
# a real volume) at an odd sector of a zeroed 1 GiB disk. fsdump scans the disk with the ReFS scanner
# alone, then scans again and opens the volume's result assembled with the
# pages the scan found (--all), and lists it (every file read for its MD5);
# the difference of the two is the assembly and listing. The times are given
# next to dd of the same disk (best of three); the disk is read once first,
# so every pass reads from the page cache.
#   bench/compare-refs-found.sh [build folder]
set -euo pipefail

build=${1:-build}
fsdump="$build/fsdump"
[[ -x $fsdump ]] || { echo "no $fsdump; build the fsdump target" >&2; exit 1; }
command -v python3 > /dev/null || { echo "python3 is not installed (tools/deps.sh)" >&2; exit 1; }
here=$(cd "$(dirname "$0")/.." && pwd)
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
sector=4097
python3 "$here/tools/refsgen/refsgen.py" --version 3 --cluster 4096 --case bigdir --container-shift 14 \
  --out "$work/volume" --manifest "$work/manifest" > /dev/null
disk="$work/disk"
truncate -s 1G "$disk"
dd if="$work/volume" of="$disk" bs=512 seek=$sector conv=notrunc status=none
cat "$disk" > /dev/null

# best MS_VARIABLE COMMAND...: the best of three wall times in ms.
best() {
  local var=$1 b="" t0 t1 ms
  shift
  for _ in 1 2 3; do
    t0=$(date +%s%N)
    "$@" > /dev/null 2>&1
    t1=$(date +%s%N)
    ms=$(awk -v ns=$((t1 - t0)) 'BEGIN { printf "%.1f", ns / 1e6 }')
    if [[ -z $b ]] || awk -v a="$ms" -v c="$b" 'BEGIN { exit !(a < c) }'; then b=$ms; fi
  done
  printf -v "$var" '%s' "$b"
}

n=$("$fsdump" "$disk" scan --kinds refs 2> /dev/null | awk -F '\t' -v s=$sector '$2 == s { print NR; exit }')
[[ -n $n ]] || { echo "the scan found no ReFS volume at sector $sector" >&2; exit 1; }
rows=$("$fsdump" "$disk" scan --kinds refs --open "$n" list --all 2> /dev/null | wc -l)
best dd_ms dd if="$disk" of=/dev/null bs=1M
best scan_ms "$fsdump" "$disk" scan --kinds refs
best all_ms "$fsdump" "$disk" scan --kinds refs --open "$n" list --all
echo "1 GiB disk, ReFS version 3 volume (bigdir, $(($(stat -c %s "$work/volume") / 1048576)) MiB) at sector $sector, in the page cache"
printf '  %-44s %9s ms\n' "dd bs=1M (best of 3)" "$dd_ms"
printf '  %-44s %9s ms  %s of dd\n' "fsdump scan --kinds refs" "$scan_ms" \
  "$(awk -v a="$scan_ms" -v b="$dd_ms" 'BEGIN { printf "%.2f", a / b }')"
printf '  %-44s %9s ms  %s of dd\n' "scan, open with found results, list" "$all_ms" \
  "$(awk -v a="$all_ms" -v b="$dd_ms" 'BEGIN { printf "%.2f", a / b }')"
printf '  %-44s %9s ms  %s of dd  (%d rows)\n' "assembly with found results and listing" \
  "$(awk -v a="$all_ms" -v b="$scan_ms" 'BEGIN { printf "%.1f", a - b }')" \
  "$(awk -v a="$all_ms" -v b="$scan_ms" -v d="$dd_ms" 'BEGIN { printf "%.2f", (a - b) / d }')" "$rows"
