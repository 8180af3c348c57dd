#pragma once
// The devices the shell opened for its windows, each with the partition
// code's view of it (which holds the partition list), found by the pointer
// the windows are bound to; collecting and releasing them, and letting go of
// everything that holds texts of the current language.
#include <cstdint>
#include <vector>

#include "device/device.h"
#include "partition/device_part.h"

namespace zova {

class MainWindow;

struct ShellDevice {
  explicit ShellDevice(DeviceObject* opened) : device(opened), part(*opened) {}

  DeviceObject* device;
  DeviceObjectPart part;
  int32_t partitionViewMode = 0;  // 1 or 2 once the partitions were asked for
  int32_t seenChangeSeq = 0;      // the change sequence the windows were last told of
};

// Opens the descriptor as a device of the shell; null when it cannot be
// opened. Either way the caller's copy is cleared: the device owns the
// reference, or it was dropped.
DeviceObject* ShellDeviceOpen(DeviceDescriptor& descriptor);
// A composite device; the set is the device's, or released on failure.
DeviceObject* ShellDeviceOpenSet(RaidSet& set);
// Null for a device the shell did not open.
ShellDevice* ShellDeviceFind(const DeviceObject* device);
int32_t ShellDeviceCount();

// Frees the device's partition list and closes it; the variable becomes
// null. A pointer the shell did not open is only forgotten.
void DevReleaseAll(DeviceObject*& device);
// The device when given, else every device bound to a window, each once;
// withComposites adds the composite devices of the windows that are built
// on the given device (calculated sets aside).
std::vector<DeviceObject*> CollectDevices(MainWindow* app, DeviceObject* device, bool withComposites = false);
// Unbinds and releases every bound device without asking (the main
// window going away).
void ReleaseBoundDevices(MainWindow* app);
// Before a language change: the cached dialogs and the device layer's
// current-device state go; the devices stay open and bound.
void CloseAllDevices();

}  // namespace zova
