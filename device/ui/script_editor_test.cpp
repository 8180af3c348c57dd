#include "device/ui/script_editor.h"

#include <gtest/gtest.h>

#include <string>

#include "base/default_dir.h"
#include "base/strings.h"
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

// The Load dialog starts in the default directory until a script file has
// been used; then at that file. Its folder comes from the shell's hooks.
TEST(ScriptEditor, LoadingStartsAtTheDefaultNameThenAtTheLastFileUsed) {
  DefaultDirHooks hooks;
  hooks.path = [](const char* name, char16_t* out, int maximum) {
    const std::u16string placed = u"C:\\WORK\\" + std::u16string(name, name + std::char_traits<char>::length(name));
    return WStrLCopy(out, placed.c_str(), maximum);
  };
  SetDefaultDirHooks(hooks);
  char16_t path[kDevPathUnits] = {};
  ScriptLoadStartPath(path, kDevPathUnits - 1);
  EXPECT_EQ(std::u16string(path), u"C:\\WORK\\deviohsc.txt");
  ScriptFileUsed(u"D:\\S\\retry.txt");
  ScriptLoadStartPath(path, kDevPathUnits - 1);
  EXPECT_EQ(std::u16string(path), u"D:\\S\\retry.txt");
  SetDefaultDirHooks(DefaultDirHooks{});
}

}  // namespace
}  // namespace zova
