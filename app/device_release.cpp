/*
 * Keeps the list of devices the shell has open and takes them down with their users first and the
 * device last. The two open functions hand a descriptor or a set to DevOpen and add an entry on
 * success; windows store the raw DeviceObject pointer, and ShellDeviceFind maps it back to its
 * entry. DevReleaseAll removes one entry but does not touch the windows, so a caller such as
 * ReleaseBoundDevices must unbind them first.
 */
#include "app/device_release.h"

#include <algorithm>
#include <memory>

#include "app/editor_commands.h"
#include "app/full_scan_command.h"
#include "app/main_window.h"
#include "app/old_search.h"
#include "app/select_disk.h"
#include "app/volume_open.h"
#include "device/desc_release.h"
#include "device/io_log.h"
#include "device/layer.h"
#include "device/raid_set.h"
#include "partition/ui/partitions_dialog.h"
#include "raid/ui/construct_dialog.h"
#include "scan/scan_entry.h"
#include "scan/ui/scan_run.h"
#include "ui/multi_panel.h"

namespace zova {
namespace {

std::vector<std::unique_ptr<ShellDevice>>& Devices() {
  // Held through unique_ptr so that a ShellDevice pointer handed out earlier stays valid when the
  // vector grows or another entry is erased.
  static std::vector<std::unique_ptr<ShellDevice>> devices;
  return devices;
}

void AddOnce(std::vector<DeviceObject*>& list, DeviceObject* device) {
  if (device && std::find(list.begin(), list.end(), device) == list.end()) list.push_back(device);
}

// An I/O log file chosen before any device logs the first one opened.
void TakeWaitingIoLog(DeviceObject& device) {
  bool log = false, raw = false;
  if (DevIoLogPending(&log, &raw)) DevRollbackFileOpen(&device, nullptr, log, raw);
}

}  // namespace

DeviceObject* ShellDeviceOpen(DeviceDescriptor& descriptor) {
  DeviceObject* device = DevOpen(descriptor);
  if (!device) {
    DescRelease(descriptor);
    descriptor = DeviceDescriptor{};
    return nullptr;
  }
  // Cleared without DescRelease: the device now owns the reference, and releasing it here would
  // drop it twice.
  descriptor = DeviceDescriptor{};
  Devices().push_back(std::make_unique<ShellDevice>(device));
  TakeWaitingIoLog(*device);
  return device;
}

DeviceObject* ShellDeviceOpenSet(RaidSet& set) {
  DeviceObject* device = DevOpen(set);
  if (!device) {
    DevListRelease(set);
    return nullptr;
  }
  Devices().push_back(std::make_unique<ShellDevice>(device));
  TakeWaitingIoLog(*device);
  return device;
}

ShellDevice* ShellDeviceFind(const DeviceObject* device) {
  if (!device) return nullptr;
  // Just addresses are compared, so a pointer to a device already closed is not followed.
  for (const auto& entry : Devices())
    if (entry->device == device) return entry.get();
  return nullptr;
}

int32_t ShellDeviceCount() { return int32_t(Devices().size()); }

void DevReleaseAll(DeviceObject*& device) {
  auto& devices = Devices();
  const auto found = std::find_if(devices.begin(), devices.end(),
                                  [&](const std::unique_ptr<ShellDevice>& entry) { return entry->device == device; });
  // Cleared after the search, because the lambda reads the variable by reference.
  device = nullptr;
  if (found == devices.end()) return;
  CloseVolumeOfDevice((*found)->device);
  // Its volume closed, nothing reads the device's scan any more.
  ReleaseAdoptedScanStates();
  DevScanReleaseResults(*(*found)->device);
  // The cached partitions dialogs may still point into this device's list.
  PartDialogsFree();
  if (PartitionList* list = (*found)->part.partitionList) PartDialogForgetList(*list);
  // Taken out of the list before the erase, which would otherwise destroy the entry at once; found
  // is invalid afterwards.
  std::unique_ptr<ShellDevice> released = std::move(*found);
  devices.erase(found);
  DeviceObject* object = released->device;
  released.reset();  // the partition list first, while the device is open
  DevClose(object);
}

// With disk A in one window and a stripe set built on A in another, a call for A gives A alone,
// with withComposites A and then the set, and a call for null gives both in window order.
std::vector<DeviceObject*> CollectDevices(MainWindow* app, DeviceObject* device, bool withComposites) {
  std::vector<DeviceObject*> list;
  AddOnce(list, device);
  if (device && !withComposites) return list;
  for (int32_t i = 0; i < app->windowCount; ++i) {
    DeviceObject* bound = app->windows[i]->device;
    if (!device) {
      AddOnce(list, bound);
      continue;
    }
    const ShellDevice* base = ShellDeviceFind(device);
    const ShellDevice* shell = ShellDeviceFind(bound);
    if (!base || !shell || shell == base || !IsCompositeDevice(*shell->device)) continue;
    if (shell->device->raidSet.flags & kRaidCalculated) continue;
    if (DevHasMember(*shell->device, base->device, nullptr)) AddOnce(list, bound);
  }
  return list;
}

void ReleaseBoundDevices(MainWindow* app) {
  // The list is gathered before any window is unbound. The loop variable is a copy, so
  // DevReleaseAll clears that copy and the windows' pointers have to be cleared by hand.
  for (DeviceObject* device : CollectDevices(app, nullptr)) {
    for (int32_t i = 0; i < app->windowCount; ++i) {
      if (app->windows[i]->device != device) continue;
      // An editor's records hold the device's reader: they go first.
      CloseEditorPanels(app->windows[i]);
      app->windows[i]->device = nullptr;
    }
    DevReleaseAll(device);
  }
}

void CloseAllDevices() {
  // The views the scanners keep open carry the old language's texts.
  for (const std::unique_ptr<ShellDevice>& entry : Devices())
    if (DeviceScanState* state = DeviceScanStateOf(*entry->device)) DevScanFreeModuleObjects(*state);
  DevScanDone();
  OldSearchWindowsDone();
  PartDialogsFree();
  SelectDiskDialogFree();
  RaidDialogFree();
  DevCloseCurrent();
}

}  // namespace zova
