#pragma once
// One directory entry as the FAT code hands it on: the 32-byte FAT entry
// (exFAT entry sets converted to that form) with the sizes and exFAT fields
// the 32 bytes cannot hold.
#include <cstdint>

#include "fs/fat/fat_dir_entry.h"

namespace zova {

struct FatEntryRecord {
  uint8_t entry[kFatDirEntryBytes] = {};
  uint64_t validSize = 0;
  uint64_t allocatedSize = 0;
  bool noFatChain = false;  // exFAT: the data is contiguous, the FAT holds no chain
  bool exfat = false;
  uint16_t lastAccessTime = 0;
  // exFAT: the last-modified 10 ms increment, then the UTC offsets of
  // creation, last modification and last access.
  uint8_t exfatTimes[4] = {};
};

}  // namespace zova
