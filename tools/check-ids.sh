#!/usr/bin/env bash
# Fails when a source defines a command number or a message id of its own:
# every kCmd... name lives in base/command_ids.h and every kMsg... name in
# base/message_ids.h. A definition is the name followed by "=" (a constant,
# an enumerator, a member) or a #define of it. Argument: the source tree
# (default: the one this script is in). A command number is also bound to a
# payload type at most once: bindings are by number, so a second one in
# another file would silently give one command two types. A file system's
# type code and scan kind are numbered once, in its facts header
# fs/<x>/<x>_facts.h; the partition classes, the raw type and the scan core's
# own kinds keep their homes.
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
binding='struct[[:space:]]+CommandPayload<(k[A-Za-z0-9_]+)>'
while IFS= read -r number; do
  echo "command number $number is bound to a payload more than once:"
  grep -rnHE --exclude-dir='build*' --include='*.h' --include='*.cpp' "$binding" . | while IFS= read -r hit; do
    name=$(sed -E "s/.*CommandPayload<(k[A-Za-z0-9_]+)>.*/\1/" <<<"$hit")
    value=$(sed -nE "s/^constexpr uint16_t $name = ([0-9]+);.*/\1/p" base/command_ids.h)
    [ "$value" = "$number" ] && echo "  $hit"
  done
  status=1
done < <(grep -rhoE --exclude-dir='build*' --include='*.h' --include='*.cpp' "$binding" . |
           sed -E 's/.*<(k[A-Za-z0-9_]+)>/\1/' | sort -u | while IFS= read -r name; do
             sed -nE "s/^constexpr uint16_t $name = ([0-9]+);.*/\1/p" base/command_ids.h
           done | sort | uniq -d)
numbered='(FsTypeCode[[:space:]]+k[A-Za-z0-9_]*|\bk[A-Za-z0-9_]*ScanKind[A-Za-z0-9_]*)[[:space:]]*=[[:space:]]*[0-9]'
homes='^\./(partition/fs_type\.h:.*\b(kFsRaw|kFsFirstModule|kFsMoreModules|kFsLastModule|kFsClass[A-Za-z0-9]*)|partition/boot_probe\.h:.*kDefaultBootRecordType|scan/scan_state\.h:.*kScanKind(Raid|Count)|volume/scan_results\.h:.*kScanKindRaw)\b'
while IFS= read -r hit; do
  echo "numbered outside a file system's facts header: $hit"
  status=1
done < <(find . \( -path './build*' -o -path './.git' -o -path './testdata' \) -prune -o \
           -type f \( -name '*.cpp' -o -name '*.h' \) ! -path './fs/*/*_facts.h' -print0 |
           xargs -0 -r grep -nHE "$numbered" | grep -vE '^[^:]+:[0-9]+:[[:space:]]*//' | grep -vE "$homes" || true)
[ $status -eq 0 ] && echo "every command number, message id, type code and scan kind is defined in its home"
exit $status
