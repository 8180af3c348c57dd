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
  old->scanPosition = 77;
  zova::TextReader reader;
  Check(zova::TextReaderInit(&reader, false, 0, 0, '[', kLineLimit, int64_t(size), text.data()));
  zova::TextReaderReadLineEx(&reader, line.data(), true);
  zova::DeviceScanState* loaded = nullptr;
  const bool ok = zova::DevScanLoadLog(nullptr, false, device.get(), loaded, line.data(), &reader, u"T:\\f.log",
                                       nullptr);
  zova::TextReaderClose(&reader);
  zova::DeviceScanState* now = zova::DeviceScanStateOf(*device);
  if (!ok) {
    Check(loaded == nullptr && now == old && old->scanPosition == 77);
    return 0;
  }
  Check(loaded == now && now != nullptr);
  const zova::DeviceScanState& s = *now;
  Check(s.rangeFirstSector >= 0 && s.rangeFirstSector < s.rangeEndSector && s.rangeEndSector <= kSectors);
  Check(s.blockSectors > 0);
  if (s.jumpStep != 0) {
    Check(s.jumpStep >= int64_t(s.blockSectors) && s.jumpStep % s.blockSectors == 0 &&
          PowerOfTwo(s.jumpStep / s.blockSectors));
    Check(s.passShift == 0 || s.passShift == s.jumpStep / 2);
  }
  Check(s.sortMode >= 0 && s.sortMode <= 7);
  Check(s.scannedSectors >= 0 && s.scannedSectors <= s.rangeEndSector - s.rangeFirstSector);
  if (s.focusSlot >= 0) {
    const zova::ScanModuleBase* m = s.moduleSlots[size_t(s.focusSlot)];
    Check(m != nullptr && (s.focusItem < 0 || s.focusItem < m->displayCount));
  }
  uint32_t kinds = 0;
  for (int32_t i = 0; i < s.moduleSlotCount; ++i)
    if (const zova::ScanModuleBase* m = s.moduleSlots[size_t(i)]) {
      Check((kinds & (1u << m->kind)) == 0);  // one module a kind
      kinds |= 1u << m->kind;
    }
  return 0;
}
