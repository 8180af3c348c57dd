/*
 * Holds the program's one current source of scan results, which ScanResults hands out and
 * SetDeviceScanResults replaces. Until one is set, and again after null is set, the pointer leads
 * to kNoScan, whose answers describe a device with nothing scanned, so callers get a usable
 * reference without a null check. The pointer does not own its target: an object passed in must
 * outlive its use here.
 */
#include "volume/scan_results.h"

#include "volume/volume_views.h"

namespace zova {
namespace {

// No device was scanned.
class NoScanResults : public DeviceScanResults {
 public:
  bool HasScanState(const DeviceObject*) const override { return false; }
  int32_t FoundCount(const DeviceObject*, int32_t) const override { return 0; }
  int32_t ChainedType(const DeviceObject*, int32_t) const override { return -1; }
  int64_t FoundPosition(const DeviceObject*, int32_t, int32_t) const override { return -1; }
  ScanSummary Summary(const DeviceObject*) const override { return ScanSummary(); }
  bool RangeCovered(const DeviceObject*, uint32_t, int64_t, int64_t) const override { return false; }
  int32_t RangeClass(const DeviceObject*, uint32_t, int64_t, int64_t) const override { return kScanRangeNotScanned; }
  bool ModuleRangeState(const DeviceObject*, int32_t, bool& wholeDevice, int64_t, int64_t) const override {
    // Set even though the answer is false, so the caller's variable holds a defined value.
    wholeDevice = false;
    return false;
  }
  ScanModule* FindModule(const DeviceObject*, int32_t) const override { return nullptr; }
  RawTypeInfo RawType(const DeviceObject*, int32_t) const override { return RawTypeInfo(); }
  bool RawTypeSelected(const DeviceObject*, int32_t) const override { return false; }
  int32_t RawExtOfName(const DeviceObject*, const char16_t*, int32_t) const override { return -1; }
  int32_t RawFoundTypeAt(const DeviceObject*, int32_t, int64_t) const override { return -1; }
  RawFileEndResult RawFileEnd(const DeviceObject*, int32_t, int32_t, int64_t) const override {
    return RawFileEndResult();
  }
  // The shell tells the user when no scan window can open.
  void PostOpenObject(const ScanRequest&) const override { Views().PostCommand(kCmdOpenScanObject, 0); }
  // Answers true without asking anything.
  bool AskSaveScanLog(void*, const DeviceObject*) const override { return true; }
};

const NoScanResults kNoScan;
const DeviceScanResults* g_results = &kNoScan;

}  // namespace

const DeviceScanResults& ScanResults() { return *g_results; }

void SetDeviceScanResults(const DeviceScanResults* results) {
  g_results = results ? results : &kNoScan;
  // Receives the argument as given: null arrives as null, not as kNoScan.
  SetRawTypeRecords(results);
}

}  // namespace zova
