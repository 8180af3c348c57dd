#include "app/scan_window.h"

#include "app/main_window.h"
#include "app/volume_open.h"
#include "base/command_ids.h"
#include "base/screen.h"
#include "ui/button_bar.h"
#include "ui/desktop.h"
#include "ui/dialog.h"
#include "ui/multi_panel.h"
#include "ui/panel_layout.h"
#include "ui/panel_window.h"

namespace zova {
namespace {

ViewPanelWindow* ShownPanelOf(Dialog* content) {
  auto* panel = dynamic_cast<ViewPanelWindow*>(content->linkedWindow);
  return panel && panel->content == content && DesktopPanelIsListed(panel) ? panel : nullptr;
}

// A panel that takes no focus brings at least its window to the front.
void ActivatePanel(MainWindow* app, PanelWindow* panel) {
  if (!panel->Activate() && panel->host) DesktopSwitchToWindow(app, panel->host);
}

// A screen this wide has room for the scan in full height beside the
// panels that join it, unless the user chose a layout.
constexpr int kWideScreenColumns = 108;
constexpr int32_t kWideScreenPreset = 3;

// The one-row strip under a volume's panels: no frame, and the focus stays
// with the volume's panels.
void MakeStrip(PanelWindow* panel) {
  ViewClearOptions(panel);
  panel->noFocus = true;
}

}  // namespace

void ScanWindowTakeLayout(MultiPanelWindow* window, int screenColumns) {
  PanelLayoutRecord& layout = PartitionLayoutRecord();
  if (screenColumns >= kWideScreenColumns && !layout.set) layout.preset = kWideScreenPreset;
  MultiPanelSetLayout(window, &layout);
}

PanelWindow* OpenScanWindow(MainWindow* app, View* owner, Dialog* content, uint32_t kind, DeviceObject* device,
                            int32_t mode) {
  if (!content || mode >= kPanelSlots) return nullptr;
  if (ViewPanelWindow* shown = ShownPanelOf(content)) {
    ActivatePanel(app, shown);
    return shown;
  }
  MultiPanelWindow* window = mode < 0 ? GetPanelWindowFor(app, owner, device, nullptr, kPanelWindowVolume, true)
                                      : DesktopActiveWindowEx(app, false);
  if (!window) return nullptr;
  const int slot = mode < 0 ? kSlotTree : int(mode);
  // The panel in the editor's slot is asked first; the new one replaces it,
  // so the window stays even when that was its only panel.
  PanelWindow* old = slot == kSlotEditor ? window->slots[kSlotEditor] : nullptr;
  if (old && !PanelSendCommand(old, kCmdMayReplacePanel, PayloadInfo<kCmdMayReplacePanel>(owner))) return nullptr;
  if (MultiPanelEnsureButtonBar(window)) {
    WindowButtonBarReset(window->buttonBar);
    WindowButtonBarApply(window->buttonBar);
  }
  if (mode < 0) ScanWindowTakeLayout(window, ScreenColumns());
  auto* panel = new ViewPanelWindow(window, kind, device, nullptr);
  if (slot == kSlotStrip) MakeStrip(panel);
  ViewPanelSetDialog(panel, content);
  PanelWindowShow(panel);
  MultiPanelAttach(window, panel, slot, true);
  if (old) ViewDestroy(old);
  ActivatePanel(app, panel);
  DesktopSetRequest(app, true);
  return panel;
}

}  // namespace zova
