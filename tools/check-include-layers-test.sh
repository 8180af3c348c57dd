#!/usr/bin/env bash
# The include check passes a tree whose includes follow its links and fails
# on each planted include that does not, naming the file, the include and
# both libraries.
set -euo pipefail
check="$(cd "$(dirname "$0")" && pwd)/check-include-layers.cmake"
tree=$(mktemp -d)
trap 'rm -rf "$tree"' EXIT
mkdir -p "$tree/base" "$tree/volume" "$tree/recovery" "$tree/fs/ntfs/ui" "$tree/tools"
cat >"$tree/layers.cmake" <<'EOF'
set(ZOVA_LAYER_LIBRARIES zova_base zova_volume zova_recovery zova_fs_ntfs zova_fs_ntfs_ui)
set(ZOVA_LAYER_DIR_zova_base base)
set(ZOVA_LAYER_DIR_zova_volume volume)
set(ZOVA_LAYER_DIR_zova_recovery recovery)
set(ZOVA_LAYER_DIR_zova_fs_ntfs fs/ntfs)
set(ZOVA_LAYER_DIR_zova_fs_ntfs_ui fs/ntfs/ui)
set(ZOVA_LAYER_LINKS_zova_volume zova_base)
set(ZOVA_LAYER_LINKS_zova_recovery zova_volume)
set(ZOVA_LAYER_LINKS_zova_fs_ntfs zova_volume)
set(ZOVA_LAYER_LINKS_zova_fs_ntfs_ui zova_fs_ntfs)
set(ZOVA_LAYER_EXEMPT recovery/exempt.h)
EOF
run() { cmake -DZOVA_SOURCE_DIR="$tree" -DZOVA_LAYERS="$tree/layers.cmake" -P "$check" 2>&1; }
echo '#pragma once' >"$tree/base/base.h"
printf '%s\n' '#include "base/base.h"' '// #include "recovery/recovery.h" is not an include' >"$tree/volume/volume.h"
printf '%s\n' '#include <gtest/gtest.h>' '#include "gtest/gtest.h"' '#include "volume/volume.h"' \
  '#include "recovery/recovery.h"' >"$tree/recovery/recovery_test.cpp"
printf '%s\n' '#include "volume/volume.h"' '#include "base/base.h"  // the base; more' >"$tree/recovery/recovery.h"
printf '%s\n' '#include "fs/ntfs/ui/dialog.h"' >"$tree/recovery/exempt.h"
printf '%s\n' '#include "fs/ntfs/ntfs.h"' '#include "volume/volume.h"' >"$tree/fs/ntfs/ui/dialog.h"
echo '#include "volume/volume.h"' >"$tree/fs/ntfs/ntfs.h"
run >/dev/null || { echo "a clean tree failed:"; run; exit 1; }
status=0
# planted file | its include | the message it must give
while IFS='|' read -r file include expected; do
  echo "#include \"$include\"" >"$tree/$file"
  if output=$(run); then
    echo "not seen: $file including $include"
    status=1
  elif [[ "$output" != *"$expected"* ]]; then
    printf 'for %s including %s, expected "%s" in:\n%s\n' "$file" "$include" "$expected" "$output"
    status=1
  fi
  rm "$tree/$file"
done <<'EOF'
volume/planted.h|recovery/recovery.h|volume/planted.h (zova_volume) includes "recovery/recovery.h" (zova_recovery), which zova_volume does not link
volume/planted_test.cpp|recovery/recovery.h|volume/planted_test.cpp (zova_volume) includes "recovery/recovery.h" (zova_recovery)
base/planted.cpp|volume/volume.h|base/planted.cpp (zova_base) includes "volume/volume.h" (zova_volume)
fs/ntfs/planted.cpp|fs/ntfs/ui/dialog.h|fs/ntfs/planted.cpp (zova_fs_ntfs) includes "fs/ntfs/ui/dialog.h" (zova_fs_ntfs_ui)
recovery/planted.cpp|fs/ntfs/ntfs.h|recovery/planted.cpp (zova_recovery) includes "fs/ntfs/ntfs.h" (zova_fs_ntfs)
volume/planted.cpp|tools/helper.h|volume/planted.cpp (zova_volume) includes "tools/helper.h" (no library)
EOF
[ $status -eq 0 ] && echo "every planted include was seen"
exit $status
