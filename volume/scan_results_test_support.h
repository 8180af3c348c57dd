/*
 * Answers every scan question from plain public fields that a test fills in, whichever device is
 * asked about. The constructor installs the object as the scan answers and the destructor removes
 * them, so two of these must not overlap: the end of one would also remove the other. The raw-type
 * methods all read the types map, and open requests are only collected for the test to look at.
 */
#pragma once
// A device scan for the volume tests: one state for every device, with raw
// file types and their found files, covered ranges, and an optional module
// that found file-system fragments. Installed while it lives.
#include <cstdint>
#include <map>
#include <string>
#include <vector>

#include "volume/scan_results.h"

namespace zova::test {

// The entries of found and ends pair up by index. A shorter ends list is allowed, and RawFileEnd
// takes a missing entry as 0.
struct FakeRawType {
  std::u16string extension;
  std::vector<int64_t> found;  // positions of the found files
  std::vector<int64_t> ends;   // their sizes (0: no end found)
  int32_t chained = -1;
  int64_t signatureOffset = 0;
  int64_t maxSize = 0;
};

class FakeScan : public DeviceScanResults {
 public:
  // The summary is filled before the object is installed, so the first question already sees a
  // present scan with the raw module enabled.
  FakeScan() {
    summary.present = true;
    summary.processedBlocks = 1;
    summary.moduleMask = kScanMaskRaw;
    SetDeviceScanResults(this);
  }
  ~FakeScan() override { SetDeviceScanResults(nullptr); }

  bool HasScanState(const DeviceObject*) const override { return summary.present; }
  int32_t FoundCount(const DeviceObject*, int32_t t) const override {
    return types.count(t) ? int32_t(types.at(t).found.size()) : 0;
  }
  int32_t ChainedType(const DeviceObject*, int32_t t) const override {
    return types.count(t) ? types.at(t).chained : -1;
  }
  // A type missing from the map throws here and the index is not checked, so callers keep it below
  // FoundCount, which is 0 for a missing type.
  int64_t FoundPosition(const DeviceObject*, int32_t t, int32_t i) const override {
    return types.at(t).found[size_t(i)];
  }
  ScanSummary Summary(const DeviceObject*) const override { return summary; }
  bool RangeCovered(const DeviceObject*, uint32_t, int64_t start, int64_t end) const override {
    return start >= coveredStart && end <= coveredEnd;
  }
  // Ends are exclusive, so ranges that only touch do not overlap. With 100 to 200 covered, 200 to
  // 300 is not scanned, 120 to 180 is fully scanned, and 150 to 250 gives 2, partly scanned.
  int32_t RangeClass(const DeviceObject*, uint32_t, int64_t start, int64_t end) const override {
    if (end <= coveredStart || start >= coveredEnd) return kScanRangeNotScanned;
    return start >= coveredStart && end <= coveredEnd ? kScanRangeFullyScanned : 2;
  }
  bool ModuleRangeState(const DeviceObject*, int32_t, bool& wholeDevice, int64_t, int64_t) const override {
    wholeDevice = false;
    return false;
  }
  ScanModule* FindModule(const DeviceObject*, int32_t) const override { return nullptr; }
  RawTypeInfo RawType(const DeviceObject*, int32_t t) const override {
    RawTypeInfo info;
    if (!types.count(t)) return info;
    const FakeRawType& r = types.at(t);
    info.present = true;
    info.signatureOffset = r.signatureOffset;
    info.maxSize = r.maxSize;
    info.extension = r.extension;
    return info;
  }
  bool RawTypeSelected(const DeviceObject*, int32_t) const override { return false; }
  // Compares what follows the last dot exactly, case included. The answer is the type's own
  // number, so RawFoundTypeAt can look it up in types directly. If two types share an extension,
  // the lower number wins because the map is ordered.
  int32_t RawExtOfName(const DeviceObject*, const char16_t* name, int32_t length) const override {
    const std::u16string n(name, size_t(length));
    const size_t dot = n.rfind(u'.');
    if (dot == std::u16string::npos) return -1;
    for (const auto& [t, r] : types)
      if (n.substr(dot + 1) == r.extension) return t;
    return -1;
  }
  int32_t RawFoundTypeAt(const DeviceObject*, int32_t extension, int64_t position) const override {
    if (!types.count(extension)) return -1;
    for (int64_t p : types.at(extension).found)
      if (p == position) return extension;
    return -1;
  }
  RawFileEndResult RawFileEnd(const DeviceObject*, int32_t t, int32_t i, int64_t) const override {
    const FakeRawType& r = types.at(t);
    const int64_t size = size_t(i) < r.ends.size() ? r.ends[size_t(i)] : 0;
    return RawFileEndResult{size, size > 0 ? 1 : 0};
  }
  void PostOpenObject(const ScanRequest& request) const override { requests.push_back(request); }
  bool AskSaveScanLog(void*, const DeviceObject*) const override { return true; }

  ScanSummary summary;
  std::map<int32_t, FakeRawType> types;
  int64_t coveredStart = 0;
  int64_t coveredEnd = 0;
  // Mutable because PostOpenObject is const.
  mutable std::vector<ScanRequest> requests;
};

}  // namespace zova::test
