#pragma once
// The device scan as the volume core sees it: the scan state in a device's
// scan-state link answers whether, how far and for which scanners the
// device was scanned, and what the signature search found.
#include <cstdint>
#include <vector>

#include "volume/scan_results.h"

namespace zova {

class DeviceScanState;

// What the raw signature search answers about its own results; the search
// (scan/raw/) lies above this library and installs them when it is set up.
struct RawSearchAnswers {
  RawFileEndResult (*fileEnd)(const DeviceScanState& state, int32_t type, int32_t index, int64_t limit) = nullptr;
  bool (*typeExcluded)(const DeviceScanState* state, int32_t type) = nullptr;
  std::vector<RawOrderRow> (*displayOrder)(const DeviceScanState& state) = nullptr;
  RawListedFiles (*listedFiles)(const DeviceScanState& state, int32_t type, const RawFileAdmit& admit) = nullptr;
};
// The answers stay the caller's; null removes them.
void SetRawSearchAnswers(const RawSearchAnswers* answers);

// Installs the answers (volume/scan_results.h) for the whole program.
void InstallDeviceScanResults();
void RemoveDeviceScanResults();

}  // namespace zova
