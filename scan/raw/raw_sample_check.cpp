/*
 * Scans one opened sample with a private scan state in which only the raw module is selected, and
 * turns the found entries into a report. The types being edited are prepared for that state first,
 * then Scan steps through the whole device and flushes the module, and only then are the entries
 * read. The type that starts at byte 0 is chosen before the other signatures are listed, because
 * the list treats its entries differently.
 */
#include "scan/raw/raw_sample_check.h"

#include <algorithm>
#include <memory>

#include "base/format.h"
#include "base/mem.h"
#include "device/device.h"
#include "scan/full_scan_loop.h"
#include "scan/raw/raw_scan_module.h"
#include "scan/raw/raw_search.h"
#include "scan/scan_controller.h"

namespace zova {
namespace {

// The list of other signatures is built while shorter than this, and kept
// to the longer limit.
constexpr size_t kOthersBuildLimit = 250;
constexpr size_t kOthersLimit = 255;

// An entry's position is that of its signature: one found at byte 257 for a type whose sigBase is
// 257 belongs to a file that starts at 0.
int64_t StartOf(const RawFileType& t, const RawFoundFile& f) { return f.position - t.sigBase; }

// Callers read found[0] right after this check, so it must keep refusing types with no entries.
bool Listable(const RawFileType& t) {
  return !t.name.empty() && !t.found.empty() && !t.auxiliaryType && !(t.endMarkerType && t.altExt.empty());
}

std::string Position(int64_t at) {
  char text[32];
  ArgRecord a;
  a.u64(uint64_t(at));
  FormatNarrow(text, " @%~I", a, int(sizeof text) - 1);
  return text;
}

// The scan of the whole device by the raw module alone; false when it could
// not be set up.
bool Scan(DeviceScanState& s, const RawSampleProgress& progress, bool& aborted) {
  // The sample's last sector counts even when the file ends inside it: the
  // scan reads it whole, zeros behind the file's end.
  const int64_t sb = s.sectorBytes ? s.sectorBytes : kScanDefaultSectorBytes;
  // With 512-byte sectors a sample of 1000 bytes becomes (1000 + 511) / 512 * 512 = 1024. This
  // comes before the range below is taken from the device's sectors.
  s.deviceBytes = (s.deviceBytes + sb - 1) / sb * sb;
  s.run.rangeFirstSector = 0;
  s.run.rangeEndSector = ScanDeviceSectors(s);
  s.run.rangeStartByte = 0;
  s.run.rangeEndByte = s.run.rangeEndSector * s.sectorBytes;
  s.modules.selectedModules = kScanMaskRaw;
  DevScanSetBlockSectors(s);
  DevScanActivateModules(s, true);
  s.run.auxBufferSize = s.run.scanBufferSize;
  s.run.scanBuffer = static_cast<uint8_t*>(MemAllocPages(s.run.scanBufferSize));
  s.run.auxBuffer = static_cast<uint8_t*>(MemAlloc(s.run.auxBufferSize));
  if (!s.run.scanBuffer || !s.run.auxBuffer) return false;
  FullScanStartGeometry(s, true);
  s.run.readEnabled = true;
  s.run.runState = ScanRunState::kRunning;
  while (s.run.runState == ScanRunState::kRunning) {
    FullScanStep(s);
    // At least 1, so that an empty range does not divide by zero.
    const int64_t total = std::max<int64_t>(s.run.rangeEndSector, 1);
    const int32_t percent = int32_t(std::min<int64_t>(100, s.run.scanPosition * 100 / total));
    if (progress && progress(s.rawTypes.foundFiles, percent)) {
      aborted = true;
      break;
    }
  }
  s.run.runState = ScanRunState::kIdle;
  // Reached after an abort too, so the entries found up to then are flushed before they are
  // reported.
  if (RawScanModule* raw = RawScanModuleOf(s)) raw->Flush();
  return true;
}

void ListOthers(const DeviceScanState& s, RawSampleReport& r) {
  const RawTypeTable& table = s.rawTypes;
  const int32_t count = std::min(table.typeCount, kRawTypeSlots);
  for (int32_t t = kRawFirstFileType; t < count && r.others.size() < kOthersBuildLimit; ++t) {
    const RawFileType& e = table.types[size_t(t)];
    if (!Listable(e)) continue;
    const bool main = t == r.mainType;
    // Its only entry is already reported as the main file.
    if (main && e.found.size() == 1) continue;
    std::string item = (r.others.empty() ? "" : "; ") + e.name + "(" + std::to_string(e.found.size()) + ")";
    if (!main) {
      item += Position(StartOf(e, e.found[0]));
    } else {
      for (int32_t i = 1; i < int32_t(e.found.size()) && item.size() < kOthersBuildLimit; ++i) {
        item += Position(StartOf(e, e.found[size_t(i)]));
        if (RawFileEnd(s, t, i, 0).status > 0) {
          item += "+EOF";
          break;
        }
      }
    }
    r.others += item;
  }
  // The loops check the length only before they add, so a list of 249 characters can still grow
  // past the limit and is cut here, perhaps within an item.
  if (r.others.size() > kOthersLimit) r.others.resize(kOthersLimit);
}

}  // namespace

RawSampleReport RawTestSample(DeviceObject& device, RawTypeList& types, const RawSampleProgress& progress) {
  RawSampleReport r;
  // Taken from the device because Scan rounds the state's own size up to whole sectors.
  r.sampleBytes = DevSizeBytes(device);
  std::unique_ptr<DeviceScanState> s(DeviceScanStateCreateUnlinked(&device));
  if (!s || !RawScanSetup(*s)) return r;
  RawTypeListPrepare(RawSearchOf(*s).list, types, false, true);
  RawTypesReset(*s);
  if (!Scan(*s, progress, r.aborted)) return r;
  const int32_t count = std::min(s->rawTypes.typeCount, kRawTypeSlots);
  // The lowest type index wins when several types start at byte 0; only each type's first entry is
  // looked at.
  for (int32_t t = kRawFirstFileType; t < count && r.mainType == 0; ++t) {
    const RawFileType& e = s->rawTypes.types[size_t(t)];
    if (Listable(e) && StartOf(e, e.found[0]) == 0) {
      r.mainType = t;
      r.mainName = e.name;
      r.mainEnd = RawFileEnd(*s, t, 0, 0);
    }
  }
  ListOthers(*s, r);
  return r;
}

}  // namespace zova
