#!/usr/bin/env bash
# The id check fails on each form of a planted definition and passes on a
# tree whose names all come from the tables.
set -euo pipefail
check="$(cd "$(dirname "$0")" && pwd)/check-ids.sh"
tree=$(mktemp -d)
trap 'rm -rf "$tree"' EXIT
mkdir -p "$tree/base" "$tree/editor" "$tree/fs/xfs" "$tree/partition"
printf '%s\n' 'constexpr uint16_t kCmdOk = 1;' 'constexpr uint16_t kCmdLocalA = 1024;' \
  'constexpr uint16_t kCmdLocalB = 1024;' 'constexpr uint16_t kCmdView = 4100;' >"$tree/base/command_ids.h"
echo 'constexpr uint16_t kMsgOk = 1304;' >"$tree/base/message_ids.h"
printf '%s\n' '// kCmdOld = 5 was here' 'if (command == kCmdOk) run(kMsgOk);' \
  'template <> struct CommandPayload<kCmdLocalA> { using Type = View; };' \
  'template <> struct CommandPayload<kCmdView> { using Type = View; };' >"$tree/editor/clean.cpp"
printf '%s\n' 'constexpr FsTypeCode kFsXfs = 10;' 'constexpr int32_t kXfsScanKind = 11;' >"$tree/fs/xfs/xfs_facts.h"
printf '%s\n' 'constexpr FsTypeCode kFsRaw = 0;' 'constexpr FsTypeCode kFsClassLinux = 13;' >"$tree/partition/fs_type.h"
"$check" "$tree" >/dev/null || { echo "a clean tree failed"; exit 1; }
status=0
for planted in 'constexpr uint16_t kCmdPlanted = 4100;' 'enum { kMsgPlanted = 1652 };' \
  '#define kCmdPlanted 4100' 'static constexpr TextArg kMsgPlanted{1652};' \
  'constexpr uint16_t kFirst = 1, kCmdSecond = 2;' \
  'template <> struct CommandPayload<kCmdLocalB> { using Type = const Rect; };' \
  'constexpr FsTypeCode kFsPlanted = 10;' 'constexpr FsTypeCode kPlantedType=2;' \
  'constexpr int32_t kPlantedScanKind = 3;' 'constexpr int32_t kScanKindPlanted = 3;'; do
  echo "$planted" >"$tree/editor/planted.cpp"
  if "$check" "$tree" >/dev/null; then echo "not seen: $planted"; status=1; fi
done
[ $status -eq 0 ] && echo "every planted definition was seen"
exit $status
