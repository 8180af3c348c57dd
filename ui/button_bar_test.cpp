/*
 * Checks the button bar from its width arithmetic up to the painted screen rows. The fixture tests
 * change the model through w->buttonBar and then look at the panel in kSlotButtonBar, with an
 * Apply in between, since a commit alone does not touch the window.
 */
#include "ui/button_bar.h"

#include <gtest/gtest.h>

#include "ui/button.h"
#include "ui/desktop_test_support.h"

namespace zova {
namespace {

using ButtonBarTest = DesktopTest;

TEST(ButtonBarWidthTest, TrailingStopsAndSpacesAreNotCountedAndShortCaptionsKeepTheirParity) {
  const struct {
    const char* caption;
    int32_t width;
  } cases[] = {
      {"Search...", 9},     // six letters and three stops: 6 + 3
      {"A", 8},             // 1 + 3 = 4, even
      {"AB", 9},            // 2 + 3 = 5, odd
      {"Back", 9},          // 7, odd
      {"Continue", 11},     // long enough as it is
      {"Ab \xC2\xA0.", 8},  // the discount stops at 3 cells: 3 + 3 = 6, even
      {"&Options", 10},     // the hot-key mark takes no cell
  };
  for (const auto& c : cases) EXPECT_EQ(ButtonBarButtonWidth(TextPtr(c.caption), false), c.width) << c.caption;
}

TEST_F(ButtonBarTest, CommittingTheSameEntriesTwiceRebuildsOnceAndANinthEntryIsRefused) {
  MultiPanelWindow* w = OpenWindow(&MainLayoutRecord(), {1}, false);
  MultiPanelEnsureButtonBar(w);
  WindowButtonBar* bar = w->buttonBar;
  for (int i = 0; i < kButtonBarEntries; ++i) EXPECT_TRUE(WindowButtonBarAdd(bar, uint16_t(900 + i), TextPtr("X"), 0));
  EXPECT_FALSE(WindowButtonBarAdd(bar, 999, TextPtr("Y"), 0));
  EXPECT_EQ(bar->pendingCount, kButtonBarEntries);
  // Drops the eight collected entries, so that the three below form a list of their own.
  WindowButtonBarClear(bar);
  for (const char* text : {"One", "Two", "Three"}) WindowButtonBarAdd(bar, 900, TextPtr(text), 0);
  WindowButtonBarCommit(bar, false);
  EXPECT_TRUE(bar->dirty);
  WindowButtonBarApply(bar);
  PanelWindow* row = w->slots[kSlotButtonBar];
  ASSERT_NE(row, nullptr);
  // The addresses of the panel and its dialog serve as identity: the same dialog address after the
  // second Apply means that nothing was rebuilt.
  View* dialog = static_cast<ViewPanelWindow*>(row)->content;
  for (const char* text : {"One", "Two", "Three"}) WindowButtonBarAdd(bar, 900, TextPtr(text), 0);
  WindowButtonBarCommit(bar, false);
  EXPECT_FALSE(bar->dirty);
  WindowButtonBarApply(bar);
  EXPECT_EQ(static_cast<ViewPanelWindow*>(w->slots[kSlotButtonBar])->content, dialog);
  // A changed list keeps the panel and replaces its dialog.
  WindowButtonBarAdd(bar, 901, TextPtr("Back"), 0);
  WindowButtonBarCommit(bar, false);
  WindowButtonBarApply(bar);
  EXPECT_EQ(w->slots[kSlotButtonBar], row);
  // "Back" is 9 cells wide and starts at column 1, so the layout position ends at 11 and the width
  // is one less.
  EXPECT_EQ(static_cast<ButtonBarDialog*>(static_cast<ViewPanelWindow*>(row)->content)->creationWidth, 10);
}

TEST_F(ButtonBarTest, APressPostsTheEntrysCommandUnlessANewListIsBeingCollected) {
  MultiPanelWindow* w = OpenWindow(&MainLayoutRecord(), {1}, true);
  auto* dialog = static_cast<ButtonBarDialog*>(static_cast<ViewPanelWindow*>(w->slots[kSlotButtonBar])->content);
  // One uncommitted entry makes pendingCount 1, so the press is consumed with result 1 but nothing
  // reaches the queue.
  WindowButtonBarAdd(w->buttonBar, 901, TextPtr("Next"), 0);
  EXPECT_EQ(dialog->HandleCommand(kCmdButtonBase, 0), 1);
  UiEvent e;
  EXPECT_FALSE(EventQueueFind(&e, kEventCommand, 0));
  // The shown list was never touched, so dropping the pending entry is enough to let presses
  // through again.
  WindowButtonBarClear(w->buttonBar);
  EXPECT_EQ(dialog->HandleCommand(kCmdButtonBase + 1, 0), 0);  // no such button
  EXPECT_EQ(dialog->HandleCommand(kCmdButtonBase, 0), 1);
  ASSERT_TRUE(EventQueueFind(&e, kEventCommand, 0));
  EXPECT_EQ(e.code(), 900);
  EXPECT_EQ(e.target(), desktop);
}

// The main record gives the bar one row, the partition record two: either
// way the buttons stand on the bar's last row.
TEST_F(ButtonBarTest, TheButtonsShowOnTheLastRowOfTheBarWhateverItsHeight) {
  for (PanelLayoutRecord* record : {&MainLayoutRecord(), &PartitionLayoutRecord()}) {
    MultiPanelWindow* w = OpenWindow(record, {0, 1, 2}, true);
    const Rect bar = ViewBounds(w->slots[kSlotButtonBar]);
    Pump();
    CanvasFlushAll();
    // The bar's bounds are relative to the window and b.y is exclusive: with the window at row 0
    // and b.y at 24, the last row is 23.
    const int32_t last = w->origin.y + bar.b.y - 1;
    EXPECT_NE(Row(last).find("Back"), std::string::npos) << RectHeight(bar) << " rows: " << Row(last);
    DesktopCloseWindows(desktop, &w, 1, nullptr, nullptr, nullptr, true);
  }
}

TEST_F(ButtonBarTest, ResetRemovesTheRowAndTheWindowIsLaidOutWithoutIt) {
  MultiPanelWindow* w = OpenWindow(&MainLayoutRecord(), {0, 1, 2}, true);
  EXPECT_EQ(ViewBounds(w->slots[0]).b.y, 23);
  // Reset changes only the model; the panel goes, and slot 0 grows from bottom edge 23 to 24, when
  // Apply runs.
  WindowButtonBarReset(w->buttonBar);
  WindowButtonBarApply(w->buttonBar);
  EXPECT_EQ(w->slots[kSlotButtonBar], nullptr);
  EXPECT_EQ(ViewBounds(w->slots[0]).b.y, 24);
  EXPECT_EQ(ViewBounds(w->slots[2]).b.y, 24);
}

}  // namespace
}  // namespace zova
