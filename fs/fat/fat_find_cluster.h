#pragma once
// Where a directory entry's data begins. FAT32 deletion clears the high 16
// bits of the first cluster; for deleted entries the search tries the
// clusters that share the low word: a directory by its "." and ".." entries,
// a file where the device scan's signature search found a file of its
// extension's type, else by a free run long enough for it whose last sector
// ends where the file does. A file placed without such evidence is a guess.
#include <cstdint>

#include "device/io_flags.h"

namespace zova {

class FatReader;

struct FatClusterFind {
  int64_t cluster = -1;  // -1: none usable
  bool guessed = false;  // a high word chosen without evidence
};

constexpr uint32_t kFatLowWordStep = 0x10000;

// entry: the 32-byte entry (FAT form), or null to test the candidate as a
// directory; parent: its directory's first cluster (0 the root), -1 unknown;
// checkFat: candidates must be free in the FAT.
FatClusterFind FatFindDirCluster(FatReader& reader, const uint8_t* entry, int64_t parent, DevIoFlags flags,
                                 uint32_t candidate, bool checkFat);

// Whether the directory at a cluster starts with "." naming it and ".."
// naming the parent (-1: any parent).
bool FatIsDirectoryStart(FatReader& reader, uint64_t cluster, int64_t parent, DevIoFlags flags);

}  // namespace zova
