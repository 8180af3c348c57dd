#!/usr/bin/env bash
# The raw signature search against dd and PhotoRec: a 2 GiB image of random
# filler with a few hundred real JPEG, PNG, PDF and ZIP files planted at
# random sector-aligned offsets (tools/raw-carve-image.py, with a manifest),
# carved three times by PhotoRec and three times by ours (the raw module of
# the full scan, every found file written out on both sides). Medians in
# MB/s, the ratio to PhotoRec (goal: at least 3x), peak RSS, and per tool
# the planted files that came out exact, those found at their start with
# other bytes (wrong), and the files that match nothing planted (extra).
# Then the same image written 62 GiB into a 64 GiB sparse image: the same
# exact set, shifted, at a peak RSS within the 2 GiB run's + 16 MiB; and a
# 4 GiB image with an ID3 tag in every sector, whose scan must stop at the
# memory limit (96 MiB) and ask (message 2593).
#   bench/compare-carving.sh [build folder] [image size] [file count]
set -euo pipefail

build=${1:-build}
size=${2:-2147483648}
count=${3:-400}
bench="$build/bench/raw_carve_bench"
[[ -x $bench ]] || { echo "no $bench; build with -DZOVA_BENCH=ON" >&2; exit 1; }
command -v photorec > /dev/null || { echo "no photorec (apt-get install testdisk)" >&2; exit 1; }

work=$(mktemp -d /tmp/zova-carving-XXXXXX)
trap 'rm -rf "$work"' EXIT
source "$(dirname "$0")/compare-common.sh"

image="$work/carve.img"
python3 "$(dirname "$0")/../tools/raw-carve-image.py" --out "$image" --manifest "$work/manifest" \
  --size "$size" --count "$count" --seed 7 --max-file 4000000 --work "$work/made"
planted=$(wc -l < "$work/manifest")
cat "$image" > /dev/null
dd_mbs=$(dd_best_mbs "$image")

# Exact, wrong and extra of the files in a folder tree against the manifest.
score() {
  local dir=$1
  find "$dir" -type f ! -name '*.txt' ! -name '*.xml' -print0 | xargs -0 -r md5sum | awk '{ print $1 }' \
    | sort > "$work/found.md5"
  awk '{ print $3 }' "$work/manifest" | sort > "$work/planted.md5"
  local exact extra
  exact=$(comm -12 "$work/planted.md5" "$work/found.md5" | wc -l)
  extra=$(comm -13 "$work/planted.md5" "$work/found.md5" | wc -l)
  # Wrong: a file found at a planted start whose bytes differ.
  local wrong=0 start sectors md5
  while read -r start _ md5 _; do
    sectors=$((start / 512))
    for f in "$dir"/*/f"$(printf '%07d' "$sectors")".* "$dir"/f"$sectors".*; do
      [[ -f $f ]] || continue
      [[ $(md5sum < "$f" | cut -d' ' -f1) == "$md5" ]] || wrong=$((wrong + 1))
    done
  done < "$work/manifest"
  echo "$exact $wrong $extra"
}

median() { sort -n | awk '{ v[NR] = $1 } END { print v[int((NR + 1) / 2)] }'; }

: > "$work/photorec.times"
for i in 1 2 3; do
  rm -rf "$work/pr"
  mkdir -p "$work/pr"
  t0=$(date +%s%N)
  # PhotoRec writes its photorec.log into the folder it runs in.
  (cd "$work" && /usr/bin/time -f '%M' -o "$work/pr.rss" photorec /log /d "$work/pr/recup_dir" /cmd "$image" \
    partition_none,options,paranoid,keep_corrupted_file_no,search > /dev/null 2>&1) || true
  t1=$(date +%s%N)
  echo "$(seconds $((t1 - t0)))" >> "$work/photorec.times"
done
pr_rss=$(awk '{ printf "%.1f", $1 / 1024 }' "$work/pr.rss")
read -r pr_exact pr_wrong pr_extra < <(score "$work/pr")

: > "$work/ours.times"
for i in 1 2 3; do
  rm -rf "$work/ours"
  t0=$(date +%s%N)
  ZOVA_CARVE_IMAGE="$image" ZOVA_CARVE_OUT="$work/ours" "$bench" --benchmark_filter=BM_RawCarve \
    --benchmark_format=csv > "$work/ours.csv" 2> "$work/err" || { cat "$work/err" >&2; exit 1; }
  t1=$(date +%s%N)
  echo "$(seconds $((t1 - t0)))" >> "$work/ours.times"
done
ours_rss=$(awk -F, 'NR == 1 { for (i = 1; i <= NF; ++i) if ($i == "\"peak_rss_MiB\"") c = i } NR == 2 { print $c }' \
  "$work/ours.csv")
read -r our_exact our_wrong our_extra < <(score "$work/ours")

bytes=$(stat -c %s "$image")
pr_s=$(median < "$work/photorec.times")
our_s=$(median < "$work/ours.times")
pr_mbs=$(awk -v b="$bytes" -v s="$pr_s" 'BEGIN { printf "%.0f", b / 1e6 / s }')
our_mbs=$(awk -v b="$bytes" -v s="$our_s" 'BEGIN { printf "%.0f", b / 1e6 / s }')
echo "image: $bytes bytes, $planted planted files, in the page cache; medians of three runs"
printf '  %-10s %7s MB/s\n' "dd bs=1M" "$dd_mbs"
printf '  %-10s %7s MB/s  %6s s  RSS %7s MiB  exact %4s  wrong %4s  extra %4s\n' \
  photorec "$pr_mbs" "$pr_s" "$pr_rss" "$pr_exact" "$pr_wrong" "$pr_extra"
printf '  %-10s %7s MB/s  %6s s  RSS %7s MiB  exact %4s  wrong %4s  extra %4s\n' \
  ours "$our_mbs" "$our_s" "$ours_rss" "$our_exact" "$our_wrong" "$our_extra"
table_row "raw carving, $our_exact of $planted exact" "$our_mbs MB/s" "photorec $pr_mbs MB/s" \
  "$(ratio "$our_mbs" "$pr_mbs")"
echo "  ours / photorec: $(ratio "$our_mbs" "$pr_mbs") (goal 3.00); ours / dd: $(ratio "$our_mbs" "$dd_mbs")"

# 64 GiB sparse image with the carving image at 62 GiB.
sparse="$work/sparse.img"
offset=$((62 << 30))
truncate -s 64G "$sparse"
dd if="$image" of="$sparse" bs=4M seek=$((offset / 4194304)) conv=notrunc,sparse status=none
rm -rf "$work/ours"
ZOVA_CARVE_IMAGE="$sparse" ZOVA_CARVE_OUT="$work/ours" "$bench" --benchmark_filter=BM_RawCarve \
  --benchmark_format=csv > "$work/sparse.csv" 2> "$work/err" || { cat "$work/err" >&2; exit 1; }
rm -f "$sparse"
sparse_rss=$(awk -F, 'NR == 1 { for (i = 1; i <= NF; ++i) if ($i == "\"peak_rss_MiB\"") c = i } NR == 2 { print $c }' \
  "$work/sparse.csv")
# The files are named by their sector on the sparse image: shift the manifest.
cp "$work/manifest" "$work/manifest.flat"
awk -v o="$offset" '{ $1 = sprintf("%.0f", $1 + o); print }' "$work/manifest.flat" > "$work/manifest"
read -r sp_exact sp_wrong sp_extra < <(score "$work/ours")
cp "$work/manifest.flat" "$work/manifest"
limit=$(awk -v a="$ours_rss" 'BEGIN { printf "%.1f", a + 16 }')
verdict=$(awk -v a="$sparse_rss" -v b="$limit" 'BEGIN { print (a <= b ? "met" : "MISSED") }')
echo "64 GiB sparse, the image at 62 GiB: exact $sp_exact  wrong $sp_wrong  extra $sp_extra" \
  " RSS $sparse_rss MiB (limit $limit: $verdict)"

# 4 GiB with an ID3 tag in every sector.
python3 - "$work/flood.img" << 'PY'
import sys
sector = b"ID3\x03\x00\x00\x00\x00\x00\x10TIT2" + bytes(498)
chunk = sector * 8192
with open(sys.argv[1], "wb") as f:
    for _ in range(1024):
        f.write(chunk)
PY
ZOVA_CARVE_FLOOD="$work/flood.img" "$bench" --benchmark_filter=BM_RawMemoryStop --benchmark_format=csv \
  > "$work/flood.csv" 2> "$work/err" || { cat "$work/err" >&2; exit 1; }
echo "4 GiB, an ID3 tag in every sector (target: stopped 1 at the 96 MiB limit):"
awk -F, 'NR == 1 { for (i = 1; i <= NF; ++i) name[i] = $i } NR == 2 {
  for (i = 11; i <= NF; ++i) if ($i != "") printf "  %s %s\n", name[i], $i }' "$work/flood.csv"
