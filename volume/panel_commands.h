#pragma once
// What a volume does for its panels: the volume's command handler for panel
// and shell commands, the row of buttons under its panels, the idle work and
// the refresh of the panels after changes, and the closing and resetting of
// all views when the volume is reassembled, rescanned or destroyed.
#include <cstdint>

#include "base/command_ids.h"
#include "base/msgtext.h"
#include "volume/volume_panel.h"

namespace zova {

// Commands of the panels and the shell.

// The button row of a panel.
constexpr int32_t kPanelButtonMax = 7;
constexpr int32_t kButtonNoPlacement = -1;
struct PanelButton {
  uint16_t command = 0;
  TextArg text = 0;
  int32_t flags = kButtonNoPlacement;
};
struct PanelButtonRow {
  int32_t count = 0;
  PanelButton buttons[kPanelButtonMax];
  bool navigation = false;
  bool assembledView = false;  // the assembled virtual FS outside a scan view
  FilePanel* treePanel = nullptr;  // the window's tree panel when its tree is not empty
};
// An eighth button is dropped.
void VolumeMenuAdd(PanelButtonRow& row, uint16_t command, TextArg text, int32_t flags);
PanelButtonRow VolumePanelMenu(VolumePanel& volume, void* window, bool fromOtherResults, bool backToPartitions);

// Runs the panel command when the desktop allows idle work.
bool VolumeRunCommand(VolumePanel& volume, View* owner, uint16_t command);
void VolumeAskFullScan(VolumePanel& volume, void* owner);
// Sends the pending notifications to the panels.
void VolumeRefreshListing(VolumePanel& volume);
// True when the caller may go on closing the volume's panels and objects.
bool VolumeCloseAllPrompt(VolumePanel& volume, void* owner, bool assembledException);
void VolumeCloseViews(VolumePanel& volume, bool closing, bool silent, bool freeMap);
void VolumeStopSearch(VolumePanel& volume, bool silent, bool freeMap);
void VolumeStopSearchIfRunning(VolumePanel& volume);
void VolumeFullScanReset(VolumePanel& volume);
void VolumeResetView(VolumePanel& volume, uint8_t loadOption, const VfsAssemblyOptions& options);
bool VolumeSearchRunsIn(VolumePanel& volume, void* window);
bool VolumeSearchAllowed(const VolumePanel& volume);
// Marks the item (the roots for an empty item) for a panel.
void VolumeSelectSearchScope(VolumePanel& volume, FilePanel* panel, VfsItemId item, int32_t mode);

}  // namespace zova
