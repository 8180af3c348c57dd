/*
 * Shows a device's partitions dialog and carries out the action it ends with. Depending on
 * volumePopupDialogs the dialog sits in a panel of the device's window or runs as a popup in a
 * loop. The loop passes its action on directly, while an embedded dialog leaves it in postedEnding
 * for PartitionActionPosted to collect; both end in PartitionActionCommand. The device's partition
 * list is the shared state: it holds the embedded dialog and the volumes whose parameters are used
 * for opening.
 */
#include "app/partitions_command.h"

#include <algorithm>
#include <cstring>
#include <utility>

#include "app/close_devices.h"
#include "app/device_release.h"
#include "app/device_selection.h"
#include "app/full_scan_command.h"
#include "app/main_commands.h"
#include "app/main_window.h"
#include "app/scan_window.h"
#include "app/shell_routines.h"
#include "app/shell_settings.h"
#include "app/volume_open.h"
#include "base/command_ids.h"
#include "partition/model.h"
#include "partition/ui/partitions_dialog.h"
#include "scan/scan_controller.h"
#include "scan/scan_state.h"
#include "ui/app_commands.h"
#include "ui/desktop.h"
#include "ui/multi_panel.h"
#include "ui/op_stack.h"
#include "ui/panel_window.h"
#include "volume/fs_module.h"

namespace zova {
namespace {

constexpr uint32_t kTracePartitions = 0x300;
constexpr uint32_t kTraceAction = 0x310;

// The module of the volume's type takes the parameters the partition
// search found for it.
bool TakeVolumeParams(ShellDevice& shell, const PartDialogRequest& request) {
  const PartitionList* list = shell.part.partitionList;
  FsModule* module = FsModuleOf(FsTypeCode(request.fsType));
  // A negative volume index means none was chosen; testing it first also keeps the cast to size_t
  // below valid.
  if (!list || !module || !module->params || request.volume < 0 ||
      request.volume >= int32_t(list->model.volumes.size()))
    return false;
  const VolumeEntry& entry = list->model.volumes[size_t(request.volume)];
  if (!entry.params || entry.paramsSize == 0) return false;
  // The smaller size limits the copy, so neither buffer is overrun: 100 bytes found for a module
  // that holds 80 copy 80. Module bytes beyond a shorter entry stay as they were.
  std::memcpy(module->params, entry.params, std::min(entry.paramsSize, module->paramsSize));
  return true;
}

void OpenChosenVolume(MainWindow* app, DeviceObject* device, const PartDialogRequest& request) {
  ShellDevice* shell = ShellDeviceFind(device);
  if (!shell || !TakeVolumeParams(*shell, request)) return;
  if (!OpenVolumeFromModule(app, app, *shell->device, FsTypeCode(request.fsType), request.openMode, -1, false, false,
                            true, false))
    return;
  // After a scan of the device the volume may still take the found data
  // ("All Found"): an empty tree then is no last word.
  const DeviceScanState* scan = DeviceScanStateOf(*shell->device);
  // The hint about an empty volume is given only when no scan state exists or its modules hold no
  // slots.
  if (!scan || scan->modules.moduleSlotCount == 0) SayWhenVolumeListsNoFiles(app);
}

// The device's partitions dialog embedded in a panel of the active window,
// with the row of the range focused (start and length -1: none).
void ShowPartitionsPanel(MainWindow* app, ShellDevice& shell, int64_t start, int64_t length) {
  PartitionsDialog* dialog = PartDialogCreate(shell.part, true, true, -1, 0, start, length, false);
  // If no window takes the dialog it still belongs to this function, which has to destroy it.
  if (dialog && !OpenScanWindow(app, app, dialog, kPanelKindPartitions, shell.device, kScanWindowEditorSlot))
    ViewDestroy(dialog);
}

// Rebuilding the embedded dialog: once its panel agrees to go, a new
// dialog, built for the mode now set, takes the panel's place.
void RebuildPartitionsPanel(MainWindow* app, DeviceObject* device, const PartDialogRequest& request) {
  ShellDevice* shell = ShellDeviceFind(device);
  PartitionList* list = shell ? shell->part.partitionList : nullptr;
  if (!list) return;
  if (PartitionsDialog* kept = list->perDeviceDialog) {
    auto* panel = dynamic_cast<PanelWindow*>(kept->linkedWindow);
    const bool shown = panel && DesktopPanelIsListed(panel);
    // A panel that refuses ends the rebuild before anything has changed, so the old dialog stays
    // in place.
    if (shown && !PanelSendCommand(panel, kCmdMayReplacePanel, PayloadInfo<kCmdMayReplacePanel>(app))) return;
    list->perDeviceDialog = nullptr;  // its panel goes when the new one takes the slot
    // A dialog without a listed panel has no panel that would take it along, so it is destroyed
    // here.
    if (!shown) ViewDestroy(kept);
  }
  if (GetPanelWindowFor(app, app, device, nullptr, kPanelWindowEditor, true))
    ShowPartitionsPanel(app, *shell, request.start, request.length);
}

}  // namespace

// Returns 0 when the dialog is finished with, else the action itself, on which the popup loop
// shows the dialog again. A scan or copy that does not go through therefore brings the user back
// to the dialog.
uint16_t PartitionActionCommand(MainWindow* app, DeviceObject* device, uint16_t action,
                                const PartDialogRequest& request) {
  OpStackPush(kTraceAction, true, action);
  uint16_t result = action;
  switch (action) {
    case kCmdCancel:
      result = 0;
      break;
    case kEndRebuild:
      PartDialogsFree();
      // With popups nothing is built here: the nonzero result makes the loop in PartitionsCommand
      // run a new dialog.
      if (!Shell().volumePopupDialogs) RebuildPartitionsPanel(app, device, request);
      break;
    case kEndCloseDevice: {
      DeviceObject* watched = device;
      // After a successful close, 0 keeps the popup loop from running the dialog on this device
      // again. The disk selection is posted, not run from inside this call.
      if (CloseDevices(app, device, true, watched)) {
        AppPostCommand(kCmdSelectDisk);
        result = 0;
      }
      break;
    }
    case kEndCopySectors:
      if (CopySectorsFrontEnd(app, device, request.start, request.length)) result = 0;
      break;
    case kEndFullScan: {
      // The scan kind of the row's file system, when it has one.
      const int32_t kind = FsModuleScanKind(FsTypeCode(request.fsType));
      // The end is exclusive: start 2048 and length 100 give 2148. A negative start gives -1 and
      // 0, the same pair PartitionsWindowCommand passes.
      const int64_t end = request.start < 0 ? 0 : request.start + request.length;
      // The kind becomes a bit mask, so kind 3 gives 1 << 3 = 8. A kind of 0 or less gives an
      // empty mask and no prepare flags.
      if (FullScanCommand(app, app, device, nullptr, request.start, end, kind > 0 ? 1u << kind : 0,
                          kind > 0 ? kPrepareLinear | kPrepareStart : 0, nullptr))
        result = 0;
      break;
    }
    case kEndLoadScan:
      if (LoadScanLogCommand(app, app, device)) result = 0;
      break;
    case kEndRaidConstruction:
      PartitionsWindowCommand(app, device);
      result = 0;
      break;
    case kEndOpenVolume:
      OpenChosenVolume(app, device, request);
      result = 0;
      break;
    default:
      break;
  }
  OpStackPush(kTraceAction, false, 0);
  return result;
}

void PartitionsWindowCommand(MainWindow* app, DeviceObject* device) {
  if (!device) return;
  if (IsCompositeDevice(*device)) {
    // Back to Construct RAID, which starts from this device's definition.
    AppPostCommand(kCmdConstructRaid);
    return;
  }
  const ShellDevice* shell = ShellDeviceFind(device);
  const PartitionList* list = shell ? shell->part.partitionList : nullptr;
  // Without a partition list, or while completedLevel is negative, no scan is started.
  if (!list || list->model.completedLevel < 0) return;
  FullScanCommand(app, app, device, nullptr, -1, 0, 0, 0, nullptr);
}

void PartitionsCommand(MainWindow* app, DeviceObject* device) {
  ShellDevice* shell = ShellDeviceFind(device);
  if (!shell) return;
  const bool popups = Shell().volumePopupDialogs;
  if (!popups)
    if (PanelWindow* panel = DesktopFindPanel(device, nullptr, kPanelKindPartitions)) {
      // An existing panel is reused, not built a second time; if it cannot be activated directly,
      // its host window is brought up.
      if (!panel->Activate()) DesktopSwitchToWindow(app, panel->host);
      return;
    }
  if (!popups && !GetPanelWindowFor(app, app, device, nullptr, kPanelWindowEditor, false)) return;
  // Pushed only after the early returns, so the matching entry at the end is reached on each path
  // from here.
  OpStackPush(kTracePartitions, true, 0);
  PartDialogRequest request;
  request.device = &shell->part;
  request.length = -1;  // no preset row
  if (!popups) {
    ShowPartitionsPanel(app, *shell, request.start, request.length);
  } else {
    const SecondaryCommandMark mark(app, kCmdPartitions);
    // The same request goes into each run, so what the last one left in it is the starting point
    // of the next.
    for (uint16_t action = PartDialogRun(app, true, request); action != 0;
         action = PartDialogRun(app, true, request))
      if (PartitionActionCommand(app, device, action, request) == 0) break;
  }
  OpStackPush(kTracePartitions, false, 0);
}

void PartitionActionPosted(MainWindow* app, DeviceObject* device) {
  ShellDevice* shell = ShellDeviceFind(device);
  PartitionsDialog* dialog = shell && shell->part.partitionList ? shell->part.partitionList->perDeviceDialog : nullptr;
  if (!dialog || !dialog->postedEnding) return;
  // Taken and cleared in one step before the action runs, so a repeated call does not carry it out
  // twice.
  const uint16_t action = std::exchange(dialog->postedEnding, 0);
  // A copy, because the action may destroy the dialog that holds the result, as a rebuild does.
  const PartDialogRequest request = dialog->result;
  PartitionActionCommand(app, device, action, request);
}

}  // namespace zova
