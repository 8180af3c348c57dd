#pragma once
// Listing the units an interface offers, describing one unit into a
// descriptor by probing its back end, and opening image files.
#include <bitset>
#include <cstdint>

#include "device/descriptor.h"
#include "device/descriptor_line.h"

namespace zova {

constexpr int kDevMaxUnits = 2048;

// Describe and open flags beside the option bits: take the defaults.
constexpr uint32_t kDevFlagDefaults = 0x8000;
constexpr uint32_t kDevFlagsUnset = 0xFFFFFFFF;

// The units of one interface the "exclude=" key names.
using DevUnitSet = std::bitset<256>;
DevUnitSet& DevExcludedAtaDevices();
DevUnitSet& DevExcludedBiosDrives();
DevUnitSet& DevExcludedDosDrives();

// The count; units of the image interface are -1 (another file) and the
// list indexes. defaultUnit is -1 until a unit qualifies.
int DevEnumUnits(DevInterface interface, int32_t* units, int32_t* defaultUnit);

bool DevDescribeUnit(DeviceDescriptor& d, DevInterface interface, int32_t accessChoice, int32_t unit, uint32_t flags);
bool DevOpenImageFile(DevInterface interface, int32_t accessChoice, uint32_t flags, DeviceDescriptor& d,
                      const char16_t* path);

// The back ends as descriptor text lines reach them.
class DeviceProber : public DescriptorOpener {
 public:
  bool DevDescribeUnit(DeviceDescriptor& d, DevInterface interface, int32_t choice, int32_t unit,
                       uint32_t flags) override;
  bool DevOpenImageFile(DeviceDescriptor& d, int32_t choice, uint32_t flags, const char16_t* path) override;
};

}  // namespace zova
