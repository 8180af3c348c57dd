#include "scan/scan_entry.h"

#include <memory>

#include "scan/scan_controller.h"
#include "scan/scan_module.h"
#include "scan/scan_window_link.h"

namespace zova {

bool DeviceHasOpenObjects(DeviceObject& device) { return ScanControllerUiInstalled().DeviceHasOpenObjects(device); }

void DevScanReleaseResults(DeviceObject& device) {
  DeviceScanState* current = DeviceScanStateOf(device);
  if (!current) return;
  ScanControllerUi& ui = ScanControllerUiInstalled();
  if (View* window = ui.BoundWindow(*current)) ui.UnbindWindow(window);
  std::unique_ptr<DeviceAttachment> state = std::move(device.scanState);
  // The results of an open volume point into the state: it must outlive
  // that volume, not merely leave the device. The shell keeps it also for a
  // volume released for a scan, whose old views may still read it.
  if (ScanControllerUiInstalled().AdoptState(device, state)) return;
  // Nobody can keep it: a lost block is better than a volume reading freed
  // results.
  if (DeviceHasOpenObjects(device)) state.release();
}

void DevScanClearDeviceField(DeviceScanState& state) {
  if (state.window.windowCommand != 0) state.window.windowCommand = 0;
}

void DevScanFreeModuleObjects(DeviceScanState& state) {
  for (int32_t i = 0; i < state.modules.moduleSlotCount; ++i)
    if (ScanModuleBase* m = state.modules.moduleSlots[size_t(i)]) m->attachedView.reset();
}

}  // namespace zova
