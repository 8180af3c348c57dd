/*
 * Fills a panel window's button bar with the row VolumePanelMenu gives for a volume. Adding only
 * appends the buttons; applying first ensures and clears the bar, then commits and applies the new
 * row.
 */
#include "volume/ui/volume_views_ui.h"

#include "ui/button_bar.h"
#include "ui/multi_panel.h"
#include "volume/panel_commands.h"

namespace zova {

// Uses `window->buttonBar` unchecked, so the caller must have a bar in place.
void VolumeAddButtonRow(VolumePanel& volume, MultiPanelWindow* window, bool backToPartitions) {
  const PanelButtonRow row = VolumePanelMenu(volume, window, false, backToPartitions);
  for (int32_t i = 0; i < row.count; ++i)
    WindowButtonBarAdd(window->buttonBar, row.buttons[i].command, row.buttons[i].text, row.buttons[i].flags);
}

void VolumeApplyButtonRow(VolumePanel& volume, MultiPanelWindow* window, bool backToPartitions) {
  if (!window || !MultiPanelEnsureButtonBar(window)) return;
  WindowButtonBar* bar = window->buttonBar;
  WindowButtonBarClear(bar);
  VolumeAddButtonRow(volume, window, backToPartitions);
  WindowButtonBarCommit(bar, false);
  WindowButtonBarApply(bar);
}

}  // namespace zova
