/*
 * Checks the naming rules with fixed tables and short sequences of calls: short and generated
 * names, numbers in parentheses, part names, the filter for refused names and the test that a path
 * stays below its root. The counter tests set the program-wide counters first, so earlier tests do
 * not affect them. Within a test the order of calls matters, because counters, the part flag and
 * the run's settings carry over to the next expectation.
 */
#include "recovery/recovery_names.h"

#include <gtest/gtest.h>

#include "recovery/recovery_name_filter.h"
#include "recovery/recovery_run.h"

namespace zova {
namespace {

TEST(RecoveryNamesTest, ShortNamesCarryUpToThreeExtensionCharacters) {
  // Four calls take 12 to 15 and leave 16. The extension is what follows the last dot, and a
  // directory gets none even when its name has dots.
  ShortNameCounter() = 12;
  EXPECT_EQ(ShortNameNext(u"Report.final.docx", false), "00000012.DOC");
  EXPECT_EQ(ShortNameNext(u".hidden.dir", true), "00000013");
  EXPECT_EQ(ShortNameNext(u"a.b-c", false), "00000014.B_C");
  EXPECT_EQ(ShortNameNext(u"noext", false), "00000015");
  EXPECT_EQ(ShortNameCounter(), 16);
  EXPECT_EQ(RecoverFormatShortName(u"x.Tx", "$%06ld", false, 100), "$000100.TX");
}

TEST(RecoveryNamesTest, SubstitutionReplacesRefusedCharactersOrGenerates) {
  // From 0 the first generated number is 100. The name of question marks is only substituted and
  // takes no number; the empty name asks for the next block, 100 + 101 = 201, and 202 follows.
  GeneratedNameCounter() = 0;
  std::u16string name = u"???";
  std::string narrow;
  EXPECT_FALSE(SubstituteInvalidNameChars(name, &narrow, false, false, false).generated);
  EXPECT_EQ(name, u"___");
  EXPECT_EQ(narrow, "___");
  name = u"plain.txt";
  EXPECT_TRUE(SubstituteInvalidNameChars(name, &narrow, false, false, false).generated);
  EXPECT_EQ(name, u"$000100.TXT");
  name = u"";
  EXPECT_TRUE(SubstituteInvalidNameChars(name, nullptr, false, true, true).generated);
  EXPECT_EQ(name, u"$000201");
  EXPECT_EQ(RecoverGeneratedNumber(false), 202);
}

// A number is continued only on request and only when it is short: seven digits count as plain
// text and get (1) after them.
TEST(RecoveryNamesTest, NumbersInParentheses) {
  struct Case {
    std::u16string in;
    bool continueNumber;
    std::u16string out;
  };
  const Case cases[] = {
      {u"a.txt", false, u"a(1).txt"},        {u"a(1).txt", true, u"a(2).txt"}, {u"a(1).txt", false, u"a(1)(1).txt"},
      {u"README", false, u"README(1)"},      {u".profile", false, u".profile(1)"}, {u"x(99).y", true, u"x(100).y"},
      {u"a(1234567).b", true, u"a(1234567)(1).b"},
  };
  for (const Case& c : cases) {
    std::u16string name = c.in;
    std::string narrow(c.in.begin(), c.in.end());
    RecoverNumberName(name, &narrow, c.continueNumber);
    EXPECT_EQ(name, c.out);
    EXPECT_EQ(narrow, std::string(c.out.begin(), c.out.end()));
  }
  // With the extension this is 258 units. The stem is cut from 254 to 248 units, so that stem, (1)
  // and .txt make 255.
  std::u16string longName(254, u'x');
  longName += u".txt";
  RecoverNumberName(longName, nullptr, false);
  EXPECT_EQ(longName.size(), 255u);
  EXPECT_EQ(longName.substr(longName.size() - 7), u"(1).txt");
}

TEST(RecoveryNamesTest, PartNames) {
  RecoveryRun run;
  bool named = false;
  std::u16string name = u"MOVIE.AVI";
  ASSERT_TRUE(RecoverPartName(run, name, 1, named));
  EXPECT_EQ(name, u"MOVIE.001");
  ASSERT_TRUE(RecoverPartName(run, name, 2, named));
  EXPECT_EQ(name, u"MOVIE.002");
  name = u"LONGNAMEFILE";
  named = false;
  ASSERT_TRUE(RecoverPartName(run, name, 1, named));
  EXPECT_EQ(name, u"LONGNAME.001");

  run.longNameStyle = true;
  name = u"video.mkv";
  named = false;
  ASSERT_TRUE(RecoverPartName(run, name, 1, named));
  EXPECT_EQ(name, u"video.mkv.001");
  // named is still set from part 1, so the number is replaced: .001 becomes .999, not .001.999.
  ASSERT_TRUE(RecoverPartName(run, name, 999, named));
  EXPECT_EQ(name, u"video.mkv.999");
  // Past 999 a letter leads, so 1000 is a00; 36 * 36 * 36 = 46656 no longer fits.
  ASSERT_TRUE(RecoverPartName(run, name, 1000, named));
  EXPECT_EQ(name, u"video.mkv.a00");
  EXPECT_FALSE(RecoverPartName(run, name, 36 * 36 * 36, named));

  // The number of a stream's part goes into the host's name, before the colon.
  run.isStream = true;
  run.hostName = u"video.mkv";
  name = u"video.mkv:s";
  named = false;
  ASSERT_TRUE(RecoverPartName(run, name, 1, named));
  EXPECT_EQ(name, u"video.mkv.001:s");
}

TEST(RecoveryNameFilterTest, NoNameLeavesTheFolderOrReachesADevice) {
  struct Case {
    std::u16string in;
    std::u16string out;
  };
  const Case cases[] = {
      {u"..", u"__"},          {u".", u"_"},           {u"a/b", u"a_b"},         {u"a\\b", u"a_b"},
      {u"CON.txt", u"_CON.txt"}, {u"con", u"_con"},    {u"nul .x", u"_nul .x"},  {u"COM1", u"_COM1"},
      {u"lpt9.log", u"_lpt9.log"}, {u"CLOCK$", u"_CLOCK$"}, {u"COM0", u"COM0"},  {u"CONSOLE", u"CONSOLE"},
      {u"x:y", u"x_y"},        {u"\x01", u"_"},        {u"name.", u"name_"},     {u"name. .", u"name___"},
      {u"w*?<>|\"", u"w______"}, {u"Ünïcödé файл 日本.txt", u"Ünïcödé файл 日本.txt"}, {u"ok.txt", u"ok.txt"},
  };
  for (const Case& c : cases) {
    std::u16string name = c.in;
    // The return value tells whether the name was changed, so rows such as COM0 expect false.
    EXPECT_EQ(RecoverFilterName(name), c.in != c.out);
    EXPECT_EQ(name, c.out);
  }
  std::string oem = "a/\x01.";
  EXPECT_TRUE(RecoverFilterName(oem));
  EXPECT_EQ(oem, "a___");
}

TEST(RecoveryNameFilterTest, PathsMustStayBelowTheRoot) {
  EXPECT_TRUE(RecoverPathIsUnderRoot("T:\\out\\", "T:\\out\\a\\b.txt"));
  EXPECT_TRUE(RecoverPathIsUnderRoot("T:\\out\\", "T:\\out\\a\\"));
  EXPECT_FALSE(RecoverPathIsUnderRoot("T:\\out\\", "T:\\out\\..\\b.txt"));
  EXPECT_FALSE(RecoverPathIsUnderRoot("T:\\out\\", "T:\\out\\a\\\\b"));
  EXPECT_FALSE(RecoverPathIsUnderRoot("T:\\out\\", "T:\\other\\b"));
  EXPECT_FALSE(RecoverPathIsUnderRoot("T:\\out\\", "T:\\out\\CON"));
  EXPECT_FALSE(RecoverPathIsUnderRoot("T:\\out\\", "T:\\out\\a/b"));
  EXPECT_FALSE(RecoverPathIsUnderRoot("", "T:\\x"));
}

}  // namespace
}  // namespace zova
