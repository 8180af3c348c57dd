/*
 * Runs the desktop demo in an 80 by 25 terminal and goes round its three tabs, first with F6 and
 * then by clicks. Each panel's label names its disk, so the labels on the screen tell which window
 * is in front and that the others are hidden. At the end F2 must close the program and give the
 * terminal back.
 */
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "e2e/tmux_session.h"

namespace zova::e2e {
namespace {

std::string DemoBinary() { return std::string(ZOVA_BINARY_DIR) + "/zova_desktop_demo"; }

TEST(DesktopDemo, TabsSwitchByKeyAndByClick) {
  TmuxSession s({DemoBinary()}, 80, 25);
  ASSERT_TRUE(s.started());
  ASSERT_TRUE(s.waitFor("Disk 3"));
  ASSERT_TRUE(s.waitFor("files of disk 1"));
  // Three tabs on the row below the menu row.
  const std::u32string tabs = Row(s, 1);
  // The row holds one character per cell, so the positions found serve as the columns for the
  // clicks below.
  const size_t first = tabs.find(U"Disk 1");
  const size_t second = tabs.find(U"Disk 2");
  const size_t third = tabs.find(U"Disk 3");
  ASSERT_NE(first, std::u32string::npos);
  ASSERT_NE(second, std::u32string::npos);
  ASSERT_NE(third, std::u32string::npos);
  EXPECT_LT(first, second);
  EXPECT_LT(second, third);
  EXPECT_FALSE(Shows(s, "of disk 2"));

  s.sendKeys({"F6"});  // next tab
  ASSERT_TRUE(s.waitFor("tree of disk 2"));
  EXPECT_FALSE(Shows(s, "of disk 1"));
  s.sendKeys({"F6"});
  ASSERT_TRUE(s.waitFor("editor of disk 3"));
  EXPECT_TRUE(Shows(s, "files of disk 3"));
  s.sendKeys({"F6"});  // from the last back to the first
  ASSERT_TRUE(s.waitFor("tree of disk 1"));
  EXPECT_FALSE(Shows(s, "of disk 3"));

  s.sendKeys({Click(third + 1, 1)}, true);  // a click on the third tab's title
  ASSERT_TRUE(s.waitFor("editor of disk 3"));
  EXPECT_FALSE(Shows(s, "of disk 1"));
  s.sendKeys({Click(second, 1)}, true);
  ASSERT_TRUE(s.waitFor("tree of disk 2"));
  EXPECT_FALSE(Shows(s, "of disk 3"));

  s.sendKeys({"F2"});
  // Waits for text that is not expected to show, which makes each call a pause of up to 50 ms
  // between checks.
  for (int i = 0; i < 100 && !s.exited(); ++i) s.waitFor("\x01", std::chrono::milliseconds(50));
  ASSERT_TRUE(s.exited());
  EXPECT_TRUE(s.waitFor("desktop demo ended", std::chrono::seconds(10), true));
}

}  // namespace
}  // namespace zova::e2e
