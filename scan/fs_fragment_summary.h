#pragma once
// The figures of one candidate volume from which a file-system scanner
// writes its result item: the volume's extent, its numbers, the confirmed
// items and per-mille qualities, from the candidate's sums and summary.
#include <cstdint>

namespace zova {

class DeviceScanState;
struct ScanTable;

struct FsFragmentVolumeStats {
  int64_t largestCluster = 0;        // among the best members' groups
  int64_t memberLargestCluster = 0;  // among all members' groups
  int32_t largestNumber = 0;         // among the best members' groups
  int32_t numberSpan = 0;            // extent of the numbers the best members cover
  int32_t numbers = 0;               // the best members' number counts
  int32_t totalVotes = 0;            // the key's sums ...
  int32_t primaryVotes = 0;
  int32_t itemTotals = 0;
  int32_t primaryTotals = 0;
  int32_t confirmedItems = 0;        // the key's confirmed records, or the best total
  // Per mille.
  uint16_t bestTotalQuality = 0;
  uint16_t bestPrimaryQuality = 0;
  uint16_t totalAgreement = 0;
  uint16_t primaryAgreement = 0;
  uint16_t secondaryAgreement = 0;
  uint16_t bestQuality = 0;
  uint16_t numberCoverage = 0;
  uint16_t scaledCoverage = 0;
  uint8_t referenceRuns = 0;         // runs of equal reference values among the best members
};

// The figures of candidate k; all zero for a candidate the table lacks.
FsFragmentVolumeStats FsFragmentVolumeSummary(const DeviceScanState* state, const ScanTable& table, int32_t candidate);

}  // namespace zova
