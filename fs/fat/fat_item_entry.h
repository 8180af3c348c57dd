#pragma once
// One item of a FAT or exFAT volume as the volume describes it: its 32-byte
// entry (exFAT sets in FAT form) re-read from its parent directory, and the
// listing fields made from it, with the DOS times turned into FILETIMEs.
#include <cstdint>

#include "fs/fat/fat_entry_record.h"
#include "fs/fat/fat_lfn.h"
#include "volume/extent_list.h"
#include "volume/fs_status.h"

namespace zova {

class FatReader;

struct FatItemEntry {
  int64_t key = -1;  // the item's first cluster, -1 none; 0 the root
  bool notDeleted = true;
  uint32_t displayFlags = 0;
  int64_t entryIndex = -1;  // byte offset in the parent directory / 32
  FatEntryRecord record;
  char16_t longName[kFatLongNameMax + 1] = {};
  int longNameLength = 0;
  int64_t parentCluster = -1;  // -1 unknown
  bool directory = false;
  bool foundWithoutParent = false;
  bool fromDisk = false;  // the entry was read from the parent directory
  bool guessed = false;   // the first cluster is a guess of the high-word search
};

// The listing fields of an entry.
struct FatListingFields {
  uint32_t attributes = 0;
  int64_t modified = 0;  // FILETIMEs
  int64_t created = 0;
  int64_t accessed = 0;
  int64_t size = 0;
  uint32_t firstCluster = 0;
  uint32_t modifiedDos = 0;  // date in the high word
  uint32_t newestDos = 0;    // creation or modification, raised to the access date
};

// 0 for a zero or invalid value. The offset byte counts quarter hours east
// of UTC (bit 7 marks it valid, bit 6 the sign of the 7-bit value).
int64_t FatDosTimeToFileTime(uint32_t dosDateTime, uint8_t tenMs, uint8_t utcOffset);
FatListingFields FatEntryToListing(const FatEntryRecord& record);
// The newest of an entry's creation and modification, raised to the access
// date when that is later.
uint32_t FatEntryNewestDate(const uint8_t* entry);

// Reads the entry at a byte offset of a directory: a FAT entry alone, or an
// exFAT entry set converted to FAT form.
FsStatus FatReadEntryAt(FatReader& reader, const ExtentList& directory, int64_t offset, DevIoFlags flags,
                        FatEntryRecord& out);

}  // namespace zova
