#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "e2e/tmux_session.h"

namespace zova::e2e {
namespace {

std::string DemoBinary() { return std::string(ZOVA_BINARY_DIR) + "/zova_console_demo"; }

char32_t At(const std::vector<std::string>& rows, size_t row, size_t column) {
  if (row >= rows.size()) return 0;
  const std::u32string cells = Cells(rows[row]);
  return column < cells.size() ? cells[column] : 0;
}

TEST(ConsoleDemo, DrawsBoxesEchoesKeysAndGivesTheTerminalBack) {
  TmuxSession s({DemoBinary()}, 80, 25);
  ASSERT_TRUE(s.started());
  ASSERT_TRUE(s.waitFor("ZOVA console"));
  const std::vector<std::string> rows = s.capture();
  EXPECT_EQ(At(rows, 1, 2), U'┌');
  EXPECT_EQ(At(rows, 1, 3), U'─');
  EXPECT_EQ(At(rows, 1, 41), U'┐');
  EXPECT_EQ(At(rows, 5, 2), U'│');
  EXPECT_EQ(At(rows, 8, 2), U'└');
  EXPECT_EQ(At(rows, 8, 41), U'┘');
  EXPECT_EQ(Cells(rows[3]).substr(4, 12), U"ZOVA console");
  EXPECT_TRUE(s.waitFor("Screen 80x25"));

  struct Typed {
    std::string key;
    std::string shown;
  } keys[] = {{"a", "Key 1E00 char 61"}, {"F5", "Key 3F00 char 00"}, {"C-Up", "Key 4804 char 00"},
              {"BTab", "Key 0F03 char 09"}, {"M-x", "Key 2D08 char 78"}, {"Enter", "Key 1C00 char 0D"}};
  for (const Typed& t : keys) {
    SCOPED_TRACE(t.key);
    s.sendKeys({t.key});
    EXPECT_TRUE(s.waitFor(t.shown));
  }
  EXPECT_EQ(Cells(s.capture()[11]).substr(2, 16), U"Key 1C00 char 0D");

  // A click as the terminal reports it (SGR form): press and release at column 10, row 5.
  s.sendKeys({"\x1b[<0;11;6M\x1b[<0;11;6m"}, true);
  EXPECT_TRUE(s.waitFor("Mouse 10,5 buttons 1"));

  s.sendKeys({"Escape"});
  for (int i = 0; i < 100 && !s.exited(); ++i) s.waitFor("\x01", std::chrono::milliseconds(50));
  ASSERT_TRUE(s.exited());
  // The main screen is back: the program's screen is gone and what it wrote
  // after giving the terminal back shows.
  EXPECT_TRUE(s.waitFor("console demo ended", std::chrono::seconds(10), true));
  EXPECT_FALSE(s.waitFor("ZOVA console", std::chrono::milliseconds(200)));
}

}  // namespace
}  // namespace zova::e2e
