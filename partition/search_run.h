#pragma once
// The pieces of the lost-partition search: the run's state, the check of
// one record and the search around it, the generators of positions near
// starts and ends, sector windows, and the gap scan.
#include <cstdint>
#include <vector>

#include "partition/model.h"

namespace zova {

struct SearchRun {
  PartitionList& list;
  uint8_t& abort;
  std::vector<uint8_t> buffer;  // one transfer chunk for a 512-byte unit
  bool broad = false;
  std::vector<int32_t> searched;  // records searched in this run (rounds)
};

// Shows the position being examined in the search's progress window.
void SearchProgressUpdate(PartitionList& list, int64_t position);

void SearchAroundRecord(SearchRun& run, int32_t index, bool broad);
void SearchRecordsPass(SearchRun& run, bool listed);
void SearchRecordsRounds(SearchRun& run);
bool RecordAlreadySearched(const SearchRun& run, int32_t index);

// Bits of the position generators.
constexpr uint32_t kNearPosition = 1;    // the position itself, and tables near it
constexpr uint32_t kNearNeighbours = 2;  // one track, 63 and 64 units, one granule on
constexpr uint32_t kNearSystem = 4;      // typical system-partition sizes on
constexpr uint32_t kNearCylinders = 8;   // the end rounded up to cylinders and granules
constexpr uint32_t kNearAll = kNearPosition | kNearNeighbours | kNearSystem;

// Position generators; unit 0 is the model's sector size.
void ScanBeforePosition(SearchRun& run, bool allTypes, uint32_t unit, int64_t position);
void ProbeAfterStart(SearchRun& run, uint32_t unit, uint32_t bits, int64_t start);
void SearchAfterEnd(SearchRun& run, uint32_t unit, uint32_t bits, int64_t end);

// What a sector window probes at each step.
struct WindowKinds {
  bool allTypes = false;   // primary boot records of every type
  bool endCopies = false;  // backup copies, also the end-of-volume ones
  bool tableTest = false;  // partition table sectors
};
// Probes every step of the bytes from start towards limit (forwards when
// start < limit, else backwards); unreadable is set when a backward window
// read short.
void ScanSectorWindow(PartitionList& list, WindowKinds kinds, uint8_t& abort, bool& unreadable, uint8_t* buffer,
                      uint32_t chunkBytes, int64_t limit, int64_t start);

struct CoveredInterval {
  int64_t start = 0;
  int64_t end = 0;
};
// Inserted in start order, merged with every neighbour it overlaps or
// touches; false when memory ran out.
bool CoveredIntervalAdd(std::vector<CoveredInterval>& list, int64_t start, int64_t end);
std::vector<CoveredInterval> BuildCoveredIntervals(const PartitionModel& m);
// False when there was nothing to scan.
bool ScanGaps(SearchRun& run);
void ExpandingGapScan(SearchRun& run);

// The facts of a deeper, earlier result carried into a freshly read list.
void ReuseDeeperResults(SearchRun& run);
void AddVolumeEntryRecord(SearchRun& run, int32_t entry);

}  // namespace zova
