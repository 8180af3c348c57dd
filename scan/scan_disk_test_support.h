#pragma once
// Test support for the full scan over real images: a headless machine whose
// disk 80h is an image and whose drive T: is a temporary folder, a scan
// state set up as the controller sets one up, the blocks the probes were
// handed as pieces, the pass order of the jumping scan as a model, a log
// loader for resumed scans.
#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <string>
#include <utility>
#include <vector>

#include "base/dos_wide.h"
#include "base/mem.h"
#include "base/text_reader.h"
#include "device/device_layer_test_support.h"
#include "device/test_image_machine.h"
#include "device/test_open_device.h"
#include "host/machine.h"
#include "host/test_temp_folder.h"
#include "scan/full_scan_loop.h"
#include "scan/scan_log.h"
#include "scan/scan_test_support.h"

namespace zova::test {

class ScanDisk {
 public:
  ScanDisk(const std::filesystem::path& image, const TempFolder& folder)
      : machine_({image.string()}, folder.path().string()) {
    if (machine_.ok()) device_ = OpenBiosDisk(0x80);
  }
  DeviceObject* device() { return device_.get(); }
  Machine& machine() { return machine_.machine(); }

 private:
  ImageMachine machine_;
  DeviceLayerUp layer_;
  DevicePtr device_;
};

struct ScanSetup {
  int64_t first = 0;
  int64_t end = -1;  // -1: the device's end
  uint32_t blockSectors = 8192;
  uint32_t bufferBytes = 0;  // 0: one block and the overlap
  uint32_t overlapSectors = 0;
  bool linear = false;
};

inline void GiveBuffers(DeviceScanState& s, uint32_t bytes) {
  MemFreeAndNil(s.run.scanBuffer);
  MemFreeAndNil(s.run.auxBuffer);
  s.run.scanBuffer = static_cast<uint8_t*>(MemAlloc(bytes));
  s.run.scanBufferSize = bytes;
  s.run.bufferFilled = 0;
  s.run.bufferSkippedTail = 0;
}

// A running scan of the range, in the device's scan-state link.
inline DeviceScanState* StartScan(DeviceObject* device, const ScanSetup& setup) {
  DeviceScanState* s = DeviceScanStateCreate(device);
  const int64_t sectors = ScanDeviceSectors(*s);
  s->run.rangeFirstSector = setup.first;
  s->run.rangeEndSector = setup.end < 0 ? sectors : setup.end;
  s->run.rangeStartByte = s->run.rangeFirstSector * s->sectorBytes;
  s->run.rangeEndByte = s->run.rangeEndSector * s->sectorBytes;
  s->run.blockSectors = setup.blockSectors;
  s->run.overlapSectors = setup.overlapSectors;
  GiveBuffers(*s, setup.bufferBytes ? setup.bufferBytes
                                    : (setup.blockSectors + setup.overlapSectors) * s->sectorBytes);
  FullScanStartGeometry(*s, setup.linear);
  s->run.readEnabled = true;
  s->run.runState = ScanRunState::kRunning;
  return s;
}

inline ProbeScanModule* AddActiveProbe(DeviceScanState& s, int32_t kind) {
  ProbeScanModule* p = AddProbe(s, kind);
  if (p) {
    p->active = true;
    s.modules.selectedModules |= 1u << kind;
  }
  return p;
}

// Steps until the scan stops; false when it did not within the limit.
inline bool RunToStop(DeviceScanState& s, int64_t limit = 10000000) {
  for (int64_t i = 0; i < limit; ++i) {
    if (s.run.runState != ScanRunState::kRunning) return true;
    FullScanStep(s);
  }
  return false;
}

using Pieces = std::vector<std::pair<int64_t, int64_t>>;  // sectors [first, end)

// The handed-over sub-reads joined into their blocks.
inline Pieces PiecesOf(const std::vector<ProbeScanModule::Block>& blocks, uint32_t sectorBytes) {
  Pieces out;
  int64_t run = -1;
  for (const ProbeScanModule::Block& b : blocks) {
    const int64_t end = b.sector + (b.valid + b.skipped) / sectorBytes;
    if (!out.empty() && run == b.runStart && out.back().second == b.sector)
      out.back().second = end;
    else
      out.push_back({b.sector, end});
    run = b.runStart;
  }
  return out;
}

// The blocks of the jumping scan over [first, end) in the order of the
// passes, from the pass rules alone.
inline Pieces JumpingOrder(int64_t first, int64_t end, int64_t block) {
  int64_t step = block;
  while (step < end) step *= 2;
  if (block > first) step *= 2;
  step = std::max(step, 2 * block);
  Pieces out;
  for (int64_t shift = 0;;) {
    for (int64_t g = shift; g < end; g += step) {
      const int64_t lo = std::max(g, first), hi = std::min(g + block, end);
      if (lo < hi) out.push_back({lo, hi});
    }
    if (shift == 0) {
      shift = step / 2;
      continue;
    }
    step /= 2;
    if (step < 2 * block) break;
    shift = step / 2;
  }
  return out;
}

// Reads a log back as the loader does for a device of the same sector size:
// the "[devscan]" keys, the grid in sectors, and a probe for every
// "[probeK]" section.
inline DeviceScanState* LoadScanLog(DeviceObject* device, const char16_t* path, DevScanKeysRead* keysOut = nullptr) {
  const int handle = DosOpenWide(path, 0);
  EXPECT_NE(handle, kDosNoHandle);
  if (handle == kDosNoHandle) return nullptr;
  constexpr uint32_t kLine = 16384;
  TextReader reader{};
  std::vector<char> line(kLine + 1, 0);
  TextReaderOpenBuf(&reader, uint16_t(handle), nullptr, 0, '[', kLine);
  DeviceScanState* s = DeviceScanStateCreate(device);
  DevScanKeysRead keys;
  EXPECT_TRUE(TextReaderFindSection(&reader, kDevScanHeader, line.data()));
  s->logReader = &reader;
  ReadDevScanSection(*s, &reader, line.data(), keys, false);
  s->run.rangeFirstSector = s->run.rangeStartByte / s->sectorBytes;
  s->run.rangeEndSector = s->run.rangeEndByte / s->sectorBytes;
  while (std::string(line.data()).rfind("[probe", 0) == 0) {
    ProbeScanModule* p = AddActiveProbe(*s, std::stoi(line.data() + 6));
    line[0] = 0;
    while (TextReaderReadLine(&reader, line.data()))
      if (p && std::string(line.data()).rfind("probe_found=", 0) == 0) p->found = std::stoll(line.data() + 12);
  }
  if (keys.moduleStatesRead) s->modules.moduleStates = keys.moduleStates;
  if (keys.selectedKindRead)
    for (int32_t i = 0; i < s->modules.moduleSlotCount; ++i)
      if (s->modules.moduleSlots[size_t(i)] && s->modules.moduleSlots[size_t(i)]->kind == keys.selectedKind)
        s->results.focusSlot = int16_t(i);
  if (keys.openPagesRead)
    for (int32_t i = 0; i < s->modules.moduleSlotCount; ++i)
      if (ScanModuleBase* m = s->modules.moduleSlots[size_t(i)])
        m->openPages = uint16_t(keys.openPages[size_t(m->kind)]);
  s->logReader = nullptr;
  TextReaderClose(&reader);
  s->run.positionMoved = true;
  ScanStateUpdateScanned(*s);
  s->run.rangeSet = !ScanStateIsComplete(*s);
  if (keysOut) *keysOut = keys;
  return s;
}

}  // namespace zova::test
