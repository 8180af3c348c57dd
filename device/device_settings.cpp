/*
 * Holds the device layer's one shared settings record and turns raw size values into ones within
 * limits.
 */
#include "device/device_settings.h"

#include <algorithm>

namespace zova {
namespace {

constexpr uint32_t kMinDiskCacheBytes = 2048;
constexpr uint32_t kMaxDiskCacheBytes = 1073741824;
constexpr uint32_t kMinMaxModBytes = 2048;

}  // namespace

DeviceSettings& DevSettings() {
  static DeviceSettings settings;
  return settings;
}

uint32_t DiskCacheSizeFromSetting(uint32_t value) {
  if (value == 0) return 0;
  // Doubling turns 3000 into 4096; stopping at 1 GiB keeps the 32-bit size from overflowing.
  uint32_t size = kMinDiskCacheBytes;
  while (size < value && size < kMaxDiskCacheBytes) size *= 2;
  return size;
}

uint32_t MaxModSizeFromSetting(uint32_t inForce, uint32_t value) {
  return std::max(std::min(inForce, value), kMinMaxModBytes);
}

}  // namespace zova
