#!/bin/sh
# fsdump on ReFS volumes that tools/refsgen generates here: every case, in
# version 1 and in version 3 with 4 KiB and 64 KiB clusters, lists exactly
# the generator's manifest (paths, sizes, MD5s), plainly and assembled.
# usage: refs_fsdump_test.sh FSDUMP REFSGEN VERSION CLUSTER
set -u
fsdump=$1
refsgen=$2
version=$3
cluster=$4
dir=$(mktemp -d) || exit 1
trap 'rm -rf "$dir"' EXIT
fail=0
cases="basic deep bigdir extents oldpage checkpoints"
[ "$version" = 3 ] && cases="$cases links damaged-ct"
for case in $cases; do
  if ! python3 "$refsgen" --version "$version" --cluster "$cluster" --case "$case" \
      --out "$dir/image" --manifest "$dir/manifest" > "$dir/gen" 2>&1; then
    echo "refsgen $case: failed" >&2
    cat "$dir/gen" >&2
    fail=1
    continue
  fi
  grep -v '^#' "$dir/manifest" | sort > "$dir/want"
  for mode in "" --all; do
    if ! "$fsdump" "$dir/image" $mode list > "$dir/out" 2> "$dir/err"; then
      echo "fsdump $case $mode: failed" >&2
      cat "$dir/err" >&2
      fail=1
      continue
    fi
    # The volume's own folder is no item of the manifest.
    awk -F'\t' 'index($5,"/$MetaData")!=1 && $1=="d"{print $5"\t-\t-"} $1=="r"{print $5"\t"$3"\t"$4}' "$dir/out" |
      sort > "$dir/got"
    if ! cmp -s "$dir/want" "$dir/got"; then
      echo "fsdump v$version/$cluster $case $mode: listing differs from the manifest:" >&2
      diff "$dir/want" "$dir/got" | head -20 >&2
      fail=1
    fi
  done
done
exit $fail
