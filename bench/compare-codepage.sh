#!/usr/bin/env bash
# Mixed UTF-8 to code page 850 and back: ZOVA's conversions against iconv on
# the same 64 MiB file in the same run. Prints MB/s of both and the ratio.
#   bench/compare-codepage.sh [build folder]
set -euo pipefail

build=${1:-build}
bench="$build/bench/codepage_bench"
[[ -x $bench ]] || { echo "no $bench; build with -DZOVA_BENCH=ON" >&2; exit 1; }
command -v iconv >/dev/null || { echo "iconv is not installed" >&2; exit 1; }

work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
data="$work/mixed.txt"

# Pseudo-random words: Western European text, box drawing, and some the code
# page cannot show (Greek, Japanese), about 64 MiB of whole lines.
LC_ALL=C awk -v bytes=$((64 << 20)) 'BEGIN {
  n = split("the data recovery disk sector café naïve Ärger Straße señor garçon ─┼─ ╔═╗ Ωmega 日本 12345 C:\\DOS\\ZOVA.EXE résumé £100 øl", w, " ")
  srand(1); size = 0; line = ""
  while (size < bytes) {
    word = w[int(rand() * n) + 1]
    line = line word
    if (rand() < 0.08) { print line; size += length(line) + 1; line = "" } else { line = line " " }
  }
}' > "$data"
size=$(stat -c %s "$data")

now() { date +%s%N; }
t0=$(now)
iconv -f UTF-8 -t CP850//TRANSLIT "$data" > "$work/cp850.txt"
iconv -f CP850 -t UTF-8 "$work/cp850.txt" > /dev/null
t1=$(now)
iconv_mbs=$(awk -v b="$size" -v ns=$((t1 - t0)) 'BEGIN { printf "%.1f", b / 1e6 / (ns / 1e9) }')

zova_bps=$(ZOVA_CODEPAGE_DATA="$data" "$bench" --benchmark_format=json 2>/dev/null |
  awk -F: '/"bytes_per_second"/ { gsub(/[ ,]/, "", $2); print $2; exit }')
zova_mbs=$(awk -v b="$zova_bps" 'BEGIN { printf "%.1f", b / 1e6 }')

echo "data: $size bytes of mixed UTF-8, to CP850 and back"
echo "iconv:  $iconv_mbs MB/s"
echo "zova:   $zova_mbs MB/s"
awk -v z="$zova_mbs" -v i="$iconv_mbs" 'BEGIN { printf "ratio:  %.2fx\n", z / i }'
