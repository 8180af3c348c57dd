#!/usr/bin/env bash
# Runs every benchmark binary of a build, then times the standard tools on the
# same 256 MiB of data and prints our digest and CRC rates next to theirs.
# Then runs every bench/compare-*.sh.
#
#   bench/run.sh [BUILD_DIR]     (default: build/ beside this folder)
#
# The build folder is used as it is; only when it does not exist is it
# configured and built (Release).
set -euo pipefail

here="$(cd "$(dirname "${BASH_SOURCE[0]}")" && pwd)"
root="$(dirname "$here")"
build="${1:-${ZOVA_BUILD_DIR:-$root/build}}"
size=$((256 * 1024 * 1024))

if [[ ! -d "$build" ]]; then
  echo "== no build at $build: configuring and building it"
  cmake -S "$root" -B "$build" -G Ninja -DCMAKE_BUILD_TYPE=Release
  cmake --build "$build"
fi

tmp="$(mktemp -d)"
trap 'rm -rf "$tmp"' EXIT

shopt -s nullglob
benches=("$build"/bench/*_bench)
if ((${#benches[@]} == 0)); then
  echo "== no benchmark binaries in $build/bench"
fi
for bin in "${benches[@]}"; do
  [[ -x "$bin" ]] || continue
  name="$(basename "$bin")"
  echo "== $name"
  # JSON, not CSV: the CSV writer refuses benchmarks whose counters differ
  # from the first one's (console_bench's bytes/frame).
  "$bin" --benchmark_out="$tmp/$name.json" --benchmark_out_format=json ||
    echo "== $name failed with status $?"
done

# Bytes per second of one digest benchmark, as MB/s.
ours() {
  local json="$tmp/digest_bench.json" name="$1"
  [[ -f "$json" ]] || return 0
  python3 - "$json" "$name" <<'PY'
import json, sys
for b in json.load(open(sys.argv[1]))["benchmarks"]:
    if b["name"] == sys.argv[2] and "bytes_per_second" in b:
        print("%.0f" % (b["bytes_per_second"] / 1e6))
        break
PY
}

# MB/s of a command reading the test file (best of three runs).
timed() {
  local best=0 start end mbs
  for _ in 1 2 3; do
    start=$(date +%s%N)
    "$@" "$tmp/data" >/dev/null
    end=$(date +%s%N)
    mbs=$(awk -v b="$size" -v ns="$((end - start))" 'BEGIN { printf "%.0f", b / (ns / 1e9) / 1e6 }')
    ((mbs > best)) && best=$mbs
  done
  echo "$best"
}

# openssl's rate on 16 KiB blocks, as MB/s ("k" there is 1000 bytes).
openssl_rate() {
  command -v openssl >/dev/null || return 0
  openssl speed -evp "$1" -bytes 16384 -seconds 3 2>/dev/null | tail -n 1 |
    awk '{ v = $NF; sub(/k$/, "", v); printf "%.0f", v / 1000 }'
}

ratio() {
  [[ -n "$1" && -n "$2" && "$2" != 0 ]] || { echo "-"; return; }
  awk -v a="$1" -v b="$2" 'BEGIN { printf "%.2f", a / b }'
}

row() {  # what, ours, theirs, their tool
  printf '%-8s %10s %10s %8s   %s\n' "$1" "${2:--}" "${3:--}" "$(ratio "$2" "$3")" "$4"
}

echo "== digests and CRCs against the standard tools (MB/s = 10^6 bytes/s, ratio = ours / theirs)"
head -c "$size" /dev/urandom >"$tmp/data"
cat "$tmp/data" >/dev/null

if cksum -a crc /dev/null >/dev/null 2>&1; then
  cksum_cmd=(cksum -a crc) cksum_name="cksum -a crc"
else
  cksum_cmd=(cksum) cksum_name="cksum"
fi

md5=$(ours BM_Md5)
sha1=$(ours BM_Sha1/best)
sha256=$(ours BM_Sha256/best)
crc32=$(ours BM_Crc32/best)

printf '%-8s %10s %10s %8s   %s\n' "digest" "ours" "theirs" "ratio" "tool"
row md5 "$md5" "$(timed md5sum)" md5sum
row md5 "$md5" "$(openssl_rate md5)" "openssl speed -evp md5"
row sha1 "$sha1" "$(timed sha1sum)" sha1sum
row sha1 "$sha1" "$(openssl_rate sha1)" "openssl speed -evp sha1"
row sha256 "$sha256" "$(timed sha256sum)" sha256sum
row sha256 "$sha256" "$(openssl_rate sha256)" "openssl speed -evp sha256"
row crc32 "$crc32" "$(timed "${cksum_cmd[@]}")" "$cksum_name (the POSIX CRC: same polynomial, unreflected, length appended)"
row crc32c "$(ours BM_Crc32c/best)" "" "(no standard tool)"

# The compare scripts add their headline figures to one table, printed last.
export ZOVA_BENCH_TABLE="$tmp/table.tsv"
: >"$ZOVA_BENCH_TABLE"
for script in "$here"/compare-*.sh; do
  echo "== $(basename "$script")"
  bash "$script" "$build" || echo "== $(basename "$script") failed with status $?"
done

echo "== the figures (ratio: ours against the baseline, higher is better)"
echo "   load average at the end: $(cut -d' ' -f1-3 /proc/loadavg)"
{
  printf 'figure\tours\tbaseline\tratio\n'
  cat "$ZOVA_BENCH_TABLE"
} | awk -F'\t' '{ printf "%-52s %14s %24s %7s\n", $1, $2, $3, $4 }'
