#!/usr/bin/env bash
# The id check fails on each form of a planted definition and passes on a
# tree whose names all come from the tables.
set -euo pipefail
check="$(cd "$(dirname "$0")" && pwd)/check-ids.sh"
tree=$(mktemp -d)
trap 'rm -rf "$tree"' EXIT
mkdir -p "$tree/base" "$tree/editor"
printf '%s\n' 'constexpr uint16_t kCmdOk = 1;' 'constexpr uint16_t kCmdLocalA = 1024;' \
  'constexpr uint16_t kCmdLocalB = 1024;' 'constexpr uint16_t kCmdView = 4100;' >"$tree/base/command_ids.h"
echo 'constexpr uint16_t kMsgOk = 1304;' >"$tree/base/message_ids.h"
printf '%s\n' '// kCmdOld = 5 was here' 'if (command == kCmdOk) run(kMsgOk);' \
  'template <> struct CommandPayload<kCmdLocalA> { using Type = View; };' \
  'template <> struct CommandPayload<kCmdView> { using Type = View; };' >"$tree/editor/clean.cpp"
"$check" "$tree" >/dev/null || { echo "a clean tree failed"; exit 1; }
status=0
for planted in 'constexpr uint16_t kCmdPlanted = 4100;' 'enum { kMsgPlanted = 1652 };' \
  '#define kCmdPlanted 4100' 'static constexpr TextArg kMsgPlanted{1652};' \
  'constexpr uint16_t kFirst = 1, kCmdSecond = 2;' \
  'template <> struct CommandPayload<kCmdLocalB> { using Type = const Rect; };'; do
  echo "$planted" >"$tree/editor/planted.cpp"
  if "$check" "$tree" >/dev/null; then echo "not seen: $planted"; status=1; fi
done
[ $status -eq 0 ] && echo "every planted definition was seen"
exit $status
