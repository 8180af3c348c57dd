#pragma once
// The settings the device layer reads, filled from the settings file through
// the keys the layer registers; the layer itself only reads them.
#include <cstdint>

namespace zova {

constexpr uint32_t kDefaultDiskCacheBytes = 1048576;
constexpr uint32_t kDefaultMaxModBytes = 209715200;
constexpr uint32_t kDefaultReadAheadBytes = 1048576;

struct DeviceSettings {
  bool displayChs = false;                          // "displayCHS="
  uint32_t diskCacheBytes = kDefaultDiskCacheBytes;  // "diskcache=", 0 = no cache
  bool diskCacheForce = false;                      // "diskcacheforce="
  uint32_t maxModBytes = kDefaultMaxModBytes;       // "diskmaxmodsize="
  bool devloadEditMode = false;                     // "devload_editmode="
  bool devopenEditMode = false;                     // "devopen_editmode="
  bool readOnly = false;                            // "readonly="
  uint32_t readAheadBytes = kDefaultReadAheadBytes;  // "dblbuffer="
  bool holdChanges = true;                          // "holdchanges="
  bool applyIoParams = false;                       // "devapply_ioparamsopt="
  bool applyEditMode = false;                       // "devapply_editmodeopt="
  bool ataResetDetect = false;                      // "ataresetdetect="
  int32_t errorPopupOnTry = -1;                     // "deviopopupontry=" / "deviopopdelay="
  int32_t errorPopupDelayMs = 2000;                 // "deviopopupdelay="
  bool expertMode = false;                          // "master="
};

DeviceSettings& DevSettings();

// The keys of this record, of the I/O parameter defaults, the ATA settings
// and the excluded devices (base/settings_registry.h).
void RegisterDeviceSettings();

// A "diskcache=" value as the cache size: 0 stays 0 (no cache); anything
// else becomes the smallest power of two from 2048 that is not below it, at
// most 1 GiB.
uint32_t DiskCacheSizeFromSetting(uint32_t value);
// A "diskmaxmodsize=" value can only lower the limit in force, and never
// below 2048 bytes.
uint32_t MaxModSizeFromSetting(uint32_t inForce, uint32_t value);

}  // namespace zova
