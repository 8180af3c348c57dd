/*
 * Converts packed disc times to sector numbers, and milliseconds to timeout units and back.
 */
#include "device/device_units.h"

namespace zova {
namespace {

constexpr int32_t kFramesPerSecond = 75;
constexpr int32_t kFramesPerMinute = 60 * kFramesPerSecond;
constexpr int32_t kLeadInFrames = 150;

}  // namespace

int32_t MsfToLba(uint32_t packed) {
  // 0x000200, two seconds, gives 150 - 150 = 0; 0x010000, one minute, gives 4350.
  const int32_t lba = int32_t((packed >> 16) & 0xFF) * kFramesPerMinute + int32_t((packed >> 8) & 0xFF) * kFramesPerSecond +
                      int32_t(packed & 0xFF) - kLeadInFrames;
  return lba < 0 ? 0 : lba;
}

int32_t MsToTimeoutUnits(int32_t ms) {
  // 14 ms gives 1 unit and 15 ms gives 2; the product needs 64 bits.
  const int32_t units = int32_t((int64_t(ms) * 100 + 500) / 1000);
  return units == 0 ? 1 : units;
}

int32_t TimeoutUnitsToMs(int32_t units) { return int32_t((int64_t(units) * 1000 + 50) / 100); }

}  // namespace zova
