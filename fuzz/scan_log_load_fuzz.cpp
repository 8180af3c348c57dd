// A whole scan log from random bytes, loaded as the Full Scan loads it for
// a disk of 4096 sectors that holds a scan already, with a probe scanner
// for every kind. A log that loads leaves a state whose range lies on the
// device, whose grid keeps the pass rules and whose focus names a result;
// a log that is refused leaves the old state on the device untouched.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <memory>
#include <vector>

#include "base/text_reader.h"
#include "scan/full_scan_loop.h"
#include "scan/scan_controller.h"
#include "scan/scan_controller_test_support.h"
#include "scan/scan_log_load.h"

namespace {

constexpr uint32_t kLineLimit = 16384;
constexpr int64_t kSectors = 4096;

void Check(bool ok) {
  if (!ok) std::abort();
}

bool PowerOfTwo(int64_t v) { return v > 0 && (v & (v - 1)) == 0; }

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  static zova::test::ProbeMakers makers;
  std::vector<char> text(data, data + size);
  text.push_back(0);
  std::vector<char> line(kLineLimit + 1, 0);
  std::unique_ptr<zova::DeviceObject> device = zova::BareDevice(kSectors, 512);
  zova::DeviceScanState* old = zova::DeviceScanStateCreate(device.get());
  old->run.scanPosition = 77;
  zova::TextReader reader;
  Check(zova::TextReaderInit(&reader, false, 0, 0, '[', kLineLimit, int64_t(size), text.data()));
  zova::TextReaderReadLineEx(&reader, line.data(), true);
  zova::DeviceScanState* loaded = nullptr;
  const bool ok = zova::DevScanLoadLog(nullptr, false, device.get(), loaded, line.data(), &reader, u"T:\\f.log",
                                       nullptr);
  zova::TextReaderClose(&reader);
  zova::DeviceScanState* now = zova::DeviceScanStateOf(*device);
  if (!ok) {
    Check(loaded == nullptr && now == old && old->run.scanPosition == 77);
    return 0;
  }
  Check(loaded == now && now != nullptr);
  const zova::DeviceScanState& s = *now;
  Check(s.run.rangeFirstSector >= 0 && s.run.rangeFirstSector < s.run.rangeEndSector && s.run.rangeEndSector <= kSectors);
  Check(s.run.blockSectors > 0);
  if (s.run.jumpStep != 0) {
    Check(s.run.jumpStep >= int64_t(s.run.blockSectors) && s.run.jumpStep % s.run.blockSectors == 0 &&
          PowerOfTwo(s.run.jumpStep / s.run.blockSectors));
    Check(s.run.passShift == 0 || s.run.passShift == s.run.jumpStep / 2);
  }
  Check(s.results.sortMode >= 0 && s.results.sortMode <= 7);
  Check(s.run.scannedSectors >= 0 && s.run.scannedSectors <= s.run.rangeEndSector - s.run.rangeFirstSector);
  if (s.results.focusSlot >= 0) {
    const zova::ScanModuleBase* m = s.modules.moduleSlots[size_t(s.results.focusSlot)];
    Check(m != nullptr && (s.results.focusItem < 0 || s.results.focusItem < m->displayCount));
  }
  uint32_t kinds = 0;
  for (int32_t i = 0; i < s.modules.moduleSlotCount; ++i)
    if (const zova::ScanModuleBase* m = s.modules.moduleSlots[size_t(i)]) {
      Check((kinds & (1u << m->kind)) == 0);  // one module a kind
      kinds |= 1u << m->kind;
    }
  return 0;
}
