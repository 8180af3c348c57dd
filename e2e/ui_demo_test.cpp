#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "e2e/tmux_session.h"

namespace zova::e2e {
namespace {

std::string DemoBinary() { return std::string(ZOVA_BINARY_DIR) + "/zova_ui_demo"; }

std::u32string Row(const TmuxSession& s, size_t row) {
  const std::vector<std::string> rows = s.capture();
  return row < rows.size() ? Cells(rows[row]) : std::u32string();
}

TEST(UiDemo, TheMenuBarOpensMovesAndChooses) {
  TmuxSession s({DemoBinary()}, 80, 25);
  ASSERT_TRUE(s.started());
  ASSERT_TRUE(s.waitFor("ZOVA UI demo"));
  ASSERT_TRUE(s.waitFor("Chosen: nothing yet"));
  // The window frame with its title, and the menu bar below it.
  std::u32string top = Row(s, 0);
  ASSERT_GE(top.size(), 80u);
  EXPECT_EQ(top[0], U'╔');
  EXPECT_EQ(top[79], U'╗');
  EXPECT_NE(top.find(U" ZOVA UI demo "), std::u32string::npos);
  EXPECT_EQ(Row(s, 1).substr(0, 13), U"║ File  Help ");
  EXPECT_EQ(Row(s, 24)[0], U'╚');

  s.sendKeys({"M-f"});  // Alt+F opens File
  ASSERT_TRUE(s.waitFor("Highlighted: File"));
  ASSERT_TRUE(s.waitFor("Open"));
  // The drop-down below File: a framed box with the items and their keys.
  EXPECT_EQ(Row(s, 2).substr(1, 1), U"╔");
  const std::u32string open = Row(s, 3);
  EXPECT_NE(open.find(U"Open"), std::u32string::npos);
  EXPECT_NE(open.find(U"F3"), std::u32string::npos);
  EXPECT_NE(Row(s, 4).find(U"Save"), std::u32string::npos);
  EXPECT_NE(Row(s, 6).find(U"Exit"), std::u32string::npos);

  s.sendKeys({"Right"});  // to Help, whose menu opens in place of File's
  ASSERT_TRUE(s.waitFor("Highlighted: Help"));
  ASSERT_TRUE(s.waitFor("About"));
  EXPECT_EQ(Row(s, 4).find(U"Save"), std::u32string::npos);

  s.sendKeys({"Left"});  // back to File; it opens at its first item
  ASSERT_TRUE(s.waitFor("Highlighted: File"));
  s.sendKeys({"Down"});
  s.sendKeys({"Enter"});  // Save
  ASSERT_TRUE(s.waitFor("Chosen: Save"));
  EXPECT_TRUE(s.waitFor("Highlighted: none"));
  EXPECT_EQ(Row(s, 4).find(U"Save"), std::u32string::npos);  // the box is gone

  s.sendKeys({"M-x"});  // the accelerator of Exit
  for (int i = 0; i < 100 && !s.exited(); ++i) s.waitFor("\x01", std::chrono::milliseconds(50));
  ASSERT_TRUE(s.exited());
  EXPECT_TRUE(s.waitFor("ui demo ended", std::chrono::seconds(10), true));
}

}  // namespace
}  // namespace zova::e2e
