#pragma once
// What the NTFS Search window shows of its state: the candidates' display
// order, kept by insertion so that an almost sorted list costs one
// comparison a row, and the INDX records counted in the search range.
#include <cstdint>

#include "fs/ntfs/scan/ntfs_scan_state.h"

namespace zova {

constexpr int32_t kNtfsSortByNumber = 0;
constexpr int32_t kNtfsSortByQuality = 1;
constexpr int32_t kNtfsSortByStart = 2;

// a before b in the display sort of the state.
bool NtfsVolCompareView(const NtfsScanState& state, int32_t a, int32_t b);
// The display order sorted again (from record order with reset); the
// selected row follows the selected record. True when an entry moved.
bool NtfsVolSortView(NtfsScanState& state, bool reset);

struct IndxCount {
  int32_t groups = 0;
  int32_t records = 0;
};
// Entries at positions in [first, last] each start a group that takes the
// following entries of the same record and sequence number.
IndxCount IndxRecCountInRange(const std::vector<IndxRecEntry>& entries, int64_t first, int64_t last);

}  // namespace zova
