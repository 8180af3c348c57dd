#include "app/full_scan_command.h"

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "app/device_release.h"
#include "app/device_selection.h"
#include "app/main_commands.h"
#include "app/main_window.h"
#include "app/scan_window.h"
#include "app/shell_settings.h"
#include "app/volume_open.h"
#include "base/answers.h"
#include "base/command_ids.h"
#include "base/message_ids.h"
#include "device/change_questions.h"
#include "device/device.h"
#include "device/raid_set.h"
#include "raid/definition.h"
#include "scan/raid_scan_module.h"
#include "scan/scan_controller.h"
#include "scan/scan_coverage.h"
#include "scan/scan_entry.h"
#include "scan/scan_log.h"
#include "scan/scan_log_load.h"
#include "scan/scan_module.h"
#include "scan/ui/full_scan_window.h"
#include "scan/ui/scan_controller_ui.h"
#include "scan/ui/scan_run.h"
#include "scan/ui/scan_window_record.h"
#include "ui/app_commands.h"
#include "ui/desktop.h"
#include "ui/dialog.h"
#include "ui/message_box.h"
#include "ui/multi_panel.h"
#include "ui/panel_window.h"
#include "volume/fs_volume.h"
#include "volume/volume_tree_walk.h"

namespace zova {
namespace {

// A volume kept from the rescan stays open in its panels.
constexpr uint32_t kCloseAskFlags = kDlgOk | kDlgCancel;
constexpr char kNoFilesText[] = "The volume lists no files.";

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
  // A volume released for a scan leaves the device to it.
  bool DeviceHasOpenObjects(DeviceObject& device) override { return VolumeOpenOnDevice(&device); }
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

// The device's scan state must be the given volume's (or the whole
// device's): a state of another owner is offered for saving and released
// with its panel. False when the user keeps things as they are.
bool SettleScanOwner(MainWindow* app, View* owner, DeviceObject& device, const VfsTree* volume, uint32_t& mode) {
  DeviceScanState* state = DeviceScanStateOf(device);
  if (!state) return ConfirmCloseVolumeForScan(app, owner, device, volume);
  if (state->currentVolumeList == volume) return true;
  if (volume) mode &= ~kFullScanKeepResults;
  if (state->currentVolumeList) {
    if (VolumeOn(device) && !CloseVolume(app, true, false, !(mode & kFullScanKeepResults))) return false;
  } else if (!ConfirmCloseVolumeForScan(app, owner, device, volume)) {
    return false;
  }
  state = DeviceScanStateOf(device);
  if (!state || !state->currentVolumeList || state->currentVolumeList == volume) return true;
  if (!AskSaveScanLog(owner, *state, true, true)) return false;
  if (PanelWindow* panel = DesktopFindPanel(&device, nullptr, kPanelKindFullScan))
    DesktopCloseWindows(app, nullptr, 0, panel, nullptr, nullptr, true);
  if (OpenedFromScanResult(TheCurrentVolume().openMode)) TheCurrentVolume().openMode = kVolumeOpenOrdinary;
  DevScanReleaseResults(device);
  return true;
}

// An unfinished scan of the same range (or of the whole device) may go on
// where it stopped. Cancel leaves everything as it is.
bool AskContinueLastScan(View* owner, DeviceObject& device, const VfsTree* volume, int64_t& first, int64_t& second,
                         uint32_t kinds, uint32_t& mode) {
  const DeviceScanState* state = DeviceScanStateOf(device);
  if (!state || ScanStateIsComplete(*state) || kinds || mode || state->currentVolumeList != volume) return true;
  if (first != -1 && (first != state->run.rangeStartByte || second != state->run.rangeEndByte)) return true;
  switch (MsgBoxId(owner, kMsgContinueLastScan, kDlgYes | kDlgNo | kDlgCancel)) {
    case kAnswerYes:
      first = -1;
      second = 0;
      mode = kPrepareStart | kPrepareContinue;
      return true;
    case kAnswerNo: return true;
    default: return false;
  }
}

// A scan that already holds what is asked is shown, not started again:
// over the whole device when it ran every requested kind to its end, else
// when the range is read.
void DropCoveredStart(const DeviceScanState* state, int64_t first, int64_t second, uint32_t kinds, uint32_t& mode) {
  if (!state || !(mode & kPrepareStart)) return;
  const bool whole = first == -1;
  const bool covered = (mode & kPrepareContinue) && whole
                           ? (kinds & ~state->modules.selectedModules) == 0 && ScanStateIsComplete(*state)
                           : ScanRangeCovered(*state, kinds, whole ? 0 : first, whole ? INT64_MAX : second);
  if (covered) mode &= ~kPrepareStart;
}

// The scan of a volume shows under the volume's panels in the active
// window; a scan of the device in a tab of its own.
bool ShowScanPanel(MainWindow* app, View* owner, DeviceObject& device, DeviceScanState& state, uint32_t kind,
                   bool inActiveWindow) {
  auto* window = dynamic_cast<Dialog*>(ScanWindowView(state));
  return window &&
         OpenScanWindow(app, owner, window, kind, &device, inActiveWindow ? kScanWindowStrip : kScanWindowTab);
}

// The window of a composite device (not a calculation view) that shows the
// configuration already; null when none does.
MultiPanelWindow* WindowShowingSet(MainWindow* app, RaidSet& set) {
  const std::string text = RaidInfoToText(set, true);
  if (text.empty()) return nullptr;
  for (int32_t i = 0; i < app->windowCount; ++i) {
    MultiPanelWindow* window = app->windows[i];
    DeviceObject* shown = window ? window->device : nullptr;
    if (!shown || !IsCompositeDevice(*shown) || IsRaidCalculationView(*shown) ||
        shown->raidSet.MemberCount() != set.MemberCount())
      continue;
    if (DevDescribeMatch(*shown, text.c_str(), nullptr)) return window;
  }
  return nullptr;
}

void ShowPartitionsOf(MainWindow* app, MultiPanelWindow* window) {
  if (PanelWindow* panel = MultiPanelFindPanelByKind(window, kPanelKindPartitions)) {
    if (!panel->Activate()) DesktopSwitchToWindow(app, window);
    return;
  }
  DesktopSwitchToWindow(app, window);
  AppPostCommand(kCmdPartitions);
}

// A RAID configuration of the calculation opens as a virtual RAID (edited
// in Construct RAID first when asked); one that is open already is shown.
// When nothing opens, the calculation goes on.
bool OpenRaidResult(MainWindow* app, View* owner, DeviceObject& device, DeviceScanState& state,
                    const RaidScanModule& module, bool reopen) {
  const int32_t shown = state.results.focusItem;
  if (!module.displayItems || shown < 0 || shown >= module.displayCount) return false;
  const ScanResultItem& item = module.displayItems[shown + kScanHeaderRecords];
  RaidSet set;
  if (item.header || !RaidScanBuildConfigDevice(module, item.itemNumber, set)) return false;
  const bool edit = state.openParamsOnly;
  if (MultiPanelWindow* open = edit ? nullptr : WindowShowingSet(app, set)) {
    ShowPartitionsOf(app, open);
    DevListRelease(set);
    return true;
  }
  if (app->runningCommand && app->commandDevice == &device) app->commandDevice = nullptr;
  if (OpenRaidConfiguration(app, set, edit)) return true;
  if (IsRaidCalculationView(device))
    FullScanCommand(app, owner, &device, nullptr, -1, 0, kScanSelectRaidCalc,
                    reopen ? kPrepareStart | kPrepareContinue : kPrepareContinue, nullptr);
  return true;
}

}  // namespace

void InstallShellScanUi() { InstallScanControllerUi(&g_shellUi); }

void ReleaseAdoptedScanStates() {
  auto& states = Adopted();
  const FsVolume* current = CurrentVolumeObject();
  std::erase_if(states, [current](const AdoptedState& a) { return a.volume != current; });
}

bool OpenScanResult(MainWindow* app, View* owner, DeviceObject& device, DeviceScanState& state, bool reopen) {
  if (state.run.stepActive) return false;
  if (state.results.focusSlot < 0 || state.results.focusSlot >= state.modules.moduleSlotCount) return false;
  ScanModuleBase* module = state.modules.moduleSlots[size_t(state.results.focusSlot)];
  if (!module) return false;
  if (module->kind == kScanKindRaid)
    return OpenRaidResult(app, owner, device, state, static_cast<RaidScanModule&>(*module), reopen);
  if (module->kind == kScanKindRaw) return OpenRawSignaturesVolume(app, owner, device);
  if (!OpenVolumeFromModule(app, owner, device, FsTypeCode(module->fsType), kVolumeOpenFromScanResult,
                            state.results.focusItem, false, false, false, false))
    return false;
  SayWhenVolumeListsNoFiles(owner);
  return true;
}

void SayWhenVolumeListsNoFiles(View* owner) {
  // A volume that shows none of the user's files says so rather than
  // leaving an empty tree.
  FsVolume* opened = CurrentVolumeObject();
  if (opened && VolumeListsNoFiles(*opened)) MsgBoxId(owner, TextPtr(kNoFilesText), kDlgOk);
}

bool ConfirmCloseVolumeForScan(MainWindow* app, View* owner, DeviceObject& device, const VfsTree* volume) {
  FsVolume* current = VolumeOn(device);
  if (!current || VolumeReleasedForScan(*current)) return true;
  const DeviceScanState* state = DeviceScanStateOf(device);
  const VfsTree* scanned = volume ? volume : state ? state->currentVolumeList : nullptr;
  if (current != scanned) return CloseCurrentVolume(app, true, false);
  if (MsgBoxId(owner, kMsgCloseAll, kCloseAskFlags) != kAnswerOk) return false;
  VolumeReleaseForScan(*current);
  return true;
}

bool FullScanCommand(MainWindow* app, View* owner, DeviceObject* device, const VfsTree* volume, int64_t first,
                     int64_t second, uint32_t kinds, uint32_t mode, const char16_t* logName) {
  if (!device) device = CurrentDevice(app);
  if (!device) return false;
  ReleaseAdoptedScanStates();
  if (!SettleScanOwner(app, owner, *device, volume, mode)) return false;
  if (!AskContinueLastScan(owner, *device, volume, first, second, kinds, mode)) return false;
  if (!QueryQuit(app, owner, device, kCmdCloseAll)) return false;
  // A busy scan goes on without a waiting command when the device stays
  // taken; a continued one needs the device.
  DeviceScanState* state = DeviceScanStateOf(*device);
  DropCoveredStart(state, first, second, kinds, mode);
  const bool busy = state && DeviceScanBusy(device);
  if ((busy || (mode & kPrepareStart) || logName) && !PrepareDeviceForScan(app, owner, device)) {
    if (!busy) return false;
    DevScanClearDeviceField(*state);
  }
  if (!kinds && IsRaidCalculationView(*device)) kinds = kScanSelectRaidCalc;
  const uint32_t panelKind = kinds == kScanSelectRaidCalc ? kPanelKindRaidCalculation : kPanelKindFullScan;
  const int64_t sb = device->geometry.bytesPerSector ? device->geometry.bytesPerSector : kScanDefaultSectorBytes;
  int64_t firstSector = -1, lastSector = -1;
  if (first != -1) {
    firstSector = FloorDiv(first, sb);
    lastSector = FloorDiv(second, sb);
    if (lastSector > 0 && second % sb == 0) --lastSector;
  }
  const uint32_t flags = mode & ~kFullScanKeepResults;
  if (Shell().volumePopupDialogs && !volume) {
    const SecondaryCommandMark mark(app, kCmdFullScanDevice);  // while the scan runs in its dialog
    for (;;) {
      state = DevScanRun(owner, *device, volume, firstSector, lastSector, kinds, flags, logName, false);
      if (!state) return false;
      if (OpenScanResult(app, owner, *device, *state, false)) return true;
      logName = nullptr;  // the dialog again, over the same scan
    }
  }
  state = DevScanRun(owner, *device, volume, firstSector, lastSector, kinds, flags, logName, true);
  const bool inActiveWindow = (flags & kPrepareNoDialog) || volume;
  return state && ShowScanPanel(app, owner, *device, *state, panelKind, inActiveWindow);
}

bool IsRaidCalculationView(const DeviceObject& device) {
  return IsCompositeDevice(device) && (device.raidSet.flags & kRaidCalculated);
}

bool RaidCalculationCheck(MainWindow* app, DeviceObject* device) {
  if (!Shell().volumePopupDialogs || !device || !IsRaidCalculationView(*device)) return false;
  return FullScanCommand(app, app, device, nullptr, -1, 0, kScanSelectRaidCalc, kPrepareContinue, nullptr);
}

void OfferVirtualFs(MainWindow*, DeviceObject& device) {
  FsVolume* volume = VolumeOn(device);
  const DeviceScanState* state = DeviceScanStateOf(device);
  if (!volume || !state || state->currentVolumeList != volume) return;
  // Assembled since the scan released it: offered already.
  if (volume->vfsAssembled && !VolumeReleasedForScan(*volume)) return;
  AppPostCommand(kCmdUpdateResultsNeeded);
}

bool LoadScanLogCommand(MainWindow* app, View* owner, DeviceObject* device) {
  char16_t path[kScanPathUnits] = {};
  if (!DevScanLoadLogDialog(owner, path)) return false;
  return FullScanCommand(app, owner, device, nullptr, -1, 0, 0, 0, path);
}

bool PrepareDeviceForScan(MainWindow* app, View* owner, DeviceObject* device) {
  if (!device) return false;
  return ConfirmCloseVolumeForScan(app, owner, *device, nullptr) && DevConfirmChanges(*device, 0, false);
}

}  // namespace zova
