#include "scan/scan_results_bridge.h"

#include <algorithm>
#include <cstdint>

#include "base/utf.h"
#include "scan/raw_ext_index.h"
#include "scan/scan_coverage.h"
#include "scan/scan_log.h"
#include "scan/scan_module.h"
#include "scan/scan_state.h"
#include "volume/raw_folder.h"
#include "volume/scan_results.h"

namespace zova {
namespace {

const RawSearchAnswers* g_raw = nullptr;
// A type's extension text or label, as long as a found file's name allows.
constexpr int32_t kRawTextUnits = 256;

DeviceScanState* StateOf(const DeviceObject* device) { return device ? DeviceScanStateOf(*device) : nullptr; }

const RawFileType* TypeOf(const DeviceScanState* s, int32_t type) {
  if (!s || type < kRawFirstType || type >= kRawTypeSlots) return nullptr;
  return &s->rawTypes.types[size_t(type)];
}

class StateScanResults : public DeviceScanResults {
 public:
  bool HasScanState(const DeviceObject* device) const override { return StateOf(device) != nullptr; }

  int32_t FoundCount(const DeviceObject* device, int32_t rawType) const override {
    const RawFileType* t = TypeOf(StateOf(device), rawType);
    return t ? int32_t(std::min<size_t>(t->found.size(), INT32_MAX)) : 0;
  }

  // A type's node goes on with the entries of its linked type.
  int32_t ChainedType(const DeviceObject* device, int32_t rawType) const override {
    const int32_t t = RawLinkedType(*this, device, rawType);
    return t > 0 ? t : -1;
  }

  int64_t FoundPosition(const DeviceObject* device, int32_t rawType, int32_t index) const override {
    const RawFileType* t = TypeOf(StateOf(device), rawType);
    if (!t || index < 0 || size_t(index) >= t->found.size()) return -1;
    return t->found[size_t(index)].position;
  }

  ScanSummary Summary(const DeviceObject* device) const override {
    ScanSummary r;
    DeviceScanState* s = StateOf(device);
    if (!s) return r;
    r.present = true;
    // Blocks read so far, also for a scan loaded from a log.
    r.processedBlocks =
        s->run.blockSectors ? (s->run.scannedSectors + s->run.blockSectors - 1) / s->run.blockSectors : 0;
    int64_t found = int64_t(std::min<uint64_t>(s->rawTypes.foundFiles, INT32_MAX));
    for (int32_t i = 0; i < s->modules.moduleSlotCount; ++i)
      if (const ScanModuleBase* m = s->modules.moduleSlots[size_t(i)]; m && m->kind != kScanKindRaw)
        found += m->resultCount;
    r.foundItems = int32_t(std::min<int64_t>(found, INT32_MAX));
    r.moduleMask = s->modules.selectedModules;
    r.startPosition = s->run.rangeStartByte;
    r.currentPosition = s->run.scanPosition * int64_t(s->sectorBytes);
    r.generation = s->results.resultGeneration;
    r.complete = ScanStateIsComplete(*s);
    r.running = s->run.runState == ScanRunState::kRunning || s->run.runState == ScanRunState::kStartRequested;
    r.unsaved = s->save.changedSinceSave || s->save.unsavedChanges;
    r.paused = s->run.holdStep;
    r.ownVolume = s->currentVolumeList;
    return r;
  }

  bool RangeCovered(const DeviceObject* device, uint32_t kindMask, int64_t start, int64_t end) const override {
    const DeviceScanState* s = StateOf(device);
    return s && ScanRangeCovered(*s, kindMask, start, end);
  }

  int32_t RangeClass(const DeviceObject* device, uint32_t moduleMask, int64_t start, int64_t end) const override {
    const DeviceScanState* s = StateOf(device);
    if (!s) return kScanRangeNotScanned;
    switch (ScanRangeCoverage(*s, moduleMask, start, end)) {
      case kCoverageFull:
        return kScanRangeFullyScanned;
      case kCoverageNone:
        return kScanRangeNotScanned;
      default:
        return kCoveragePartial;
    }
  }

  bool ModuleRangeState(const DeviceObject* device, int32_t kind, bool& wholeDevice, int64_t start,
                        int64_t end) const override {
    wholeDevice = false;
    const DeviceScanState* s = StateOf(device);
    if (!s || kind < 0 || kind >= kScanKindCount) return false;
    bool covered = false;
    if (!ScanRangeCoveredForModule(*s, kind, covered, start, end)) return false;
    wholeDevice = ScanRangeCovered(*s, 1u << kind, 0, s->deviceBytes);
    return ScanRangeCoverage(*s, 1u << kind, start, end) != kCoverageNone;
  }

  ScanModule* FindModule(const DeviceObject* device, int32_t kind) const override {
    return DeviceFindScanModule(device, kind);
  }

  RawTypeInfo RawType(const DeviceObject* device, int32_t type) const override {
    RawTypeInfo r;
    const DeviceScanState* s = StateOf(device);
    const RawFileType* t = TypeOf(s, type);
    if (!t || type >= s->rawTypes.typeCount || t->name.empty()) return r;
    r.present = true;
    // The lists of end markers and zero runs that no file type of its own
    // shows are linked to the types whose ends they give.
    r.linked = t->endMarkerType && t->altExt.empty();
    r.hasEndData = r.linked && !t->found.empty();
    r.linkedType = r.linked ? 0 : t->endType;
    r.signatureOffset = t->sigBase;
    r.maxSize = t->maxSize;
    char16_t text[kRawTextUnits] = {};
    int32_t length = 0;
    if (const char* ext = RawTypeExtText(*t, length))
      r.extension.assign(text, size_t(std::max(0, Utf8ToWideN(ext, text, length, kRawTextUnits - 1))));
    r.label.assign(text, size_t(std::max(0, RawTypeExtLabel(*t, text, kRawTextUnits))));
    return r;
  }

  bool RawTypeSelected(const DeviceObject* device, int32_t type) const override {
    const DeviceScanState* s = StateOf(device);
    return s && g_raw && g_raw->typeExcluded && g_raw->typeExcluded(s, type);
  }

  int32_t RawExtOfName(const DeviceObject* device, const char16_t* name, int32_t length) const override {
    DeviceScanState* s = StateOf(device);
    return s && name ? zova::RawExtOfName(*s, name, length, true) : -1;
  }

  int32_t RawFoundTypeAt(const DeviceObject* device, int32_t extension, int64_t position) const override {
    const DeviceScanState* s = StateOf(device);
    return s ? zova::RawFoundTypeAt(*s, extension, position) : -1;
  }

  RawFileEndResult RawFileEnd(const DeviceObject* device, int32_t type, int32_t index, int64_t limit) const override {
    const DeviceScanState* s = StateOf(device);
    if (!s || !g_raw || !g_raw->fileEnd || !TypeOf(s, type)) return RawFileEndResult();
    return g_raw->fileEnd(*s, type, index, limit);
  }

  std::vector<RawOrderRow> RawDisplayOrder(const DeviceObject* device) const override {
    const DeviceScanState* s = StateOf(device);
    if (!s || !g_raw || !g_raw->displayOrder) return {};
    return g_raw->displayOrder(*s);
  }

  RawListedFiles RawListFiles(const DeviceObject* device, int32_t type, const RawFileAdmit& admit) const override {
    const DeviceScanState* s = StateOf(device);
    if (!s || !g_raw || !g_raw->listedFiles || !TypeOf(s, type)) return {};
    return g_raw->listedFiles(*s, type, admit);
  }

  void PostOpenObject(const ScanRequest& request) const override {
    PostOpenObjectCommand(request.device, request.volume, request.kindMask, request.start, request.end - request.start,
                          request.kind, nullptr, request.command);
  }

  bool AskSaveScanLog(void* owner, const DeviceObject* device) const override {
    DeviceScanState* s = StateOf(device);
    return !s || zova::AskSaveScanLog(static_cast<View*>(owner), *s, true, false);
  }
};

const StateScanResults kStateResults;

}  // namespace

void SetRawSearchAnswers(const RawSearchAnswers* answers) { g_raw = answers; }

void InstallDeviceScanResults() { SetDeviceScanResults(&kStateResults); }
void RemoveDeviceScanResults() { SetDeviceScanResults(nullptr); }

}  // namespace zova
