#include "base/paths.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <cstring>
#include <string>

#include "base/codepage.h"
#include "base/codepage_tables.h"
#include "base/mask_match.h"

namespace zova {
namespace {

TEST(PathFileName, FindsThePartBehindSeparatorsAndDrive) {
  struct Case {
    const char* path;
    const char* name;
  } cases[] = {
      {"a/b\\c.txt", "c.txt"}, {"C:", ""}, {"C:file", "file"}, {"C:\\dir\\", ""}, {"plain", "plain"}, {"", ""},
  };
  for (const Case& c : cases) EXPECT_STREQ(PathFileName(c.path), c.name) << c.path;
}

TEST(PathFileName, WideFormAlsoGivesTheEnd) {
  const char16_t path[] = u"C:\\x\\name.ext";
  const char16_t* end = nullptr;
  EXPECT_EQ(WPathFileName(path, &end), path + 5);
  EXPECT_EQ(end, path + 13);
  EXPECT_EQ(*end, 0);
}

TEST(PathExtension, LooksOnlyAtTheLastComponent) {
  struct Case {
    const char* path;
    const char* ext;
  } cases[] = {
      {"file.txt", "txt"}, {"a.b.c", "c"}, {"dir.x\\file", ""}, {"name.", ""}, {"noext", ""}, {"c:.cfg", "cfg"},
  };
  for (const Case& c : cases) {
    const char* ext = PathExtension(c.path);
    EXPECT_STREQ(ext, c.ext) << c.path;
  }
  const char* p = "dir.x\\file";
  EXPECT_EQ(PathExtension(p), p + 10);  // the end of the string, not the dot in dir.x
  EXPECT_EQ(std::u16string(WPathExtension(u"d.d/f.Gz")), u"Gz");
}

TEST(PathAddBackslash, AppendsOnceAndRefusesOverlongPaths) {
  char buf[300] = "C:\\dir";
  EXPECT_EQ(PathAddBackslash(buf), 7);
  EXPECT_STREQ(buf, "C:\\dir\\");
  EXPECT_EQ(PathAddBackslash(buf), 7);
  char empty[4] = "";
  EXPECT_EQ(PathAddBackslash(empty), 0);
  EXPECT_STREQ(empty, "");
  EXPECT_EQ(PathAddBackslash(nullptr), 0);

  std::string at(kPathAddBackslashMax, 'a');
  std::snprintf(buf, sizeof buf, "%s", at.c_str());
  EXPECT_EQ(PathAddBackslash(buf), kPathAddBackslashMax + 1);
  std::string over(kPathAddBackslashMax + 1, 'a');
  std::snprintf(buf, sizeof buf, "%s", over.c_str());
  EXPECT_EQ(PathAddBackslash(buf), 0);
  EXPECT_EQ(std::string(buf), over);

  char16_t wide[300] = u"x";
  EXPECT_EQ(WPathAddBackslash(wide), 2);
  EXPECT_EQ(std::u16string(wide), u"x\\");
  EXPECT_EQ(WPathAddBackslash(nullptr), 0);
}

TEST(PathRemoveBackslash, KeepsRootsAndDriveRoots) {
  struct Case {
    const char* in;
    const char* out;
  } cases[] = {{"\\", "\\"}, {"C:\\", "C:\\"}, {"C:\\dir\\", "C:\\dir"}, {"dir", "dir"}, {"", ""}};
  for (const Case& c : cases) {
    char buf[32];
    std::snprintf(buf, sizeof buf, "%s", c.in);
    PathRemoveBackslash(buf);
    EXPECT_STREQ(buf, c.out) << c.in;
  }
}

TEST(WPathCutFileName, LeavesTheFolderWithItsSeparator) {
  char16_t path[] = u"C:\\a\\b.txt";
  EXPECT_EQ(WPathCutFileName(path), 5);
  EXPECT_EQ(std::u16string(path), u"C:\\a\\");
  char16_t drive[] = u"D:x";
  EXPECT_EQ(WPathCutFileName(drive), 2);
  EXPECT_EQ(std::u16string(drive), u"D:");
}

bool Matches(const char* mask, const char* name) {
  return MaskMatch(name, mask, int(std::strlen(name)), int(std::strlen(mask)));
}

TEST(MaskMatch, StarsQuestionMarksAndTheDotRule) {
  struct Case {
    const char* mask;
    const char* name;
    bool match;
  } cases[] = {
      {"*", "abc", true},
      {"*", "a.b", true},
      {"*.*", "abc", true},
      {"*.*", "a.b", true},
      {"*.", "abc", true},
      {"*.", "a.txt", false},
      {"*.txt", "a.txt", true},
      {"*.txt", "a.txt.gz", false},
      {"a*", "abc", true},
      {"a*c", "abbbc", true},
      {"a*c", "abcd", false},
      {"?b", "ab", true},
      {"?b", "b", false},
      {"a?", "a", false},
      {"a*?", "a", false},
      {"*a*a*b", "aaaaaaaab", true},
      {"*a*a*b", "aaaaaaaaa", false},
      {"ab", "a", false},
      {"abc", "ABC", false},
      {"*.t?t", "x.txt", true},
      {"*x", "dir.x\\fx", true},
      {"*.", "dir.x\\file", true},
      {"", "", true},
      {"", "a", false},
  };
  for (const Case& c : cases) EXPECT_EQ(Matches(c.mask, c.name), c.match) << c.mask << " vs " << c.name;
}

TEST(MaskMatch, PathologicalStarsStayFast) {
  const std::string name(4000, 'a');
  const std::string mask = "*a*a*a*a*a*a*a*a*a*a*a*a*a*b";
  EXPECT_FALSE(MaskMatch(name.c_str(), mask.c_str(), int(name.size()), int(mask.size())));
}

TEST(MatchMaskList, ReturnsTheFirstMatchingMask) {
  const char* list = "*.doc;*.txt,a*";
  EXPECT_EQ(MatchMaskList(list, "x.txt"), list + 6);
  EXPECT_EQ(MatchMaskList(list, "abc.txt"), list + 6);
  EXPECT_EQ(MatchMaskList(list, "abc"), list + 12);
  EXPECT_EQ(MatchMaskList(list, "X.TXT"), nullptr);
  EXPECT_EQ(MatchMaskList("", "x"), nullptr);
}

class WMatchMaskListTest : public ::testing::Test {
 protected:
  void SetUp() override {
    CodepageDefaultsInit();
    CodepageTablesRebuild();
  }
};

TEST_F(WMatchMaskListTest, IncludingExcludingAndEmptyLists) {
  const char16_t* bak = u"\\*.bak";
  EXPECT_EQ(WMatchMaskList(u"x.txt", bak), bak);
  EXPECT_EQ(WMatchMaskList(u"X.BAK", bak), nullptr);

  const char16_t* list = u"*.txt;\\a*.txt";
  EXPECT_EQ(WMatchMaskList(u"a1.txt", list), list);
  EXPECT_EQ(WMatchMaskList(u"a1.doc", list), nullptr);

  const char16_t* excludeFirst = u"\\a*.txt,*.txt";
  EXPECT_EQ(WMatchMaskList(u"a1.txt", excludeFirst), nullptr);
  EXPECT_EQ(WMatchMaskList(u"b1.TXT", excludeFirst), excludeFirst + 8);

  const char16_t* empty = u"";
  EXPECT_EQ(WMatchMaskList(u"any", empty), empty);
  const char16_t* loneBackslash = u"\\*.bak;\\";
  EXPECT_EQ(WMatchMaskList(u"x.c", loneBackslash), loneBackslash);
}

TEST_F(WMatchMaskListTest, FoldsCaseBeyondAscii) {
  EXPECT_NE(WMatchMaskList(u"\u00e9t\u00e9.TXT", u"\u00c9T\u00c9.txt"), nullptr);
  EXPECT_EQ(WMatchMaskList(u"\u00e9t\u00e9.txt", u"ete.txt"), nullptr);
}

}  // namespace
}  // namespace zova
