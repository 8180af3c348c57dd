#include "app/full_scan_command.h"

#include <memory>
#include <vector>

#include "app/device_release.h"
#include "app/main_commands.h"
#include "app/main_window.h"
#include "app/scan_window.h"
#include "app/shell_settings.h"
#include "app/volume_open.h"
#include "base/answers.h"
#include "base/command_ids.h"
#include "base/message_ids.h"
#include "device/device.h"
#include "device/raid_set.h"
#include "scan/scan_controller.h"
#include "scan/scan_entry.h"
#include "scan/scan_log.h"
#include "scan/scan_log_load.h"
#include "scan/scan_module.h"
#include "scan/ui/full_scan_window.h"
#include "scan/ui/scan_controller_ui.h"
#include "scan/ui/scan_run.h"
#include "ui/dialog.h"
#include "ui/message_box.h"
#include "volume/fs_volume.h"

namespace zova {
namespace {

constexpr int32_t kScanPanelSlot = 0;
// A volume kept from the rescan stays open in its panels.
constexpr uint32_t kCloseAskFlags = kDlgOk | kDlgCancel;

struct AdoptedState {
  const FsVolume* volume = nullptr;
  std::unique_ptr<DeviceAttachment> state;
};

std::vector<AdoptedState>& Adopted() {
  static std::vector<AdoptedState> states;
  return states;
}

FsVolume* VolumeOn(const DeviceObject& device) {
  FsVolume* volume = CurrentVolumeObject();
  return volume && volume->device == &device ? volume : nullptr;
}

class ShellScanController : public UiScanController {
 public:
  bool DeviceHasOpenObjects(DeviceObject& device) override { return VolumeOn(device) != nullptr; }
  const PartitionList* Partitions(DeviceObject& device) override {
    const ShellDevice* shell = ShellDeviceFind(&device);
    return shell ? shell->part.partitionList : nullptr;
  }
  bool AdoptState(DeviceObject& device, std::unique_ptr<DeviceAttachment>& state) override {
    const FsVolume* volume = VolumeOn(device);
    if (!volume) return false;
    Adopted().push_back({volume, std::move(state)});
    return true;
  }
};

ShellScanController g_shellUi;

int64_t FloorDiv(int64_t a, int64_t b) {
  int64_t q = a / b;
  if ((a % b != 0) && ((a < 0) != (b < 0))) --q;
  return q;
}

// The state of another volume (or of the whole device when a volume is
// asked for) goes, after the question to save it.
bool SettleOtherScan(View* owner, DeviceObject& device, DeviceObject* volume) {
  DeviceScanState* state = DeviceScanStateOf(device);
  if (!state || state->currentVolumeList == volume) return true;
  if (!AskSaveScanLog(owner, *state, true, true)) return false;
  DevScanReleaseResults(device);
  return true;
}

bool ShowScanPanel(MainWindow* app, View* owner, DeviceObject& device, DeviceScanState& state) {
  auto* window = dynamic_cast<Dialog*>(state.scanWindow);
  if (!window) return false;
  if (!GetPanelWindowFor(app, owner, &device, nullptr, kPanelWindowEditor, true)) return false;
  return OpenScanWindow(app, owner, window, kCmdFullScanDevice, &device, kScanPanelSlot) != nullptr;
}

}  // namespace

void InstallShellScanUi() { InstallScanControllerUi(&g_shellUi); }

void ReleaseAdoptedScanStates() {
  auto& states = Adopted();
  const FsVolume* current = CurrentVolumeObject();
  std::erase_if(states, [current](const AdoptedState& a) { return a.volume != current; });
}

bool OpenScanResult(MainWindow* app, View* owner, DeviceObject& device, DeviceScanState& state) {
  if (state.focusSlot < 0 || state.focusSlot >= state.moduleSlotCount) return false;
  ScanModuleBase* module = state.moduleSlots[size_t(state.focusSlot)];
  if (!module) return false;
  return OpenVolumeFromModule(app, owner, device, FsTypeCode(module->fsType), kVolumeOpenFromScanResult,
                              state.focusItem, false, false, false, false);
}

bool FullScanCommand(MainWindow* app, View* owner, DeviceObject* device, DeviceObject* volume, int64_t first,
                     int64_t second, uint32_t kinds, uint32_t mode, const char16_t* logName) {
  if (!device) device = CurrentDevice(app);
  if (!device) return false;
  ReleaseAdoptedScanStates();
  if (!SettleOtherScan(owner, *device, volume)) return false;
  const int64_t sb = device->geometry.bytesPerSector ? device->geometry.bytesPerSector : kScanDefaultSectorBytes;
  int64_t firstSector = -1, lastSector = -1;
  if (first != -1) {
    firstSector = FloorDiv(first, sb);
    lastSector = FloorDiv(second, sb);
    if (lastSector > 0 && second % sb == 0) --lastSector;
  }
  const uint32_t flags = mode & ~kFullScanKeepResults;
  if (Shell().volumePopupDialogs || volume) {
    for (;;) {
      DeviceScanState* state = DevScanRun(owner, *device, volume, firstSector, lastSector, kinds, flags, logName, false);
      if (!state) return false;
      if (OpenScanResult(app, owner, *device, *state)) return true;
      logName = nullptr;  // the dialog again, over the same scan
    }
  }
  DeviceScanState* state = DevScanRun(owner, *device, volume, firstSector, lastSector, kinds, flags, logName, true);
  return state && ShowScanPanel(app, owner, *device, *state);
}

bool IsRaidCalculationView(const DeviceObject& device) {
  return IsCompositeDevice(device) && (device.raidSet.flags & kRaidCalculated);
}

bool RaidCalculationCheck(MainWindow* app, DeviceObject* device) {
  if (!Shell().volumePopupDialogs || !device || !IsRaidCalculationView(*device)) return false;
  return FullScanCommand(app, app, device, nullptr, -1, 0, kScanSelectRaidCalc, kPrepareContinue, nullptr);
}

bool LoadScanLogCommand(MainWindow* app, View* owner, DeviceObject* device) {
  char16_t path[kScanPathUnits] = {};
  if (!DevScanLoadLogDialog(owner, path)) return false;
  return FullScanCommand(app, owner, device, nullptr, -1, 0, 0, 0, path);
}

void PrepareDeviceForScan(MainWindow* app, DeviceObject* device) {
  if (!device || !VolumeOn(*device)) return;
  const DeviceScanState* state = DeviceScanStateOf(*device);
  // The volume the scan belongs to is closed only after the question.
  if (state && state->currentVolumeList && MsgBoxId(app, kMsgCloseAll, kCloseAskFlags) != kAnswerOk) return;
  CloseCurrentVolume(app, true, false);
}

}  // namespace zova
