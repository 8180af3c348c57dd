#pragma once
// The user interface's side of the volume core: the VolumeViews the volume
// asks for its panels, windows, questions, progress windows and dialogs,
// installed at start. The file panels of a volume live in multi-panel
// windows bound to the volume and its device.
#include <cstdint>

#include "volume/volume_panel.h"

namespace zova {

class FilePanelWindow;
class MultiPanelWindow;

void InstallVolumeUi();
void RemoveVolumeUi();

// The window that is to take a new panel of the kind (the given one, or the
// active one, when it is bound to the volume and has the slot free; else a
// new tab); its slot.
MultiPanelWindow* VolumePanelHostWindow(VolumePanel& volume, MultiPanelWindow* window, int32_t kind, int32_t& slot);
// A new panel of the kind, shown in the window (found or made when null).
FilePanelWindow* VolumeCreateFilePanel(VolumePanel& volume, MultiPanelWindow* window, int32_t kind);
// Adds the volume's buttons to the window's pending bar row.
void VolumeAddButtonRow(VolumePanel& volume, MultiPanelWindow* window, bool backToPartitions);
// Shows the volume's buttons under the window's panels; an unchanged row
// costs nothing.
void VolumeApplyButtonRow(VolumePanel& volume, MultiPanelWindow* window, bool backToPartitions);

}  // namespace zova
