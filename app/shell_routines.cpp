/*
 * Runs small shell commands on the active window and the shell's settings, mostly by checking the
 * situation and then handing over to a dialog or panel. The two sector front ends share one path:
 * find the shell's record of the device, let QueryQuit settle what is open, take a position from
 * the editor and start the command. The expert switch and the layout save work on the record
 * behind Shell(), while the button bar is built anew from what the active window and the current
 * volume are at that moment.
 */
#include "app/shell_routines.h"

#include "app/crash_report.h"
#include "app/device_release.h"
#include "app/editor_commands.h"
#include "app/full_scan_command.h"
#include "app/main_menu.h"
#include "app/main_state.h"
#include "app/main_commands.h"
#include "app/main_window.h"
#include "app/menu_state.h"
#include "app/settings_file.h"
#include "app/shell_settings.h"
#include "app/volume_open.h"
#include "base/command_ids.h"
#include "base/message_ids.h"
#include "base/screen_state.h"
#include "copy/ui/copy_command.h"
#include "copy/ui/fill_command.h"
#include "editor/ui/editor_window.h"
#include "ui/button_bar.h"
#include "ui/desktop.h"
#include "ui/multi_panel.h"
#include "ui/panel_window.h"
#include "ui/dialog.h"
#include "ui/input_box.h"
#include "ui/message_box.h"
#include "volume/fs_volume.h"
#include "volume/ui/volume_views_ui.h"

namespace zova {
namespace {

constexpr char kExpertQuestion[] = "Do you wish to enable undocumented and debugging features?";
constexpr char kExpertCheck[] = "I understand the risks\0";
constexpr char kFindTitle[] = "Find Function";
constexpr char kFindPrompt[] = "Addr";
constexpr char kFramesTitle[] = "BTStrFunc";
constexpr int kFrameUnits = 1024;
// The calculation view's results button stands out from the others.
constexpr int32_t kRaidButtonStyle = 2;
// The partitions, Full Scan and RAID calculation panels keep the bar empty.
constexpr uint32_t kPanelKindsWithoutButtons[] = {kPanelKindPartitions, kPanelKindFullScan, kPanelKindRaidCalculation};

bool KeepsBarEmpty(const PanelWindow* panel) {
  for (const uint32_t kind : kPanelKindsWithoutButtons)
    if (panel->windowKind == kind) return true;
  return false;
}

// The old bar is detached before the cached menus are freed, and the menu state is updated last,
// once the new bar for the active panel is in place.
void RebuildMenus(MainWindow* app) {
  WindowDetachMenuBar(app);
  FreeMenuCache();
  DesktopUpdateMenuBar(app, DesktopActivePanelEx(app, false), 0);
  UpdateMenuState(app);
}

}  // namespace

// Only switching on asks, and it takes both the Yes button and the tick in bit 0; either one alone
// leaves the mode as it was. Switching off goes straight to the flip.
void ToggleExpertMode(MainWindow* app) {
  bool& on = Shell().debugMode;
  if (!on) {
    int32_t ticked = 0;
    if (MsgBoxCheck(app, TextPtr(kExpertQuestion), nullptr, kDlgYes | kDlgNo, TextPtr(kExpertCheck), 1, 0, &ticked) !=
            kCmdYes ||
        !(ticked & 1))
      return;
  }
  // The reference points at the shell's own field, so this is the change itself; it precedes the
  // rebuild so that the menus are made with the new mode in force.
  on = !on;
  RebuildMenus(app);
}

void SaveWindowLayout(MainWindow* app) {
  const struct {
    const char* key;
    int32_t value;
  } keys[] = {{"autosizemaxx=", Screen.columns},
              {"autosizemaxy=", Screen.rows},
              {"mainwndsplit=", Shell().mainWindowSplit},
              {"partwndsplit=", Shell().partitionWindowSplit}};
  for (const auto& k : keys) {
    ArgRecord args;
    args.i32(k.value);
    SaveSettingValue(app, k.key, "%l", args);
  }
}

// Loops so that several addresses can be looked up in a row: OK on the result asks for the next
// one, while cancelling the prompt or leaving the result any other way ends the command.
void FindFunctionCommand(MainWindow* app) {
  for (;;) {
    uint64_t address = 0;
    if (!InputNumberDialogPlain(app, TextPtr(kFindTitle), TextPtr(kFindPrompt), &address)) return;
    // One unit longer than the limit passed below and zeroed in each round, so nothing of the
    // previous address can remain.
    char16_t frame[kFrameUnits + 1] = {};
    FormatCallFrame(uintptr_t(address), frame, kFrameUnits);
    MsgBoxRequest request;
    request.title = TextPtr(kFramesTitle);
    request.message = TextPtr(frame);
    request.flags = kDlgOk | kDlgMessageWide;
    if (MsgBoxRun(app, request, nullptr) != kCmdOk) return;
  }
}

bool CopySectorsFrontEnd(MainWindow* app, DeviceObject* device, int64_t start, int64_t length, const char* preset) {
  ShellDevice* shell = device ? ShellDeviceFind(device) : nullptr;
  // A null device is allowed and goes on without a source. A device the shell does not know, or a
  // refusal in QueryQuit, ends the command before any dialog.
  if (device && (!shell || !QueryQuit(app, app, device, kCmdCopySectors))) return false;
  DeviceObject* source = shell ? shell->device : nullptr;
  FileRef* object = nullptr;
  int64_t selectionStart = 0;
  int64_t selectionLength = 0;
  if (start < 0) {
    // A length below 2 stands for the sector at the position.
    start = 0;
    length = 1;
    ObjectEditorWindow* editor = source ? CurrentEditorWindow(app, source) : nullptr;
    if (editor && editor->cursorDevicePosition >= 0) {
      object = EditorWindowSelectionRange(editor, selectionStart, selectionLength);
      start = editor->cursorDevicePosition;
    }
  }
  return CopySectorsCommand(app, object, selectionStart, selectionLength, source, start, length, preset);
}

void FillSectorsFrontEnd(MainWindow* app, DeviceObject* device, const FillProduct& product) {
  ShellDevice* shell = ShellDeviceFind(device);
  if (!shell || !QueryQuit(app, app, device, kCmdFillSectors)) return;
  const int64_t at = CurrentEditorPosition(app, device);
  const int64_t sectorBytes = shell->device->blockSize;
  // Rounds down to the sector holding the cursor: position 5000 with 512-byte sectors gives 9. A
  // negative position or a block size of 0 gives sector 0, which also keeps the division from
  // running with 0.
  const int64_t sector = at >= 0 && sectorBytes > 0 ? at / sectorBytes : 0;
  FillSectorsCommand(app, shell->device, Main() ? Main()->fillReportTemplate : nullptr, sector, product);
}

void RefreshPartitionsPanel(DeviceObject* device, MultiPanelWindow* window) {
  if (!device || !window || window->device != device) return;
  if (PanelWindow* panel = MultiPanelFindPanelByKind(window, kPanelKindPartitions))
    PanelSendCommand(panel, kCmdUpdatePartitions, 0);
}

void UpdateWindowButtons(MainWindow* app) {
  if (DesktopIsBusy(app)) return;
  MultiPanelWindow* window = DesktopActiveWindowEx(app, false);
  if (!window || !MultiPanelEnsureButtonBar(window)) return;
  WindowButtonBar* bar = window->buttonBar;
  const PanelWindow* panel = DesktopActivePanelEx(app, false);
  if (panel && KeepsBarEmpty(panel)) {
    WindowButtonBarReset(bar);
    return;
  }
  WindowButtonBarClear(bar);
  if (!window->device) WindowButtonBarAdd(bar, kCmdSelectDisk, kMsgSelectDisk, 0);
  if (window->device && IsRaidCalculationView(*window->device))
    WindowButtonBarAdd(bar, kCmdFullScanDevice, kMsgOpenRaidConfigurations, kRaidButtonStyle);
  FsVolume* volume = CurrentVolumeObject();
  // The current volume may lie on another device than the one this window shows, so its buttons
  // need a match of both; the null test keeps them out of a window without a device.
  if (volume && window->device && volume->device == window->device) VolumeAddButtonRow(*volume, window, true);
  WindowButtonBarCommit(bar, false);
}

}  // namespace zova
