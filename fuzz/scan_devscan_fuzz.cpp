// The "[devscan]" section of a scan log from random bytes, read as the log
// loader reads it (or as the first section of an old search log). Whatever
// the keys say, reading must not crash, every value it takes stays inside
// the bounds the full-scan loop relies on, and the coverage answers over the
// grid read stay inside the range, and the track check of a load over them
// keeps its arithmetic in bounds.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <memory>
#include <vector>

#include "base/text_reader.h"
#include "scan/full_scan_loop.h"
#include "scan/scan_coverage.h"
#include "scan/scan_log.h"
#include "scan/scan_track.h"

namespace {

constexpr uint32_t kLineLimit = 16384;
constexpr int64_t kGridBound = int64_t(1) << 46;

void Check(bool ok) {
  if (!ok) std::abort();
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  std::vector<char> text(data, data + size);
  text.push_back(0);
  std::vector<char> line(kLineLimit + 1, 0);
  zova::TextReader reader;
  Check(zova::TextReaderInit(&reader, false, 0, 0, '[', kLineLimit, int64_t(size), text.data()));
  std::unique_ptr<zova::DeviceScanState> state(zova::DeviceScanStateCreate(nullptr));
  zova::DeviceScanState& s = *state;
  zova::DevScanKeysRead keys;
  const bool devscan = zova::TextReaderFindSection(&reader, zova::kDevScanHeader, line.data());
  if (!devscan) zova::TextReaderRewind(&reader, line.data());
  s.logReader = &reader;
  zova::ReadDevScanSection(s, &reader, line.data(), keys, !devscan);
  s.logReader = nullptr;
  zova::TextReaderClose(&reader);
  Check(s.run.rangeStartByte >= 0 && s.run.rangeEndByte >= s.run.rangeStartByte);
  for (int64_t v : {s.run.jumpStep, s.run.passFirst, s.run.passShift, s.run.scanPosition}) Check(v >= 0 && v <= kGridBound);
  Check(s.modules.selectedModules < (1u << zova::kScanKindCount));
  Check(s.save.autoSaveInterval >= 0 && s.save.autoSaveAtStopFrom >= 0);
  Check(keys.logSectorBytes <= 65536);
  Check(keys.deviceText.size() <= 1023);
  // The grid as the loader converts it for 512-byte sectors.
  s.run.rangeFirstSector = s.run.rangeStartByte / 512;
  s.run.rangeEndSector = s.run.rangeEndByte / 512;
  const int64_t span = s.run.rangeEndSector - s.run.rangeFirstSector;
  const int64_t covered = zova::ScanSectorsCovered(s, s.run.rangeFirstSector, s.run.rangeEndSector);
  Check(covered >= 0 && covered <= span);
  zova::ScanStateUpdateScanned(s);
  Check(s.run.scannedSectors >= 0 && s.run.scannedSectors <= span);
  const int32_t c = zova::ScanRangeCoverage(s, s.modules.selectedModules, s.run.rangeStartByte, s.run.rangeEndByte);
  Check(c == zova::kCoverageNone || c == zova::kCoverageFull || c == zova::kCoveragePartial);
  if (s.run.jumpStep > 0) zova::ScanPassFirstPosition(s, s.run.rangeFirstSector);
  // The track check of a load runs over what was read.
  s.pendingTrackFlags |= zova::kTrackLoaded;
  zova::ScanStateTrackUpdate(s);
  return 0;
}
