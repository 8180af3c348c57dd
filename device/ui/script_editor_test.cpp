#include "device/ui/script_editor.h"

#include <gtest/gtest.h>

#include <string>

#include "base/utf.h"

namespace zova {
namespace {

std::string Row(ScriptLineList& list, int32_t item) {
  char16_t cell[600];
  list.GetCellText(item, 0, cell, 600);
  char text[1800];
  WideToUtf8(cell, text, -1, int(sizeof text) - 1);
  return text;
}

TEST(ScriptEditor, RowsNumberValidLinesAndMarkTheOthers) {
  DevIoScript script;
  script.lines = {"IF %TRYNUM% > 3 RETABORT", "goto x", "-- a comment"};
  ScriptLineList list(nullptr, MakeRect(0, 0, 70, 10));
  list.script = &script;
  EXPECT_EQ(Row(list, 0), "001: IF %TRYNUM% > 3 RETABORT");
  EXPECT_EQ(Row(list, 1), "Error: goto x");
  EXPECT_EQ(Row(list, 2), "003: -- a comment");
  EXPECT_EQ(Row(list, 3), "");  // the empty row after the last line
}

}  // namespace
}  // namespace zova
