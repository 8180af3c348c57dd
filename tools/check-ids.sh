#!/usr/bin/env bash
# Fails when a source defines a command number or a message id of its own:
# every kCmd... name lives in base/command_ids.h and every kMsg... name in
# base/message_ids.h. A definition is the name followed by "=" (a constant,
# an enumerator, a member) or a #define of it. Argument: the source tree
# (default: the one this script is in).
set -euo pipefail
cd "${1:-$(dirname "$0")/..}"
definition='(#[[:space:]]*define[[:space:]]+k(Cmd|Msg)[A-Za-z0-9_]*\b|\bk(Cmd|Msg)[A-Za-z0-9_]*[[:space:]]*(=[^=]|\{))'
status=0
while IFS= read -r hit; do
  echo "defined outside its table: $hit"
  status=1
done < <(find . \( -path './build*' -o -path './.git' -o -path './testdata' \) -prune -o \
           -type f \( -name '*.cpp' -o -name '*.h' \) ! -path ./base/command_ids.h ! -path ./base/message_ids.h \
           -print0 | xargs -0 -r grep -nHE "$definition" | grep -vE '^[^:]+:[0-9]+:[[:space:]]*//' || true)
[ $status -eq 0 ] && echo "every command number and message id is defined in its table"
exit $status
