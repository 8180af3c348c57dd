#pragma once
// Which parts of the device the scan has read. The jumping scan reads in
// passes of ever finer spacing, so a sector below the reading position is
// not necessarily read; the answers follow the pass geometry of the state
// and, for modules that read on their own, their own geometry. Ranges are
// half-open; a reversed or empty range is never "scanned".
#include <cstdint>

namespace zova {

class DeviceScanState;

// Sectors of [start, end) the scan has read.
int64_t ScanSectorsCovered(const DeviceScanState& state, int64_t start, int64_t end);

constexpr int32_t kCoverageNone = 0;
constexpr int32_t kCoverageFull = 1;
constexpr int32_t kCoveragePartial = -1;
// For the module kinds of the mask, over bytes [start, end): kCoverageFull,
// kCoverageNone or kCoveragePartial.
int32_t ScanRangeCoverage(const DeviceScanState& state, uint32_t kindMask, int64_t start, int64_t end);
bool ScanRangeCovered(const DeviceScanState& state, uint32_t kindMask, int64_t start, int64_t end);
// False when the question does not apply (kind not selected, range outside
// the scan range); covered is then false.
bool ScanRangeCoveredForModule(const DeviceScanState& state, int32_t kind, bool& covered, int64_t start, int64_t end);
int32_t ScanRangePercent(const DeviceScanState& state, uint32_t kindMask, int64_t start, int64_t end);

}  // namespace zova
