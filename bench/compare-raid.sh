#!/usr/bin/env bash
# Composite devices against dd: a RAID 5 of four 512 MiB member files of
# random bytes (64 KiB stripe, left-symmetric) read whole in 1 MiB requests,
# intact and with one member missing, and the four files as a JBOD of split
# images, each as data MB/s and as a ratio to dd bs=1M over the member files
# in the same run (the files are read once first: every pass reads from the
# page cache).
#   bench/compare-raid.sh [build folder] [member MiB]
set -euo pipefail

build=${1:-build}
mib=${2:-512}
bench="$build/bench/raid_bench"
[[ -x $bench ]] || { echo "no $bench; build with -DZOVA_BENCH=ON" >&2; exit 1; }

work=$(mktemp -d /tmp/zova-raid-XXXXXX)
trap 'rm -rf "$work"' EXIT

source "$(dirname "$0")/compare-common.sh"

for m in 0 1 2 3; do head -c "${mib}M" /dev/urandom > "$work/m$m.img"; done
cat "$work"/m*.img > /dev/null
# dd over the four files, best of three.
size=$((4 * mib * 1024 * 1024))
best=0
for _ in 1 2 3; do
  t0=$(date +%s%N)
  for m in 0 1 2 3; do dd if="$work/m$m.img" of=/dev/null bs=1M status=none; done
  t1=$(date +%s%N)
  mbs=$(awk -v b="$size" -v ns=$((t1 - t0)) 'BEGIN { printf "%.0f", b / 1e6 / (ns / 1e9) }')
  ((mbs > best)) && best=$mbs
done
dd_mbs=$best
csv="$work/bench.csv"
ZOVA_RAID_MEMBERS="$work" "$bench" --benchmark_format=csv --benchmark_repetitions=3 \
  --benchmark_report_aggregates_only=true > "$csv" 2> "$work/errors" || { cat "$work/errors" >&2; exit 1; }
mbs() { awk -F, -v name="\"$1/real_time_mean\"" '$1 == name { printf "%.0f", $6 / 1e6 }' "$csv"; }
intact=$(mbs BM_Raid5Intact)
missing=$(mbs BM_Raid5OneMissing)
jbod=$(mbs BM_JbodSplit)
fread=$(mbs BM_MemberFilesFread)
echo "members: 4 x $mib MiB of random bytes, in the page cache"
printf '  %-40s %8s MB/s\n' "dd bs=1M over the member files" "$dd_mbs"
printf '  %-40s %8s MB/s   %s of dd\n' "fread of the member files" "$fread" "$(ratio "$fread" "$dd_mbs")"
printf '  %-40s %8s MB/s   %s of dd\n' "RAID 5 intact (data bytes)" "$intact" "$(ratio "$intact" "$dd_mbs")"
printf '  %-40s %8s MB/s   %s of dd\n' "RAID 5, member 2 missing (data bytes)" "$missing" "$(ratio "$missing" "$dd_mbs")"
printf '  %-40s %8s MB/s   %s of dd\n' "JBOD of the four files" "$jbod" "$(ratio "$jbod" "$dd_mbs")"
