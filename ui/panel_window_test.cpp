/*
 * Tests panels on a desktop fixture: minimum sizes, the caption and its colours, hidden bars,
 * rebuilding a dialog content, Tab order and a preferred width. ContentDialog plays the content: a
 * test sets its answers and counts the commands that reach it. Rebuilds and first activations
 * happen in idle work, so those tests attach a panel or broadcast a command first and then call
 * IdlePass to see the effect.
 */
#include "ui/panel_window.h"

#include <gtest/gtest.h>

#include "ui/button.h"
#include "ui/desktop_test_support.h"
#include "ui/scroll_bar.h"

namespace zova {
namespace {

// An embedded dialog content with two buttons that answers the panel
// queries as the test sets them and counts the commands it gets.
class ContentDialog : public Dialog {
 public:
  ContentDialog() : Dialog(MakeRect(0, 0, 8, 3), 0, kDialogEmbedded) {
    first = static_cast<Button*>(DialogInsertControl(this, new Button(MakeRect(1, 0, 7, 1), TextPtr("A"), 801, 0)));
    last = static_cast<Button*>(DialogInsertControl(this, new Button(MakeRect(1, 1, 7, 2), TextPtr("B"), 802, 0)));
  }
  intptr_t HandleCommand(uint16_t command, uintptr_t info) override {
    // Recorded before it is answered, so a count of 0 shows that the question was not asked.
    seen.push_back(command);
    switch (command) {
      case kCmdPreferredWidth: return preferred;
      case kCmdBusyQuery: return busy;
      case kCmdMayClose: return mayClose;
      default: return Dialog::HandleCommand(command, info);
    }
  }
  int Count(uint16_t command) const { return int(std::count(seen.begin(), seen.end(), command)); }

  Button* first;
  Button* last;
  int32_t preferred = 0;
  int32_t busy = 0;
  int32_t mayClose = 1;
  std::vector<uint16_t> seen;
};

class PanelTest : public DesktopTest {
 protected:
  // The dialog is set before the panel is shown, and the panel is shown before it is attached. The
  // panel owns the dialog; the test keeps a plain pointer to look at it.
  ViewPanelWindow* DialogPanel(MultiPanelWindow* w, int slot, ContentDialog*& dialog) {
    auto* panel = new ViewPanelWindow(w, kPanelKindTree, nullptr, nullptr);
    dialog = new ContentDialog;
    ViewPanelSetDialog(panel, dialog);
    PanelWindowShow(panel);
    MultiPanelAttach(w, panel, slot, true);
    return panel;
  }
  // Idle work is called by hand, so a test decides how many passes run.
  void IdlePass() {
    desktop->SetEnabled(true);
    desktop->ResetPass();
    bool done;
    AppIdleWork(&done);
  }
};

TEST_F(PanelTest, MinimumSizesFollowTheFrameTheAttachedRowAndTheFocusRules) {
  MultiPanelWindow* w = MultiPanelWindowNew(nullptr, nullptr, -1);
  auto* framed = new ViewPanelWindow(w, kPanelKindFiles, nullptr, nullptr);
  framed->attachedView = new View(MakeRect(0, 0, 1, 1));
  int32_t width, height, preferred;
  PanelWindowMinSize(framed, false, width, height, preferred);
  EXPECT_EQ(width, kPanelMinWidth);  // 2 x 3 from the frame and the attached row, raised
  EXPECT_EQ(height, kPanelMinHeight);
  auto* strip = new ViewPanelWindow(w, kPanelKindFiles, nullptr, nullptr);
  strip->noFocus = true;
  // Without options there is no frame, and noFocus skips the floor of 10 by 5, so the size stays
  // at zero.
  ViewClearOptions(strip);
  PanelWindowMinSize(strip, false, width, height, preferred);
  EXPECT_EQ(width, 0);
  EXPECT_EQ(height, 0);
  EXPECT_FALSE(strip->IsContentPanel());
  ViewDestroy(framed);
  ViewDestroy(strip);
}

TEST_F(PanelTest, TheCaptionSitsInTheTopEdgeAndAMarkOfOneHighlightsTheTitle) {
  MultiPanelWindow* w = OpenWindow(&MainLayoutRecord(), {1}, false);
  PanelWindow* panel = w->slots[1];
  PanelWindowSetCaption(panel, "12345");  // at most three characters
  // A mark of 2 highlights the caption but leaves the title alone; the redraw also brings
  // titleMargin up to date with the new caption.
  PanelWindowSetMark(panel, 2, true);
  EXPECT_EQ(panel->titleMargin, kPanelCaptionMax);
  EXPECT_EQ(panel->titleColorOverride, 0u);
  Pump();
  Point at;
  ViewMakeGlobal(panel, {1, 0}, at);
  EXPECT_EQ(Row(at.y, at.x, 4), "123\xCD");
  EXPECT_EQ(Attr(at.x, at.y), 0x1E);  // marked
  PanelWindowSetMark(panel, 1, true);
  EXPECT_EQ(panel->titleColorOverride, 0x1Eu);
  PanelWindowSetMark(panel, 0, true);
  Pump();
  EXPECT_EQ(Attr(at.x, at.y), 0x1B);
}

// The constructor gives the panel both bars, so they exist here even though nothing uses them.
TEST_F(PanelTest, BarsTheContentDoesNotClaimAreHiddenAndTakeNoInput) {
  MultiPanelWindow* w = OpenWindow(&MainLayoutRecord(), {1}, false);
  PanelWindow* panel = w->slots[1];
  EXPECT_FALSE(ViewIsVisible(panel->vBar));
  EXPECT_FALSE(ViewIsEnabled(panel->vBar));
  EXPECT_FALSE(ViewIsVisible(panel->hBar));
}

TEST_F(PanelTest, ADialogContentGetsItsFirstActivationOnceAndIsRebuiltAfterALanguageChange) {
  MultiPanelWindow* w = MultiPanelWindowNew(nullptr, nullptr, -1);
  ContentDialog* dialog;
  ViewPanelWindow* panel = DialogPanel(w, 0, dialog);
  EXPECT_EQ(dialog->Count(kCmdEmbeddedIn), 1);
  IdlePass();
  // The second pass shows that the activation is not repeated.
  IdlePass();
  EXPECT_EQ(dialog->Count(kCmdFirstActivation), 1);
  // A busy content, or one that may not close, stays and the rebuild is
  // forgotten.
  dialog->busy = 1;
  DesktopBroadcastCommand(desktop, nullptr, nullptr, kCmdLanguageChanged, 0);
  // The broadcast just marks the panel; the next idle pass does the work.
  EXPECT_TRUE(panel->rebuildPending);
  IdlePass();
  EXPECT_FALSE(panel->rebuildPending);
  EXPECT_TRUE(panel->contentShown);
  // Busy is asked first, and a busy content is not asked whether it may close.
  EXPECT_EQ(dialog->Count(kCmdMayClose), 0);
  dialog->busy = 0;
  dialog->mayClose = 0;
  DesktopBroadcastCommand(desktop, nullptr, nullptr, kCmdLanguageChanged, 0);
  IdlePass();
  EXPECT_FALSE(panel->rebuildPending);
  EXPECT_EQ(dialog->owner, panel);
  // A content that may close is closed and shown again, with a new first
  // activation.
  dialog->mayClose = 1;
  DesktopBroadcastCommand(desktop, nullptr, nullptr, kCmdLanguageChanged, 0);
  IdlePass();
  EXPECT_TRUE(panel->contentShown);
  EXPECT_EQ(dialog->owner, panel);
  // The same dialog object is embedded a second time, so its count goes on from 1.
  EXPECT_EQ(dialog->Count(kCmdEmbeddedIn), 2);
  IdlePass();
  EXPECT_EQ(dialog->Count(kCmdFirstActivation), 2);
}

TEST_F(PanelTest, ALanguageChangeInAnInactiveWindowRebuildsNothing) {
  MultiPanelWindow* w = MultiPanelWindowNew(nullptr, nullptr, -1);
  ContentDialog* dialog;
  ViewPanelWindow* panel = DialogPanel(w, 0, dialog);
  OpenWindow(&MainLayoutRecord(), {1}, false);
  DesktopBroadcastCommand(desktop, nullptr, nullptr, kCmdLanguageChanged, 0);
  IdlePass();
  // A busy content drops the request, but a panel in an inactive window keeps it.
  EXPECT_TRUE(panel->rebuildPending);  // still waiting for its window
  EXPECT_EQ(dialog->Count(kCmdMayClose), 0);
}

TEST_F(PanelTest, TabLeavesADialogPanelAtItsEndsAndWrapsWhenItIsAlone) {
  MultiPanelWindow* w = MultiPanelWindowNew(nullptr, nullptr, -1);
  ContentDialog* dialog;
  DialogPanel(w, 0, dialog);
  ViewFocus(dialog->first);
  UiEvent tab = KeyEvent(kKeyTab);
  UiRouteEvent(tab);
  EXPECT_EQ(UiFocusedView(), dialog->last);
  UiRouteEvent(tab = KeyEvent(kKeyTab));
  EXPECT_EQ(UiFocusedView(), dialog->first);  // no other panel: it wraps
  auto* other = new TestPanel(w, kPanelKindFiles);
  PanelWindowShow(other);
  MultiPanelAttach(w, other, 1, false);
  // Focus starts on the last button, so Tab has to leave the dialog, where it wrapped while the
  // panel was alone.
  ViewFocus(dialog->last);
  UiRouteEvent(tab = KeyEvent(kKeyTab));
  EXPECT_EQ(w->currentPanel, other);
  UiEvent back = KeyEvent(kKeyShiftTab);
  UiRouteEvent(back);
  EXPECT_EQ(UiFocusedView(), dialog->last);  // entered from its end
}

TEST_F(PanelTest, ATreeKeepsItsPreferredWidthUntilTheUserNarrowsIt) {
  // A local copy, because moving a split writes into the record and the main one is shared.
  PanelLayoutRecord record = kMainLayoutDefaults;
  record.preset = 1;
  MultiPanelWindow* w = MultiPanelWindowNew(nullptr, nullptr, -1);
  MultiPanelSetLayout(w, &record);
  ContentDialog* dialog;
  ViewPanelWindow* tree = DialogPanel(w, 0, dialog);
  dialog->preferred = 30;
  auto* files = new TestPanel(w, kPanelKindFiles);
  PanelWindowShow(files);
  MultiPanelAttach(w, files, 1, false);
  EXPECT_EQ(ViewWidth(tree), 32);  // 30 and the frame
  Rect r = ViewBounds(tree);
  r.b.x = 20;
  // Located from outside a relayout, so it counts as the user's move: 20 cells is less than the 32
  // asked for, yet it holds.
  ViewLocate(tree, r);
  EXPECT_EQ(ViewWidth(tree), 20);
  MultiPanelRelayout(w, true);
  EXPECT_EQ(ViewWidth(tree), 20);  // the user's width holds over a full relayout
  r.b.x = 33;
  ViewLocate(tree, r);
  // 33 cells is no longer narrower than the 32 the content prefers, so the user's override ends.
  EXPECT_FALSE(w->userChanged);
  EXPECT_EQ(ViewWidth(tree), 33);
}

}  // namespace
}  // namespace zova
