/*
 * Checks how paths are expanded, where language files are named, how the default directory moves
 * and what text the settings keep. The fixture clears the shared path and language state before
 * and after each test and puts the data directory at T:\data\. The program directory depends on
 * the run, so it is asked for once and expected results are built from it.
 */
#include "app/app_paths.h"

#include <gtest/gtest.h>

#include <string>

#include "app/language.h"
#include "base/dos_test_machine.h"

namespace zova {
namespace {

class AppPathsTest : public ::testing::Test {
 protected:
  AppPathsTest() {
    ResetAppPaths();
    ReleaseLanguages();
    LoadBuiltinLanguage();
    SetDataDir(u"T:\\data\\zova.ini");
    char16_t dir[260];
    ProgramDirPath(dir, 259);
    programDir_ = dir;
  }
  ~AppPathsTest() override {
    ResetAppPaths();
    ReleaseLanguages();
  }
  static std::u16string Expand(const char* path) {
    char16_t out[260];
    ExpandAppPath(TextPtr(path), out, 259);
    return out;
  }

  // As a member it is ready before the constructor body asks for the first path, and it outlives
  // the destructor body.
  DosTestMachine dos_;
  std::u16string programDir_;
};

TEST_F(AppPathsTest, VariablesAndRelativeNamesExpand) {
  ASSERT_FALSE(programDir_.empty());
  EXPECT_EQ(programDir_.back(), u'\\');
  // Variables are matched by case, so "%APPDATA%" counts as a plain relative name and lands under
  // the data directory.
  const struct {
    const char* path;
    std::u16string expanded;
  } cases[] = {
      {"%appdata%\\x.txt", u"T:\\data\\x.txt"},
      {"%appdata%x.txt", u"T:\\data\\x.txt"},
      {"%APPDATA%\\x.txt", u"T:\\data\\%APPDATA%\\x.txt"},
      {"x.txt", u"T:\\data\\x.txt"},
      {"C:\\abs\\x.txt", u"C:\\abs\\x.txt"},
      {"\\root\\x.txt", u"\\root\\x.txt"},
      {"..\\up\\x.txt", u"..\\up\\x.txt"},
      {"%appres%/fonts/a.fnt", programDir_ + u"fonts/a.fnt"},
      {"%appdir%", programDir_},
  };
  for (const auto& c : cases) EXPECT_EQ(Expand(c.path), c.expanded) << c.path;
  // Filled beforehand to show that a message id clears the destination.
  char16_t out[8] = u"junk";
  EXPECT_EQ(ExpandAppPath(1234, out, 7), 0);
  EXPECT_EQ(out[0], 0);
}

TEST_F(AppPathsTest, TheBuiltinLanguageNamesTheHelpFolder) {
  char16_t out[260];
  // The built-in branch is taken here because the current language is 0, and in the next call
  // because of the argument.
  LanguageFileName(false, kLangHelpFolder, out, 259);
  EXPECT_EQ(std::u16string(out), programDir_ + u"man_en");
  LanguageFileName(true, kLangAgreementFile, out, 259);
  EXPECT_EQ(std::u16string(out), programDir_ + u"eula.txt");
  // The literal is split because "a" is a hex digit and would otherwise be read as part of the
  // escape before it.
  dos_.writeHostFile("fr.lng", "100=04010000\r\n103=Fran\xc3\xa7" "ais\r\n");
  ASSERT_EQ(LoadLanguageFile(u"T:\\fr.lng", false), 1);
  SelectLanguage(1);  // unverified: refused without a Yes, the built-in language stays
  EXPECT_EQ(CurrentLanguageId(), 0);
}

TEST_F(AppPathsTest, TheDefaultDirectoryFollowsTheLastChoice) {
  char16_t out[260];
  DefaultDirPath("report.txt", out, 259);
  EXPECT_EQ(std::u16string(out), u"T:\\data\\report.txt");
  SetDefaultDir(u"T:\\out\\list.csv");
  DefaultDirPath("report.txt", out, 259);
  EXPECT_EQ(std::u16string(out), u"T:\\out\\report.txt");
  // The directory takes 3 + 270 + 1 = 274 units, over the 260 of the buffer, so the choice before
  // it must remain.
  std::u16string longPath = u"T:\\" + std::u16string(270, u'd') + u"\\f.txt";
  SetDefaultDir(longPath.c_str());
  DefaultDirPath("r", out, 259);
  EXPECT_EQ(std::u16string(out), u"T:\\out\\r");
}

TEST_F(AppPathsTest, PathsForTheSettingsKeepTheTemplatesVariable) {
  char text[300];
  const std::u16string inside = programDir_ + u"lang\\de.lng";
  PathForSettings("%appres%\\lang\\*.lng", inside.c_str(), text, 299);
  EXPECT_STREQ(text, "%appres%\\lang\\de.lng");
  PathForSettings("%appres%\\lang\\*.lng", u"T:\\other\\de.lng", text, 299);
  EXPECT_STREQ(text, "T:\\other\\de.lng");
  PathForSettings(nullptr, u"\\en", text, 299);
  EXPECT_STREQ(text, "\\en");
}

}  // namespace
}  // namespace zova
