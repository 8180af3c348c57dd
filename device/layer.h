#pragma once
// The device layer's start and stop, and the test whether two devices
// reach the same physical device.
#include <cstdint>

#include "device/descriptor.h"
#include "device/device.h"

namespace zova {

// Called with a descriptor and whether a missing file may be created; 0 or
// a DOS error code.
using DescriptorProbeHook = int (*)(DeviceDescriptor& d, bool create);
DescriptorProbeHook& DevDescriptorProbeHook();

// The seed of the program's random numbers: hour, minute, second and
// hundredths from the most significant byte down.
uint32_t& ProgramRandomSeed();

void DevLayerInit();
// Drops the windows the layer keeps between uses; safe to repeat.
void DevCloseCurrent();
// Frees the global lists; safe to repeat.
void DevLayerDone();

// One of the set's members is the descriptor, or the device, or shares a
// member with it (device a set itself).
bool DevHasMember(const DeviceObject& set, const DeviceObject* device, const DeviceDescriptor* descriptor);
// Two device objects reach the same device; direct when they use the same
// sector numbers (a set and its members never do).
bool DevSameDevice(const DeviceObject& a, const DeviceObject& b, uint8_t& direct);

}  // namespace zova
