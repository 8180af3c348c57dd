#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "e2e/tmux_session.h"

namespace zova::e2e {
namespace {

std::string DemoBinary() { return std::string(ZOVA_BINARY_DIR) + "/zova_ui_demo"; }

void Exit(TmuxSession& s) {
  s.sendKeys({"M-x"});
  for (int i = 0; i < 100 && !s.exited(); ++i) s.waitFor("\x01", std::chrono::milliseconds(50));
  EXPECT_TRUE(s.exited());
}

TEST(UiDemo, AMessageBoxIsAnsweredByKeyAndByClick) {
  TmuxSession s({DemoBinary()}, 80, 25);
  ASSERT_TRUE(s.started());
  ASSERT_TRUE(s.waitFor("Chosen: nothing yet"));
  s.sendKeys({"F5"});
  ASSERT_TRUE(s.waitFor("Save the changes?"));
  size_t x = 0, question = 0;
  ASSERT_TRUE(FindCell(s, U"Save the changes?", x, question));
  size_t bx = 0, buttons = 0;
  ASSERT_TRUE(FindCell(s, U"Yes", bx, buttons));
  EXPECT_GT(buttons, question);
  EXPECT_NE(Row(s, buttons).find(U"No"), std::u32string::npos);
  EXPECT_NE(Row(s, buttons).find(U"Cancel"), std::u32string::npos);
  s.sendKeys({"n"});  // the hot key of No
  ASSERT_TRUE(s.waitFor("Answer: No"));
  EXPECT_FALSE(s.waitFor("Save the changes?", std::chrono::milliseconds(200)));

  s.sendKeys({"F5"});
  ASSERT_TRUE(s.waitFor("Save the changes?"));
  ASSERT_TRUE(ClickOn(s, U"Yes", question));
  ASSERT_TRUE(s.waitFor("Answer: Yes"));

  s.sendKeys({"F5"});
  ASSERT_TRUE(s.waitFor("Save the changes?"));
  s.sendKeys({"Escape"});
  ASSERT_TRUE(s.waitFor("Answer: Cancel"));
  Exit(s);
}

TEST(UiDemo, AnItemDialogIsFilledByKeysAndByClicks) {
  TmuxSession s({DemoBinary()}, 80, 25);
  ASSERT_TRUE(s.started());
  ASSERT_TRUE(s.waitFor("Chosen: nothing yet"));
  s.sendKeys({"F6"});
  ASSERT_TRUE(s.waitFor("Options"));
  ASSERT_TRUE(s.waitFor("Verbose"));
  // The focus starts in Count, whose 0 is selected: typing replaces it.
  s.sendKeys({"4", "2", "Tab", "Space", "M-w", "Enter"});  // Verbose ticked, Write by its hot key
  ASSERT_TRUE(s.waitFor("Values: count=42 flags=1 mode=1"));

  s.sendKeys({"F6"});
  ASSERT_TRUE(s.waitFor("Verbose"));
  ASSERT_TRUE(ClickOn(s, U"Quick"));
  ASSERT_TRUE(ClickOn(s, U"Write"));
  size_t x = 0, y = 0;
  ASSERT_TRUE(FindCell(s, U"Write", x, y));
  ASSERT_TRUE(ClickOn(s, U"OK", y + 1));
  ASSERT_TRUE(s.waitFor("Values: count=0 flags=2 mode=1"));

  s.sendKeys({"F6"});
  ASSERT_TRUE(s.waitFor("Verbose"));
  ASSERT_TRUE(ClickOn(s, U"Cancel"));
  ASSERT_TRUE(s.waitFor("Values: cancelled"));
  Exit(s);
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
