#pragma once
// The file record: what a volume reports of one item to the recovery walk,
// the filters and the recovery log. Everything before the name, and the
// name's first unit, is cleared before a volume fills it.
#include <cstdint>

namespace zova {

constexpr int32_t kItemFileNameMax = 259;

struct ItemFileRecord {
  // The file system's own number of the item; a raw file's start sector;
  // -1 for a folder node.
  int64_t itemNumber = 0;
  // The item's display flags, which the walk reads as its flags (0x8000000:
  // not to be recovered; 0x10: take the second size).
  uint32_t displayFlags = 0;
  // Units of the name; for a stream, the index of the ':' before its name.
  int32_t nameLength = 0;
  uint32_t attributes = 0;  // DOS bits (0x10 folder), 0x4000 encrypted
  uint32_t fsWord = 0;  // the file system's
  uint64_t fsBytes = 0;  // the file system's
  // FILETIMEs; 0 unknown.
  int64_t created = 0;
  int64_t accessed = 0;
  int64_t modified = 0;
  int64_t changed = 0;
  int64_t size = 0;
  char16_t name[kItemFileNameMax + 1] = {};
};

}  // namespace zova
