#pragma once
// A query which the record navigation asks the volume that owns the
// reader: the first cluster of a directory entry as the volume settles it
// (a deleted FAT32 entry's lost high word recovered).
#include <cstdint>

#include "base/command_payload.h"

namespace zova {

constexpr uint16_t kFatQueryEntryCluster = 13089;

struct FatEntryClusterQuery {
  const uint8_t* entry = nullptr;  // 32 bytes, FAT form
  int64_t parent = -1;             // the directory's first cluster, 0 the root, -1 unknown
  int64_t cluster = -1;            // the answer; -1 when the entry has none
};
template <>
struct CommandPayload<kFatQueryEntryCluster> { using Type = FatEntryClusterQuery; };

}  // namespace zova
