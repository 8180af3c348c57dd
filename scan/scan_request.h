#pragma once
// What the controller, the Scan Parameters dialog and the Full Scan window
// hand each other: the range, the scanners, how they calculate, whether old
// results stay, the automatic saving, and per scanner a parameter block
// that the request owns until the scanner takes it. A copy waits in the
// scan state until the window applies it.
#include <array>
#include <cstdint>
#include <memory>

namespace zova {

class ScanParamBlock;

constexpr int32_t kScanRequestKinds = 16;  // by kind: as many as the scan has (kScanKindCount)
constexpr int32_t kScanRequestPathUnits = 260;

struct FullScanRequest {
  FullScanRequest();
  ~FullScanRequest();
  FullScanRequest(FullScanRequest&&) noexcept;
  FullScanRequest& operator=(FullScanRequest&&) noexcept;
  FullScanRequest(const FullScanRequest&) = delete;
  FullScanRequest& operator=(const FullScanRequest&) = delete;

  int64_t firstSector = 0;
  int64_t lastSector = 0;  // inclusive
  uint32_t scanFlags = 0;
  uint32_t selectedModules = 0;  // kScanSelectRaidCalc alone: a RAID calculation
  std::array<uint32_t, kScanRequestKinds> moduleFlags = {};
  // Kind 0: the raw file-type selection; kind 6: the RAID calculation's.
  std::array<std::unique_ptr<ScanParamBlock>, kScanRequestKinds> paramBlocks;
  bool offerLoad = false;  // "Load" is offered
  bool logLoaded = false;  // a log was loaded instead of the request
  bool newScan = false;
  bool clearResults = false;
  char16_t autoSavePath[kScanRequestPathUnits] = {};  // empty: no automatic saving
  int64_t autoSaveInterval = 0;  // bytes
  bool autoSaveKeepPrevious = false;
  bool autoSaveVerify = false;
};

}  // namespace zova
