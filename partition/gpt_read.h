#pragma once
// The GPT: each header copy read and rated on its own, the better one made
// the authority for the GPT record, the other compared with it, and an
// entry array listed once unless the two copies' arrays differ.
#include <cstdint>
#include <vector>

#include "partition/copy_state.h"
#include "partition/model.h"

namespace zova {

struct GptCopy {
  int64_t lba = 0;
  int32_t record = -1;
  std::vector<uint8_t> header;  // the sector read (or the header built for it)
  CopyState rating = kCopyAbsent;
  bool primary = false;  // the entry array lies behind the header
  CopyState primaryRating = kCopyAbsent;
  CopyState backupRating = kCopyAbsent;
  int64_t primaryPosition = 0;
  int64_t backupPosition = 0;
  uint32_t bytesRead = 0;
  std::vector<uint8_t> entries;
  uint32_t entriesCrc = 0;
  bool headerRead = false;  // read here, not taken over from a record
};

// parent/slot: the MBR record and slot of the protective entry (-1: none;
// a negative parent is the search). The GPT record's index, or -1.
int32_t GptRead(PartitionList& list, int32_t parent, int32_t slot, int64_t lba, uint8_t& abort);
void GptReadCopy(PartitionList& list, int32_t record, GptCopy& out, bool keepInvalid, int32_t changeSetId,
                 uint8_t& abort, int64_t lba);
int32_t GptCopyToRecord(PartitionList& list, GptCopy& a, GptCopy* b);
void GptEntriesToRecords(PartitionList& list, GptCopy& c, GptCopy* other, uint8_t& abort, bool noSearch);

}  // namespace zova
