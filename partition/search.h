#pragma once
// The search for lost partitions: what no table describes any more is
// found by probing positions around the known structures, at levels 0 (the
// device start only), 1 (each listed structure and its copies) and 2 (also
// their neighbourhood, and on request every gap between them).
#include <cstdint>

#include "partition/model.h"

namespace zova {

constexpr int32_t kSearchNone = 0;
constexpr int32_t kSearchBasic = 1;
constexpr int32_t kSearchExtended = 2;

// The partitions window's entry: builds the list first when needed, runs
// the search guarded, and rebuilds the display rows.
void PartListSearch(PartitionList& list, int32_t level, bool gapScan, uint8_t& abort);
// The run with the device marked busy and the read guard on.
void PartSearchGuarded(PartitionList& list, int32_t level, bool gapScan, uint8_t& abort);
void PartSearchRun(PartitionList& list, int32_t level, bool gapScan, uint8_t& abort);

// The progress text "Partition searching... #N LBA: X"; its length.
int FormatSearchProgress(char* out, int capacity, int32_t volumeEntries, int64_t lba);

}  // namespace zova
