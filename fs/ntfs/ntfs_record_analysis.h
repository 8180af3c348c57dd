#pragma once
// What one FILE record, as found on a possibly damaged volume, says about
// itself and its volume: its record number even when the header carries
// none, the attribute that holds its data, the clusters its runs use, and
// guesses of the volume's cluster and index block sizes. Works on the
// record buffer alone.
#include <cstdint>
#include <span>

namespace zova {

struct MftRecordSummary {
  uint32_t recordSize = 0;      // in: the record size, 0 to derive it; out: the size used
  uint32_t clusterSize = 0;     // guess; 0 when none
  uint32_t indexBlockSize = 0;  // from a $I30 index root; 0 when none
  int32_t recordNumber = -1;
  // Spans into the record buffer; empty when none.
  std::span<const uint8_t> i30Allocation;  // the non-resident $INDEX_ALLOCATION named $I30
  std::span<const uint8_t> dataAttr;       // the unnamed non-resident $DATA whose runs were taken
  std::span<const uint8_t> contentAttr;    // the attribute that stands for the record's content
  int64_t firstLcn = -1;                   // in: the expected first cluster (records 0 and 1)
  int64_t highestLcn = 0;                  // 0 when none or when a run list was bad
  bool hasAttributeList = false;
  bool namesComplete = false;  // a $FILE_NAME was found, or the record has no attribute list
};

// True when the walk met at least one valid attribute or the end marker.
// recovering walks with the header recovery of damaged records, which may
// restore an overwritten header in the buffer.
bool NtfsAnalyzeMftRecord(std::span<uint8_t> record, bool recovering, MftRecordSummary& summary);

// The record number (0..8) of the system file a $FILE_NAME in the root
// names, or -1.
int32_t NtfsSystemFileIndex(std::span<const uint8_t> fileNameAttr);

// The record number of the directory that owns a resident $I30 index
// root (the parent all its entries share), or -1.
int32_t NtfsDirRecordFromRoot(std::span<const uint8_t> indexRootAttr);

}  // namespace zova
