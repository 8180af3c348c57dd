#include "device/layer.h"

#include "base/dos_system.h"
#include "device/image_list.h"
#include "device/image_reopen.h"
#include "device/script.h"

namespace zova {

DescriptorProbeHook& DevDescriptorProbeHook() {
  static DescriptorProbeHook hook = nullptr;
  return hook;
}

uint32_t& ProgramRandomSeed() {
  static uint32_t seed = 0;
  return seed;
}

void DevLayerInit() {
  uint16_t hour = 0, minute = 0, second = 0, hundredths = 0;
  if (DosGetTime(&hour, &minute, &second, &hundredths)) {
    ProgramRandomSeed() = uint32_t(hour & 0xFF) << 24 | uint32_t(minute & 0xFF) << 16 |
                          uint32_t(second & 0xFF) << 8 | uint32_t(hundredths & 0xFF);
  }
  DevDescriptorProbeHook() = DevProbeDescriptor;
  InstallIoScriptHooks();
}

void DevCloseCurrent() {
  // The parameters dialog and the script editor are not cached by this
  // layer yet; there is nothing kept between uses.
}

void DevLayerDone() {
  DevCloseCurrent();
  ImageListFree();
}

bool DevHasMember(const DeviceObject& set, const DeviceObject* device, const DeviceDescriptor* descriptor) {
  if (!descriptor && device && !IsCompositeDevice(*device)) descriptor = &device->descriptor;
  for (const DeviceListEntry& e : set.raidSet.members) {
    if (descriptor ? DevSameDescriptor(*descriptor, e.descriptor) : DevHasMember(*device, nullptr, &e.descriptor))
      return true;
  }
  return false;
}

bool DevSameDevice(const DeviceObject& a, const DeviceObject& b, uint8_t& direct) {
  if (&a == &b) {
    direct = 1;
    return true;
  }
  direct = 0;
  if (IsCompositeDevice(a)) return DevHasMember(a, &b, nullptr);
  if (IsCompositeDevice(b)) return DevHasMember(b, &a, nullptr);
  const bool same = DevSameDescriptor(a.descriptor, b.descriptor);
  direct = same ? 1 : 0;
  return same;
}

}  // namespace zova
