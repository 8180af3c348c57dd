# Sourced by the compare-*.sh scripts: what they measure against alike.

# a / b with two decimals; 0 when b is not positive.
ratio() { awk -v a="$1" -v b="$2" 'BEGIN { printf "%.2f", (b > 0 ? a / b : 0) }'; }

# MB/s (10^6 bytes/s) of the best of three `dd bs=1M` reads of the file.
dd_best_mbs() {
  local file=$1 size best=0 mbs t0 t1
  size=$(stat -c %s "$file")
  for _ in 1 2 3; do
    t0=$(date +%s%N)
    dd if="$file" of=/dev/null bs=1M status=none
    t1=$(date +%s%N)
    mbs=$(awk -v b="$size" -v ns=$((t1 - t0)) 'BEGIN { printf "%.0f", b / 1e6 / (ns / 1e9) }')
    ((mbs > best)) && best=$mbs
  done
  echo "$best"
}

# One row of the table bench/run.sh prints at its end (only when it asks for
# one: ZOVA_BENCH_TABLE names the file the rows are added to).
#   table_row what ours baseline ratio
table_row() {
  [[ -n ${ZOVA_BENCH_TABLE:-} ]] || return 0
  printf '%s\t%s\t%s\t%s\n' "$1" "$2" "$3" "$4" >> "$ZOVA_BENCH_TABLE"
}

# 1,000 distinct unreadable sectors of an image of `sectors` 512-byte
# sectors, as a fault map (`FAULTS`), and the same sectors as a ddrescue
# test-mode map (`TESTMAP`: every sector good but those). The draws are
# repeated until none is twice among them (awk's generator gives the same
# sector twice within 1,000 draws).
#   scattered_faults sectors FAULTS TESTMAP
scattered_faults() {
  awk -v n="$1" 'BEGIN { srand(34); while (count < 1000) { s = int(rand() * n); if (!(s in seen)) { seen[s] = 1; count++; print s, 1, "unc" } } }' \
    | sort -n > "$2"
  awk -v n="$1" 'function line(p, l, c) { printf "0x%08X  0x%08X  %s\n", p * 512, l * 512, c }
    BEGIN { print "# test map"; print "0x00000000     +"; at = 0 }
    { if ($1 > at) line(at, $1 - at, "+"); line($1, 1, "-"); at = $1 + 1 }
    END { if (at < n) line(at, n - at, "+") }' "$2" > "$3"
}

# Seconds with three decimals of a time in ns.
seconds() { awk -v ns="$1" 'BEGIN { printf "%.3f", ns / 1e9 }'; }

# The ns one run of the command takes, its output dropped.
#   timed command...
timed() {
  local t0 t1
  t0=$(date +%s%N)
  "$@" > /dev/null 2>&1
  t1=$(date +%s%N)
  echo $((t1 - t0))
}
