#!/usr/bin/env bash
# Fails when an engine includes the text UI: no source outside ui/, app/,
# e2e/, bench/, fuzz/, tools/ and the subsystems' own ui/ folders may include
# "ui/..." or "<subsystem>/ui/...". Argument: the source tree (default: the
# one this script is in).
set -euo pipefail
cd "${1:-$(dirname "$0")/..}"
include='^[[:space:]]*#[[:space:]]*include[[:space:]]*"([A-Za-z0-9_]+/)*ui/'
status=0
for dir in */; do
  case "$dir" in
    ui/ | app/ | e2e/ | bench/ | fuzz/ | tools/ | testdata/ | build*/) continue ;;
  esac
  while IFS= read -r hit; do
    echo "engine includes the text UI: $hit"
    status=1
  done < <(find "$dir" -type d -name ui -prune -o -type f \( -name '*.cpp' -o -name '*.h' \) -print0 |
    xargs -0 -r grep -nHE "$include" || true)
done
[ $status -eq 0 ] && echo "no engine includes the text UI"
exit $status
