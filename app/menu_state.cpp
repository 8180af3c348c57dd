/*
 * Recomputes the check marks and enabled states of the main menu from the current device, the
 * current volume, the active window and the global settings. A request runs at once or, while the
 * desktop is busy or a command runs, leaves a flag in deferredWork. A rebuild refreshes the menu
 * bar and the hotkeys first, then sets the device and volume items, and lets the active panel
 * adjust the same bar last, so later steps override earlier ones.
 */
#include "app/menu_state.h"

#include "app/change_items.h"
#include "app/dump_commands.h"
#include "app/main_commands.h"
#include "app/main_window.h"
#include "app/shell_settings.h"
#include "app/volume_open.h"
#include "base/command_ids.h"
#include "device/device_settings.h"
#include "ui/menu.h"
#include "ui/multi_panel.h"
#include "ui/panel_layout.h"
#include "ui/panel_window.h"
#include "volume/fs_volume.h"

namespace zova {
namespace {

// Items that work on the device.
constexpr int16_t kDeviceItems[] = {kCmdFullScanDevice, kCmdOldNtfsSearch, kCmdOldFatSearch,    kCmdClose,
                                    kCmdPartitions,     kCmdSearchString,  kCmdSearchAgain,     kCmdSearchSpecial,
                                    kCmdEditor,         kCmdFillSectors,   kCmdPhysicalSectors, kCmdPartitionsTable};
// Items that the volume or the editor panel enable.
constexpr int16_t kVolumeItems[] = {kCmdSearchInFolders,    kCmdRecover,          kCmdDirectoryTree,
                                    kCmdFilePanel,          kCmdUpdateClusterMap, kCmdClusterMapReport,
                                    kCmdReopenVolumeParams, kCmdClusterMap,       kCmdClusterMapCompact,
                                    kCmdAllFound,           kCmdSearchSpecialAgain};
// Items of an opened volume whose listing is not filtered.
constexpr int16_t kVolumeViewItems[] = {kCmdSearchInFolders, kCmdRecover, kCmdDirectoryTree, kCmdFilePanel};

// The items sit in the bar's submenus.
void Enable(Menu* menu, int16_t command, bool enable) { MenuEnableRange(menu, command, command, enable); }

void EnableAll(Menu* menu, const int16_t* ids, int count, bool enable) {
  for (int i = 0; i < count; ++i) Enable(menu, ids[i], enable);
}

template <int N>
void EnableAll(Menu* menu, const int16_t (&ids)[N], bool enable) {
  EnableAll(menu, ids, N, enable);
}

void SetItemStates(MainWindow* app, Menu* menu, DeviceObject* device) {
  MenuCheckCommandDeep(menu, kCmdDebugFeatures, Shell().debugMode);
  UpdateChangeItems(app, device, menu);
  Enable(menu, kCmdDeviceParams, device != nullptr);
  MenuCheckCommandDeep(menu, kCmdGlobalReadOnly, DevSettings().readOnly);
  // The log items act as one choice: the loop ticks the item equal to ioLog and unticks the others
  // in the same pass.
  const uint16_t ioLog = IoLogTickedCommand(device);
  for (const uint16_t item : {kCmdIoLog, kCmdIoLogVariant1, kCmdIoLogVariant2})
    MenuCheckCommandDeep(menu, int16_t(item), item == ioLog);
  MenuEnableRange(menu, kCmdNtfsCopyFileIn, kCmdNtfsRemove, false);
  EnableAll(menu, kDeviceItems, device != nullptr);
  Enable(menu, kCmdBootSector, device != nullptr);
  // The volume items go off before the branch below turns some on again, so nothing enabled for an
  // earlier window stays enabled.
  EnableAll(menu, kVolumeItems, false);
  MenuEnableRange(menu, kCmdBootCopy, kCmdVolumeSector, false);
  MenuEnableRange(menu, kCmdGotoDirEntry, kCmdGotoFileData, false);
  MenuCheckCommandDeep(menu, kCmdDirectoryTree, false);
  MenuCheckCommandDeep(menu, kCmdFilePanel, false);
  MultiPanelWindow* window = DesktopActiveWindowEx(app, false);
  // A current volume is not enough: it must also be the active window's volume, else its items
  // stay disabled.
  if (FsVolume* volume = CurrentVolumeObject(); volume && window && window->volume == volume) {
    EnableAll(menu, kVolumeViewItems, true);
    volume->VfsEnableCommands(menu);
    Enable(menu, kCmdReopenVolumeParams, !TheCurrentVolume().params.data.empty());
    // Must follow VfsEnableCommands, so that an unavailable listing wins over whatever the volume
    // enabled among these items.
    if (volume->entriesUnavailable) EnableAll(menu, kVolumeViewItems, false);
  }
  // Presets count from 1: preset 1 gives kCmdLayoutFirst - 1 + 1, the first item of the range.
  const PanelLayoutRecord& layout = window && window->layout ? *window->layout : MainLayoutRecord();
  MenuCheckRadioRange(menu, kCmdLayoutFirst, kCmdLayoutLast, int16_t(kCmdLayoutFirst - 1 + layout.preset));
}

}  // namespace

void UpdateMenuState(MainWindow* app) {
  if (DesktopIsBusy(app) || app->runningCommand) {
    app->deferredWork |= kDeferMenu;
    return;
  }
  // Cleared before the rebuild, so a request deferred while it runs sets the flag again and is not
  // lost.
  app->deferredWork &= ~kDeferMenu;
  MenuRebuild(app);
}

void MenuRebuild(MainWindow* app) {
  StatusUpdate(app, 0);
  if (app->runningCommand) return;
  PanelWindow* panel = DesktopActivePanelEx(app, false);
  DesktopUpdateMenuBar(app, panel, 0);
  DesktopLoadHotkeys(app);
  if (Menu* menu = app->menuBar) SetItemStates(app, menu, CurrentDevice(app));
  // After SetItemStates, whose blanket disabling would otherwise undo what the panel enables.
  if (panel && app->menuBar) panel->PanelMenuState(app->menuBar, true);
  UpdateTitle(app);
}

}  // namespace zova
