#pragma once
// The merged results list of a device scan: one sorted array of rows over
// the result pages of every scanner of a DeviceScanState. Page by page
// (main, additional, rest) each scanner with results shows as one group, a
// header row followed by its items in the chosen order; every group after
// the first is preceded by an empty separator row (a doubled header). The
// list is rebuilt incrementally from the scanners' display lists, keeps the
// focused result across rebuilds and shows at most "showvolumesnum=" rows of
// one group, the best ones.
#include <cstdint>

#include "scan/scan_module.h"
#include "scan/scan_state.h"

namespace zova {

// The sort modes; each but kSortByQuality3 has an entry in the results menu.
enum ScanSortMode : int32_t {
  kSortByNumber = 0,
  kSortBySize = 1,
  kSortByFiles = 2,
  kSortByQuality = 3,
  kSortByChecks = 4,
  kSortByQuality3 = 5,
  kSortByStart = 6,
  kSortByLastSector = 7,
};
constexpr int32_t kScanSortModes = 8;

// Group operations: expand, collapse, toggle.
enum class ScanGroupMode : int32_t { kOpen = 0, kClose = 1, kToggle = 2 };

// The order of two items of one module and page under the state's sort:
// -1, 0 or 1.
int ScanItemCompare(const ScanResultItem& a, const ScanResultItem& b, const DeviceScanState& state);
// The order of two rows: page, slot, header before items, then the items.
int ScanRowCompare(const ScanResultRow& a, const ScanResultRow& b, const DeviceScanState& state);

// Brings the rows up to date with the modules' display lists; full re-sorts
// every row (implied for an empty list). True when rows were added, removed
// or moved.
bool ScanRowsRebuild(DeviceScanState& state, bool full);

// The sort command: modes 1-5 sort without descending; choosing 0, 6 or 7
// again flips the direction. True when the mode or the direction changed
// (the caller then rebuilds fully); other values change nothing.
bool ScanSortChoose(DeviceScanState& state, int32_t mode);

// The record a row shows; null for a row out of range, an empty slot, an
// item out of range or the first (empty) row of a separator pair.
ScanResultItem* ScanRowItem(const DeviceScanState& state, int32_t row);
bool ScanRowIsHeader(const DeviceScanState& state, int32_t row);
// A header whose page has items.
bool ScanRowIsGroup(const DeviceScanState& state, int32_t row);
// The position of the header of an item row's group; -1 for a header row or
// when none precedes it.
int32_t ScanRowHeaderOf(const DeviceScanState& state, int32_t row);

// Expands, collapses or toggles the page of a header (force: toggles
// whatever the mode); true when the page's open bit flipped. A header
// without items changes nothing.
bool ScanGroupFlip(ScanResultItem& header, bool force, ScanGroupMode mode);

// The display name of a result of the device's module of kind, with the
// module name; a negative item is looked up by key. The length written
// (an empty text when there is nothing to name).
int32_t DevScanModuleItemText(const DeviceObject* device, int32_t item, int64_t key, int32_t kind, char16_t* text,
                              int32_t length);

}  // namespace zova
