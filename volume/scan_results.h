#pragma once
// What the volume core asks of a device's scan: whether the device was
// scanned and how far, which raw file types and files the signature search
// found, and the modules that found file-system fragments. The device scan
// installs its answers (scan/); until it does, no device has a scan state and
// the volumes show no scan results.
#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "base/command_ids.h"
#include "volume/row_compare.h"

namespace zova {

class VfsTree;

// The kinds of scan module; the raw-signature module is kind 0.
constexpr int32_t kScanKindRaw = 0;
constexpr uint32_t kScanMaskRaw = 1u << kScanKindRaw;

// The coverage class of a range (ScanStateRangeClass).
constexpr int32_t kScanRangeNotScanned = 0;
constexpr int32_t kScanRangeFullyScanned = 1;

struct ScanSummary {
  bool present = false;
  int64_t processedBlocks = 0;
  int32_t foundItems = 0;
  uint32_t moduleMask = 0;  // bit k: module kind k enabled
  int64_t startPosition = 0;
  int64_t currentPosition = 0;
  uint64_t generation = 0;  // changes whenever the results change
  bool complete = false;    // not running, and every enabled module done
  bool running = false;
  bool unsaved = false;
  bool paused = false;
  const VfsTree* ownVolume = nullptr;  // the volume the scan holds itself
};

// One raw file type of the signature search.
struct RawTypeInfo {
  bool present = false;
  bool linked = false;  // merged into another type's results
  bool hasEndData = false;
  int32_t linkedType = 0;
  int64_t signatureOffset = 0;  // of the signature within the file
  int64_t maxSize = 0;          // 0: no limit
  std::u16string extension;  // for the names of found files; empty none
  std::u16string label;      // of the type in lists; empty none
};

// RawFileEnd: the found file's size and how sure its end is (above 0 found,
// -1 and -2 two kinds of uncertain end, 0 none).
struct RawFileEndResult {
  int64_t size = 0;
  int32_t end = 0;
};

// A row of the raw search's display order: a group, or a type of it.
struct RawOrderRow {
  int32_t type = 0;
  bool group = false;
  std::u16string name;
};

// A found file of a raw type as a listing shows it (files inside an earlier
// file left out), with its end.
struct RawListedEntry {
  int32_t index = 0;
  RawFileEndResult end;
};

// Asked for every found file of a type in position order, before its end is
// settled: whether it is listed, and a position its end cannot pass (0 none).
enum class RawAdmit : uint8_t { kList, kSkip, kStop };
using RawFileAdmit = std::function<RawAdmit(int64_t start, int64_t& limit)>;
// The listed files of a type; stopped when admit stopped the listing.
struct RawListedFiles {
  std::vector<RawListedEntry> files;
  bool stopped = false;
};

// A found file-system fragment's fields, by the module's field numbers.
constexpr int32_t kScanFieldPosition = 1;
constexpr int32_t kScanFieldSize = 12;
constexpr int32_t kScanFieldUnit = 13;

// The link from a scan result to what opens it.
struct ScanResultLink {
  int32_t mode = 0;
  uint8_t enable = 0;
  uint32_t mask = 0;
  int32_t count = 0;  // fragments the result lists
  int32_t resultIndex = -1;  // the scan result the link was made for
};

class ScanModule;

// The found fragments a volume assembles, built from a scan result.
class FsFragmentSelection {
 public:
  virtual ~FsFragmentSelection() = default;
  virtual int32_t ItemCount() const = 0;
  struct Item {
    int32_t fragment = -1;  // below 0: none
    bool selected = false;
  };
  virtual Item ItemLookup(int32_t item) const = 0;
  // The text of a fragment row (row -1: the scan module's own text).
  virtual int32_t CellText(int32_t row, int32_t value, char16_t* out, int32_t capacity) const = 0;
  virtual ScanModule* Module() const = 0;
  virtual int32_t ViewMode() const = 0;
  virtual void SaveMarks() = 0;
  virtual void RestoreMarks() = 0;
};

// A module of the device scan, as the volumes see it.
class ScanModule {
 public:
  virtual ~ScanModule() = default;
  virtual int32_t Kind() const = 0;
  // Brings the results up to date (before they are saved or read).
  virtual void PrepareSave() {}
  virtual bool ResultLink(int32_t resultIndex, ScanResultLink& link) = 0;
  // The result the scan keeps under a volume's key (its start); -1 none.
  virtual int32_t FindResult(int64_t /*key*/) { return -1; }
  virtual int64_t ItemField(int32_t item, int32_t field) const = 0;
  // Whether the selection is built with unmarked fragments too.
  virtual bool TakesUnmarked() const = 0;
  virtual std::unique_ptr<FsFragmentSelection> BuildSelection(const ScanResultLink& link, bool unmarked) = 0;
  virtual void ClearFragmentMarks() = 0;
};

// A request to open the scan window of a kind for a range and scan there.
constexpr int32_t kScanRequestOtherResults = 4;
constexpr int32_t kScanRequestContinue = 6;
constexpr int32_t kScanRequestVolume = 15;
constexpr int32_t kScanRequestCoveredDevice = 20;
struct ScanRequest {
  DeviceObject* device = nullptr;
  VfsTree* volume = nullptr;
  uint32_t kindMask = 0;
  uint16_t command = 0;
  int32_t kind = 0;
  int64_t start = 0;
  int64_t end = 0;
};

class DeviceScanResults : public RawTypeRecords {
 public:
  virtual ScanSummary Summary(const DeviceObject* device) const = 0;
  // ScanRangeCovered: the range was scanned fully for the kinds.
  virtual bool RangeCovered(const DeviceObject* device, uint32_t kindMask, int64_t start, int64_t end) const = 0;
  // ScanStateRangeClass: kScanRangeNotScanned, kScanRangeFullyScanned, or
  // another value for a partly scanned range.
  virtual int32_t RangeClass(const DeviceObject* device, uint32_t moduleMask, int64_t start, int64_t end) const = 0;
  // ScanModuleRangeState: the kind scanned into the range; wholeDevice when
  // it covered the device.
  virtual bool ModuleRangeState(const DeviceObject* device, int32_t kind, bool& wholeDevice, int64_t start,
                                int64_t end) const = 0;
  virtual ScanModule* FindModule(const DeviceObject* device, int32_t kind) const = 0;
  virtual RawTypeInfo RawType(const DeviceObject* device, int32_t type) const = 0;
  // RawTypeSelectedState: the type is selected for the file panels.
  virtual bool RawTypeSelected(const DeviceObject* device, int32_t type) const = 0;
  // The raw-type entry of the name's extension; -1 none.
  virtual int32_t RawExtOfName(const DeviceObject* device, const char16_t* name, int32_t length) const = 0;
  // The raw type of that extension holding a found file at the position;
  // -1 none.
  virtual int32_t RawFoundTypeAt(const DeviceObject* device, int32_t extension, int64_t position) const = 0;
  virtual RawFileEndResult RawFileEnd(const DeviceObject* device, int32_t type, int32_t index,
                                      int64_t limit) const = 0;
  // The raw types in their display order, each group before its members.
  virtual std::vector<RawOrderRow> RawDisplayOrder(const DeviceObject* /*device*/) const { return {}; }
  virtual RawListedFiles RawListFiles(const DeviceObject* /*device*/, int32_t /*type*/,
                                      const RawFileAdmit& /*admit*/) const {
    return {};
  }
  // PostOpenObjectCommand: stores the request and posts kCmdOpenScanObject.
  virtual void PostOpenObject(const ScanRequest& request) const = 0;
  // AskSaveScanLog: false when the user cancelled.
  virtual bool AskSaveScanLog(void* owner, const DeviceObject* device) const = 0;
};

// The installed answers; without any, every device is unscanned.
const DeviceScanResults& ScanResults();
// Also installs the row order's raw records; null removes them.
void SetDeviceScanResults(const DeviceScanResults* results);

}  // namespace zova
