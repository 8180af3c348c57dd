#include <gtest/gtest.h>

#include <cstring>
#include <fstream>

#include "base/dos_test_machine.h"
#include "editor/editor_settings.h"
#include "editor/template_files.h"
#include "editor/template_lookup.h"

namespace zova {
namespace {

constexpr char kMftGuid[] = "{1DF5EF71-7AE4-B176-C967-F94C63C5FB7A}";  // type 137

class TemplateFilesTest : public ::testing::Test {
 protected:
  void SetUp() override { TemplatesFreeAll(); }
  void TearDown() override {
    TemplatesFreeAll();
    std::memset(EditorSettingsInForce().templateFiles, 0, sizeof EditorSettingsInForce().templateFiles);
  }
  void Write(const std::string& name, const std::string& text) {
    std::ofstream(machine_.host(name), std::ios::binary) << text;
  }
  void Use(const char* value) { std::strcpy(EditorSettingsInForce().templateFiles, value); }
  DosTestMachine machine_;
};

std::string Numbered(int count, const char* extra = "") {
  std::string text;
  for (int i = 0; i < count; ++i) text += "[t" + std::to_string(i) + "]\n" + extra + "1 x:0\n";
  return text;
}

TEST_F(TemplateFilesTest, EmptySettingShowsOnlyUpdate) {
  TemplatesEnsureLoaded(false);
  const auto& rows = TemplatesMenuRows();
  ASSERT_EQ(rows.size(), 1u);
  EXPECT_EQ(rows[0].text, "Update templates");
  EXPECT_EQ(rows[0].hint, "&0");
  EXPECT_EQ(rows[0].command, 1);
}

TEST_F(TemplateFilesTest, MaskLoadsEveryFileAndMacrosCarryOver) {
  Write("a.tpl", "DEFINE one\n1 x:0\nENDDEFINE\n");
  Write("b.tpl", "[from b]\none\n");
  Write("c.txt", "[not matched]\n1 x:0\n");
  Use("T:\\*.tpl");
  TemplatesEnsureLoaded(false);
  ASSERT_EQ(TemplateCount(), 1);
  EXPECT_EQ(TemplateAt(0)->name, "from b");
  EXPECT_TRUE(TemplateAt(0)->hasProgram);
}

TEST_F(TemplateFilesTest, MenuHotkeysAndUnlistedTemplates) {
  Write("many.tpl", Numbered(40) + "[hidden]\nfuse 2\n1 x:0\n");
  Use("T:\\many.tpl");
  TemplatesEnsureLoaded(false);
  ASSERT_EQ(TemplateCount(), 41);
  const auto& rows = TemplatesMenuRows();
  ASSERT_EQ(rows.size(), 41u);  // 40 listed, then "Update templates"
  EXPECT_EQ(rows[0].hint, "&1");
  EXPECT_EQ(rows[8].hint, "&9");
  EXPECT_EQ(rows[9].hint, "&A");
  EXPECT_EQ(rows[34].hint, "&Z");
  EXPECT_EQ(rows[35].hint, "");
  EXPECT_EQ(rows[39].hint, "");
  EXPECT_EQ(rows[40].command, 42);
  uint16_t command = 1;
  EXPECT_EQ(TemplatesMenuCommand(0, &command), -1);
  EXPECT_EQ(command, 0);
  EXPECT_EQ(TemplatesMenuCommand(3, &command), 2);
  EXPECT_EQ(TemplatesMenuCommand(43, &command), -1);
  EXPECT_EQ(command, kCmdTemplateOther);
  EXPECT_EQ(TemplatesMenuCommand(42, &command), -1);
  EXPECT_EQ(command, kCmdTemplates);
  EXPECT_EQ(TemplateCount(), 41);  // reloaded
}

TEST_F(TemplateFilesTest, BuiltInTypesFindTheirTemplateByGuid) {
  Write("g.tpl", std::string("[plain]\n1 x:0\n[mft]\nfuse 2\nguid ") + kMftGuid + "\n1 x:0\n[second]\nguid " +
                     kMftGuid + "\n1 x:0\n");
  Use("T:\\g.tpl");
  EXPECT_EQ(TemplateIndexForViewType(137), 1);  // loads on first need; the first of two wins
  EXPECT_EQ(TemplateIndexForViewType(140), -1);
  EXPECT_EQ(TemplateIndexForViewType(127), -1);
  EXPECT_EQ(TemplateViewTypeForIndex(0, 2), 137);
  EXPECT_EQ(TemplateViewTypeForIndex(137, 1), 137);
  EXPECT_EQ(TemplateViewTypeForIndex(0, 0), 0);
  EXPECT_EQ(TemplateViewTypeForIndex(0, 9), 0);
}

TEST_F(TemplateFilesTest, MissingFileLeavesTheTableEmpty) {
  Use("T:\\none.tpl");
  TemplatesEnsureLoaded(true);
  EXPECT_EQ(TemplateCount(), 0);
}

}  // namespace
}  // namespace zova
