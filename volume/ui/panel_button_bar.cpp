#include "volume/ui/volume_views_ui.h"

#include "ui/button_bar.h"
#include "ui/multi_panel.h"
#include "volume/panel_commands.h"

namespace zova {

void VolumeApplyButtonRow(VolumePanel& volume, MultiPanelWindow* window, bool backToPartitions) {
  if (!window || !MultiPanelEnsureButtonBar(window)) return;
  const PanelButtonRow row = VolumePanelMenu(volume, window, false, backToPartitions);
  WindowButtonBar* bar = window->buttonBar;
  WindowButtonBarClear(bar);
  for (int32_t i = 0; i < row.count; ++i)
    WindowButtonBarAdd(bar, row.buttons[i].command, row.buttons[i].text, row.buttons[i].flags);
  WindowButtonBarCommit(bar, false);
  WindowButtonBarApply(bar);
}

}  // namespace zova
