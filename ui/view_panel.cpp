/*
 * Hosts one view or dialog as the content of a panel window. Setting content only stores it;
 * ViewPanelShowContent brings it up, links the scroll bars and sets contentShown, which the
 * commands, title, focus and size queries test before they turn to a dialog. A rebuild is only
 * marked as pending and is carried out later by PanelIdle, through CloseContent and ReopenContent.
 * The code passed between those two records whether anything was closed and whether the panel was
 * current.
 */
#include <algorithm>

#include "base/strings.h"
#include "ui/desktop.h"
#include "ui/dialog.h"
#include "ui/dialog_run.h"
#include "ui/events.h"
#include "ui/multi_panel.h"
#include "ui/panel_window.h"
#include "ui/scroll_bar.h"
#include "ui/view_state.h"

namespace zova {
namespace {

// The cast is valid only because contentIsDialog is set together with content, in
// ViewPanelSetContent.
Dialog* ShownDialog(const ViewPanelWindow* panel) {
  return panel->content && panel->contentShown && panel->contentIsDialog ? static_cast<Dialog*>(panel->content)
                                                                          : nullptr;
}

// A bar nobody listens to takes no room and no input.
void SettleBar(ScrollBar* bar) {
  if (!bar || bar->notifyTarget) return;
  ViewHide(bar);
  bar->SetEnabled(false);
}

// The link commands come first, so the content can claim a bar before SettleBar puts away one
// without a notifyTarget. contentShown is set before kCmdEmbeddedIn and the activation, so code
// they run already finds the dialog through ShownDialog.
void ViewPanelLinkScrollBars(ViewPanelWindow* panel) {
  View* content = panel->content;
  ViewHandleCommand<kCmdLinkVBar>(content, panel->vBar);
  ViewHandleCommand<kCmdLinkHBar>(content, panel->hBar);
  SettleBar(panel->vBar);
  SettleBar(panel->hBar);
  panel->firstActivation = panel->contentIsDialog;
  panel->contentShown = true;
  if (panel->contentIsDialog) ViewHandleCommand<kCmdEmbeddedIn>(content, panel);
  if (!panel->isButtonBar) PanelWindowActivate(panel);
}

// With a desktop and a host, only the desktop's active panel is selected, and not while the host
// is itself setting a panel. Without either of them, an enabled owner chain is enough.
bool ShouldSelect(ViewPanelWindow* panel) {
  if (!ViewIsEnabledChain(panel->owner)) return false;
  Desktop* desktop = CurrentDesktop();
  if (!desktop || !panel->host) return true;
  return !panel->host->settingPanel && DesktopActivePanel(desktop) == panel;
}

}  // namespace

// The panel owns its content. The pointer is cleared before the view is destroyed, so nothing
// reaches a half-destroyed view through the panel.
ViewPanelWindow::~ViewPanelWindow() {
  View* view = content;
  ViewPanelClearContent(this);
  ViewDestroy(view);
}

// The previous content is neither closed nor destroyed here, so a caller replacing it must keep
// hold of it.
void ViewPanelSetContent(ViewPanelWindow* panel, View* view, bool isDialog) {
  panel->content = view;
  panel->contentIsDialog = isDialog;
  panel->contentShown = false;
  panel->firstActivation = false;
  if (view) view->linkedWindow = panel;
}

void ViewPanelClearContent(ViewPanelWindow* panel) { ViewPanelSetContent(panel, nullptr, false); }
void ViewPanelSetContentEx(ViewPanelWindow* panel, View* view) { ViewPanelSetContent(panel, view, false); }

void ViewPanelSetDialog(ViewPanelWindow* panel, Dialog* dialog) {
  dialog->anchor = kAnchorFill;
  ViewPanelSetContent(panel, dialog, true);
}

void ViewPanelShowContent(ViewPanelWindow* panel) {
  View* content = panel->content;
  if (!content) return;
  panel->rebuildPending = false;
  if (panel->contentIsDialog) {
    auto* dialog = static_cast<Dialog*>(content);
    dialog->linkedWindow = panel;
    // ViewSetVisible returns at once for a view that is already visible, so the dialog is hidden
    // first. It is shown again only after the bars are settled and ContentShown has run.
    ViewHide(dialog);
    DialogShow(dialog, dialog->record, dialog->recordSize);
    ViewPanelLinkScrollBars(panel);
    panel->ContentShown();
    ViewSetVisible(dialog, true);
    ViewSetCurrent(panel, dialog, false);
  } else {
    // Content that is closed and reopened comes through here again; the owner test keeps it from
    // being added twice.
    if (!content->owner) {
      content->state |= kStateCursor;
      GroupAddView(panel, content);
    }
    content->Setup();
    ViewPanelLinkScrollBars(panel);
    panel->ContentShown();
  }
  if (ShouldSelect(panel)) panel->SelectPanel();
}

// When CloseContent refuses, the old content stays up and nothing is reopened.
void ViewPanelRebuildContent(ViewPanelWindow* panel) {
  if (!PanelWindowHostActive(panel)) return;
  int32_t code = 0;
  if (panel->CloseContent(code)) panel->ReopenContent(code);
}

void ViewPanelWindow::Setup() {
  View::Setup();
  if (content) ViewPanelShowContent(this);
}

void ViewPanelWindow::BeforeClose() {
  if (content && contentShown) content->BeforeClose();
  PanelWindow::BeforeClose();
}

void ViewPanelWindow::AfterClose() {
  // Cleared first, so ShownDialog gives null while the content finishes. The content itself lives
  // on until the panel is destroyed or it is replaced.
  contentShown = false;
  if (content) content->AfterClose();
}

intptr_t ViewPanelWindow::HandleCommand(uint16_t command, uintptr_t info) {
  Dialog* dialog = ShownDialog(this);
  switch (command) {
    case kCmdHostHasOthers: return host && MultiPanelPanelCount(host) > 1 ? 1 : 0;
    case kCmdLanguageChanged:
      // Rebuilding here would close the dialog to which this command is still passed below, so the
      // work is left to PanelIdle.
      if (dialog) rebuildPending = true;
      PanelWindowActivate(this);
      break;
    case kCmdCloseViaOwner:
      if (dialog) PanelWindowActivate(this);
      return 1;
    default: break;
  }
  return dialog ? dialog->HandleCommand(command, info) : 0;
}

void ViewPanelWindow::GetTitle(char16_t* buffer, int maxChars) {
  if (Dialog* dialog = ShownDialog(this))
    dialog->GetTitle(buffer, maxChars);
  else
    PanelWindow::GetTitle(buffer, maxChars);
}

// True with code 0 means there was nothing to close, and ReopenContent then does nothing. A dialog
// may refuse by reporting itself busy or by answering kCmdMayClose with anything but 1; a refusal
// also drops the pending rebuild, so PanelIdle does not ask again on every round.
bool ViewPanelWindow::CloseContent(int32_t& code) {
  code = 0;
  if (!content || !contentShown) return true;
  if (contentIsDialog) {
    if (PanelWindowHostActive(this) && content->HandleCommand(kCmdBusyQuery, 0) != 0) {
      rebuildPending = false;
      return false;
    }
    if (content->HandleCommand(kCmdMayClose, 0) != 1) {
      rebuildPending = false;
      return false;
    }
  }
  contentShown = false;
  ViewClose(content);
  code = kContentClosed | (host && host->currentPanel == this ? kContentWasCurrent : 0);
  return true;
}

void ViewPanelWindow::ReopenContent(int32_t code) {
  if (code == 0) return;
  ViewPanelShowContent(this);
  if (contentIsDialog && (code & kContentWasCurrent)) IndicatorChanged(true);
}

bool ViewPanelWindow::FocusStep(bool entering, bool forward, bool wrap) {
  Dialog* dialog = ShownDialog(this);
  if (!dialog) return false;
  const uint16_t key = forward ? kKeyTab : kKeyShiftTab;
  if (entering) {
    View* at = dialog->current;
    while (View* next = GroupFindNext(dialog, at, key, false)) at = next;
    if (!at) return false;
    ViewFocus(at);
    return true;
  }
  // False when there is no other view to step to, so the caller can tell that focus did not move
  // inside the dialog.
  View* next = GroupFindNext(dialog, dialog->current, key, wrap);
  if (!next || next == dialog->current) return false;
  ViewSelectUp(next);
  return true;
}

// A dialog can only raise the minimum size found by the base class. An answer below creationWidth,
// including 0, is ignored. With a creation width of 40 and an answer of 60, preferredWidth is 60,
// and width is at least 60 with withPreferred, else at least 40.
void ViewPanelWindow::GetMinSize(bool withPreferred, int32_t& width, int32_t& height, int32_t& preferredWidth) {
  PanelWindow::GetMinSize(withPreferred, width, height, preferredWidth);
  if (!content || !contentShown || !contentIsDialog) return;
  auto* dialog = static_cast<Dialog*>(content);
  int32_t w0 = dialog->creationWidth;
  const int32_t h0 = dialog->creationHeight;
  const int32_t wanted = int32_t(dialog->HandleCommand(kCmdPreferredWidth, 0));
  const int32_t p = wanted > w0 ? wanted : w0;
  if (withPreferred) w0 = p;
  width = std::max(width, w0);
  height = std::max(height, h0);
  preferredWidth = p;
}

bool ViewPanelWindow::CanFocus() { return content && contentShown && !noFocus; }

// Returns true when it did something or the dialog's loop is still set; a pending rebuild waits
// until neither is the case.
bool ViewPanelWindow::PanelIdle() {
  if (!content || !contentShown || !PanelWindowHostActive(this)) return false;
  if (contentIsDialog) {
    auto* dialog = static_cast<Dialog*>(content);
    if (firstActivation) {
      // Cleared before the command is sent, so an idle call made from its handler cannot send it
      // twice.
      firstActivation = false;
      uint16_t command = kCmdFirstActivation;
      WindowSendCommandSelf(dialog, &command, 0);
      return true;
    }
    dialog->LoopStep();
    if (dialog->loop) return true;
  }
  if (!rebuildPending) return false;
  ViewPanelRebuildContent(this);
  return true;
}

// A hook for derived panels, called once the bars are linked and before a dialog is made visible.
void ViewPanelWindow::ContentShown() {}

}  // namespace zova
