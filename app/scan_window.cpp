#include "app/scan_window.h"

#include "app/main_window.h"
#include "base/command_ids.h"
#include "ui/button_bar.h"
#include "ui/desktop.h"
#include "ui/dialog.h"
#include "ui/multi_panel.h"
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

}  // namespace

bool ScanWindowShown(Dialog* content) { return content && ShownPanelOf(content); }

PanelWindow* OpenScanWindow(MainWindow* app, View* owner, Dialog* content, uint32_t kind, DeviceObject* device,
                            int slot) {
  if (!content) return nullptr;
  if (ViewPanelWindow* shown = ShownPanelOf(content)) {
    ActivatePanel(app, shown);
    return shown;
  }
  MultiPanelWindow* window = DesktopActiveWindowEx(app, false);
  if (!window) return nullptr;
  // The panel in the editor's slot is asked first; the new one replaces it,
  // so the window stays even when that was its only panel.
  PanelWindow* old = slot == kSlotEditor ? window->slots[kSlotEditor] : nullptr;
  if (old && !PanelSendCommand(old, kCmdMayReplacePanel, PayloadInfo<kCmdMayReplacePanel>(owner))) return nullptr;
  if (MultiPanelEnsureButtonBar(window)) {
    WindowButtonBarReset(window->buttonBar);
    WindowButtonBarApply(window->buttonBar);
  }
  auto* panel = new ViewPanelWindow(window, kind, device, nullptr);
  ViewPanelSetDialog(panel, content);
  PanelWindowShow(panel);
  MultiPanelAttach(window, panel, slot, true);
  if (old) ViewDestroy(old);
  ActivatePanel(app, panel);
  DesktopSetRequest(app, true);
  return panel;
}

}  // namespace zova
