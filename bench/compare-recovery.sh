#!/usr/bin/env bash
# Recovery of one 1 GiB file and of 10,000 files of 4 KiB with MD5 and
# SHA-256 (bench/recovery_bench) against what a user would do instead with
# the standard tools on the same data in the same run: mcopy -s out of a
# FAT32 image holding the same files, then md5sum and sha256sum over them.
# Every image is read once first, so both sides read from the page cache.
# Prints MB/s and files/s of each and the ratios (ours / theirs).
#   bench/compare-recovery.sh [build folder]
set -euo pipefail

build=${1:-build}
bench="$build/bench/recovery_bench"
[[ -x $bench ]] || { echo "no $bench; build with -DZOVA_BENCH=ON" >&2; exit 1; }
for tool in mcopy mkfs.vfat md5sum sha256sum; do
  command -v "$tool" > /dev/null || { echo "no $tool: the comparison needs mtools and dosfstools" >&2; exit 1; }
done

work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
export ZOVA_RECOVERY_BENCH_DIR="$work"

source "$(dirname "$0")/compare-common.sh"

"$bench" --benchmark_format=csv > "$work/bench.csv" 2> /dev/null

# Seconds of the best of three extractions and digests of the image's files.
tools_best_seconds() {  # FAT image, folder inside it
  local image=$1 folder=$2 best="" t0 t1 s
  for _ in 1 2 3; do
    rm -rf "$work/tools-out"
    mkdir "$work/tools-out"
    t0=$(date +%s%N)
    mcopy -s -n -i "$image" "::/$folder" "$work/tools-out/"
    find "$work/tools-out" -type f -print0 | xargs -0 md5sum > /dev/null
    find "$work/tools-out" -type f -print0 | xargs -0 sha256sum > /dev/null
    t1=$(date +%s%N)
    s=$(awk -v ns=$((t1 - t0)) 'BEGIN { printf "%.4f", ns / 1e9 }')
    if [[ -z $best ]] || awk -v a="$s" -v b="$best" 'BEGIN { exit !(a < b) }'; then best=$s; fi
  done
  echo "$best"
}

compare() {  # kind, benchmark name, what it is
  local kind=$1 name=$2 files bytes image mbs fps s their_mbs their_fps
  files=$(find "$work/$kind-files" -type f | wc -l)
  bytes=$(find "$work/$kind-files" -type f -printf '%s\n' | awk '{ n += $1 } END { print n }')
  image="$work/$kind-fat32.img"
  truncate -s $((bytes + bytes / 8 + 256 * 1024 * 1024)) "$image"
  mkfs.vfat -F 32 "$image" > /dev/null
  mcopy -s -i "$image" "$work/$kind-files" ::/
  cat "$image" "$work/$kind.img" > /dev/null
  mbs=$(awk -F, -v n="\"$name\"" '$1 == n { printf "%.0f", $6 / 1e6 }' "$work/bench.csv")
  fps=$(awk -F, -v n="\"$name\"" '$1 == n { printf "%.2f", $7 }' "$work/bench.csv")
  s=$(tools_best_seconds "$image" "$kind-files")
  their_mbs=$(awk -v b="$bytes" -v s="$s" 'BEGIN { printf "%.0f", b / 1e6 / s }')
  their_fps=$(awk -v f="$files" -v s="$s" 'BEGIN { printf "%.2f", f / s }')
  echo "$3: $files files, $bytes bytes, MD5 and SHA-256"
  printf '  %-34s %8s MB/s %8s files/s\n' "recovery engine" "$mbs" "$fps"
  printf '  %-34s %8s MB/s %8s files/s\n' "mcopy -s + md5sum + sha256sum" "$their_mbs" "$their_fps"
  printf '  %-34s %8s      %8s\n' "ratio" "$(ratio "$mbs" "$their_mbs")" "$(ratio "$fps" "$their_fps")"
}

compare large BM_RecoverLargeFile/iterations:3 "one 1 GiB file"
compare small BM_RecoverSmallFiles/iterations:3 "10,000 files of 4 KiB"
