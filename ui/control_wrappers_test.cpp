/*
 * Exercises the control helpers on live Dialog objects and checks the geometry, commands, numbers,
 * values and record bytes that come out. Most cases call a helper and read the fields of the
 * control it returned. The last one runs a whole dialog through DialogExecute, fed with keys from
 * the idle hook, and compares the record afterwards.
 */
#include "ui/control_wrappers.h"

#include <gtest/gtest.h>

#include <cstring>

#include "ui/button.h"
#include "ui/dialog_page.h"
#include "ui/dialog_run.h"
#include "ui/dialog_test_support.h"
#include "ui/input_line.h"
#include "ui/progress_bar.h"

namespace zova {
namespace {

class WrapperTest : public DialogRunTest {};

TEST_F(WrapperTest, ABrowseButtonSitsBesideANarrowedButtonWithTheNextCommand) {
  Dialog d(MakeRect(0, 0, 40, 6), 0, 0);
  // The rectangle is 20 cells wide (2 to 22). The main button keeps 17 of them, and the second one
  // spans offsets 16 to 20 and takes command 300 + 1.
  Button* main = DlgAddButtonCore(&d, MakeRect(2, 1, 22, 3), TextPtr("Path"), 300, kDlgButtonBrowse);
  // The helper returns just the main button, so the other is fetched from the dialog as subview 0.
  auto* browse = static_cast<Button*>(d.Subview(0));
  EXPECT_EQ(main->size.x, 17);
  EXPECT_EQ(browse->command, 301);
  // From one before the narrowed right edge to the right edge of the rectangle.
  EXPECT_EQ(browse->origin.x, main->origin.x + main->size.x - 1);
  EXPECT_EQ(browse->origin.x + browse->size.x, main->origin.x + 20);
}

TEST_F(WrapperTest, RunningNumbersCountOnThePageOwner) {
  Dialog d(MakeRect(0, 0, 40, 10), 0, 0);
  DialogPage* page = DialogPageInit(MakeRect(0, 0, 30, 5), &d);
  // Asking for no numbers gives -1 and uses none up. Otherwise the result is the first number of
  // the block taken: two from the dialog give 0, one through the page gives 2, and the next gives
  // 3.
  EXPECT_EQ(DialogNextNumber(&d, 0), -1);
  EXPECT_EQ(DialogNextNumber(&d, 2), 0);
  EXPECT_EQ(DialogNextNumber(page, 1), 2);
  EXPECT_EQ(DialogNextNumber(&d, 1), 3);
  EXPECT_EQ(page->runningNumber, 0);
  // This page was not handed to a tab bar, so the test deletes it itself, while the dialog it was
  // made with still exists.
  delete page;
}

TEST_F(WrapperTest, ControlOperationsAcceptNil) {
  EXPECT_FALSE(ControlSetValue(5, nullptr));
  EXPECT_EQ(ControlGetValue(nullptr), 0);
  ControlSetEnabled(false, nullptr);
  ControlSetVisible(false, nullptr);
  ControlGrow(nullptr, 1, 1, 1, 1);
  ControlRedraw(nullptr);
  Dialog d(MakeRect(0, 0, 40, 6), 0, 0);
  ProgressBar* bar = DlgAddProgressBar(&d, MakeRect(0, 0, 10, 1));
  EXPECT_TRUE(ControlSetValue(7, bar));
  EXPECT_EQ(ControlGetValue(bar), 7);
}

TEST_F(WrapperTest, AnIndeterminateStepBouncesBetweenTheEnds) {
  Dialog d(MakeRect(0, 0, 40, 6), 0, 0);
  ProgressBar* bar = DlgAddProgressBar(&d, MakeRect(0, 0, 10, 1));
  bar->maximum = 10;
  std::vector<int32_t> seen;
  for (int i = 0; i < 7; ++i) {
    ProgressBarStep(-4, bar);
    seen.push_back(bar->value);
  }
  // A negative value means a step of that size: 0, 4, 8, then 12 would pass the maximum of 10, so
  // the bar turns back to 4 without stopping at 10.
  EXPECT_EQ(seen, (std::vector<int32_t>{4, 8, 4, 0, 4, 8, 4}));
  // A value that is not negative ends the bouncing and is stored as given, here 60 although the
  // maximum was set to 10.
  ProgressBarStep(60, bar);
  EXPECT_FALSE(bar->indeterminate);
  EXPECT_EQ(bar->value, 60);
}

struct PagedRecord {
  int32_t a;
  int64_t b;
  int16_t c;
};

TEST_F(WrapperTest, ATabBarOwnsItsPagesDataInPageOrderAndOnlyTheCurrentPageTakesKeys) {
  Dialog d(MakeRect(0, 0, 40, 10), TextPtr("Pages"), 0);
  Rect area;
  TabBar* bar = DlgAddTabBar(&d, MakeRect(0, 0, 40, 8), area, 0, TextPtr("One\0Two\0Three\0"));
  DialogPage* pages[3];
  InputLine* lines[3];
  // Sizes and formats go in pairs, and their sum, 4 + 8 + 2, is the 14 bytes the bar reports.
  const int32_t sizes[3] = {4, 8, 2};
  const char* formats[3] = {"%l", "%I", "%h"};
  for (int i = 0; i < 3; ++i) {
    pages[i] = DialogPageInit(DialogClientToOwn(&d, area), &d);
    lines[i] = DlgAddInputLine(pages[i], MakeRect(1, 1, 20, 2), sizes[i], reinterpret_cast<intptr_t>(formats[i]), 0, 0);
    EXPECT_EQ(DialogAddPage(bar, pages[i]), i);
  }
  DlgAddButton(&d, MakeRect(2, 8, 12, 10), TextPtr("OK"), kButtonDefaultStyle, kCmdOk);
  EXPECT_EQ(bar->DataSize(), 14u);
  // The fields lie back to back at offsets 0, 4 and 12 with no padding, hence the byte array and
  // memcpy.
  uint8_t record[14];
  const int32_t a = 1;
  const int64_t b = 2;
  const int16_t c = 3;
  std::memcpy(record, &a, 4);
  std::memcpy(record + 4, &b, 8);
  std::memcpy(record + 12, &c, 2);
  DialogSetInitialFocus(&d, lines[0]);
  app.onIdle = [&](View*) {
    EXPECT_TRUE(pages[0]->state & kStateVisible);
    EXPECT_TRUE(pages[1]->state & kStateDisabled);
    PostText("9");       // replaces the 1 in the first page
    PostKey(0x4000);     // F6: the next tab
    PostText("5");       // the second page's field takes it
    PostKey(kKeyEnter);
  };
  EXPECT_EQ(DialogExecute(kOwnerNone, &d, record, sizeof record), kCmdOk);
  int32_t gotA;
  int64_t gotB;
  int16_t gotC;
  std::memcpy(&gotA, record, 4);
  std::memcpy(&gotB, record + 4, 8);
  std::memcpy(&gotC, record + 12, 2);
  EXPECT_EQ(gotA, 9);
  EXPECT_EQ(gotB, 5);  // the focused field of the new page starts selected
  // The third page was never shown, so its bytes come back as they went in.
  EXPECT_EQ(gotC, 3);
  EXPECT_EQ(bar->current, 1);
}

}  // namespace
}  // namespace zova
