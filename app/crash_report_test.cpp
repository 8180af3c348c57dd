/*
 * Checks the crash report's text, counting, cut-offs and re-entry, then the help box's loop. A
 * recording function takes the place of the message box, keeps the text and returns a preset
 * answer, so no test waits for a user. The fixture resets the count, the trace and the languages,
 * which are global and would otherwise leak from one test into the next.
 */
#include "app/crash_report.h"

#include <gtest/gtest.h>

#include <stdexcept>
#include <string>

#include "app/help.h"
#include "app/language.h"
#include "base/msgtext.h"
#include "ui/op_stack.h"

namespace zova {
namespace {

std::u16string g_shown;
// 6 continues and 7 halts.
int32_t g_answer = 6;
int g_shows = 0;

int32_t RecordReport(const char16_t* report) {
  g_shown = report;
  ++g_shows;
  return g_answer;
}

int Count(const std::u16string& text, const std::u16string& part) {
  int n = 0;
  for (size_t at = text.find(part); at != std::u16string::npos; at = text.find(part, at + 1)) ++n;
  return n;
}

class CrashReportTest : public ::testing::Test {
 protected:
  CrashReportTest() {
    // Drops whatever an earlier test loaded, then brings in the built-in texts that the first line
    // is formatted from.
    ReleaseLanguages();
    SetMessageTextCallback(LookupMsgText);
    LoadBuiltinLanguage();
    ResetCrashReports();
    OpStackReset();
    SetCrashReportShow(RecordReport);
    g_answer = 6;
    g_shows = 0;
  }
  ~CrashReportTest() override {
    // Null puts the message box back.
    SetCrashReportShow(nullptr);
    ReleaseLanguages();
    OpStackReset();
  }
  static std::exception_ptr Failure(const std::string& message) {
    return std::make_exception_ptr(std::runtime_error(message));
  }
};

TEST_F(CrashReportTest, EachReportIsCountedAndTheFirstLineKept) {
  EXPECT_TRUE(BuildCrashReport(Failure("disk gone")));
  EXPECT_EQ(g_shown.find(u"Exception std::runtime_error [1] at 0x"), 0u);
  EXPECT_NE(g_shown.find(u"\rdisk gone\r"), std::u16string::npos);
  const std::u16string first = FirstFailureLine();
  EXPECT_EQ(first, g_shown.substr(0, g_shown.find(u'\r')));
  EXPECT_TRUE(BuildCrashReport(Failure("again")));
  EXPECT_NE(g_shown.find(u"[2]"), std::u16string::npos);
  EXPECT_EQ(std::u16string(FirstFailureLine()), first);
  EXPECT_EQ(CrashReportCount(), 2u);
  g_answer = 7;
  EXPECT_FALSE(BuildCrashReport(Failure("halt"))) << "Halt";
}

TEST_F(CrashReportTest, AnObjectOfAnotherClassReadsNotException) {
  // An int has no message to show, yet its type name is still found; a null pointer reads NUL and
  // is counted like the rest.
  BuildCrashReport(std::make_exception_ptr(42));
  EXPECT_EQ(g_shown.find(u"Exception int [1]"), 0u);
  EXPECT_NE(g_shown.find(u"\rNot Exception\r"), std::u16string::npos);
  BuildCrashReport(nullptr);
  EXPECT_EQ(g_shown.find(u"Exception NUL [2]"), 0u);
}

TEST_F(CrashReportTest, TheTopTenTraceEntriesAreListedAndTheTraceEmptied) {
  OpStackPush(0x900, true, 0x220);
  // With the entry below, 12 are on the trace. The top ten are 0x10B down to 0x102, so 0x900 and
  // 0x101 drop out.
  for (uint32_t id = 1; id <= 11; ++id) OpStackPush(0x100 + id, true, id);
  BuildCrashReport(Failure("x"));
  EXPECT_EQ(Count(g_shown, u"\r0000:"), 10);
  EXPECT_NE(g_shown.find(u"\r0000:010B(B,0)"), std::u16string::npos);
  EXPECT_EQ(g_shown.find(u"0000:0900"), std::u16string::npos) << "the bottom entries are not among the top ten";
  EXPECT_EQ(OpStackDepth(), 0);

  OpStackPush(0x900, true, 0x220);
  BuildCrashReport(Failure("y"));
  EXPECT_NE(g_shown.find(u"\r0000:0900(220,0)"), std::u16string::npos);
}

TEST_F(CrashReportTest, ALongMessageCutsTheTraceShort) {
  for (uint32_t id = 1; id <= 3; ++id) OpStackPush(id, true, 0);
  // The 1500 characters are cut at position 1023. The line end after them makes the length 1024,
  // past the trace limit of 1000, so dots replace all three entries.
  BuildCrashReport(Failure(std::string(1500, 'm')));
  EXPECT_EQ(g_shown.find(u'\r', g_shown.find(u'\r') + 1), 1023u) << "the message ends at character 1023";
  EXPECT_NE(g_shown.find(u"\r..."), std::u16string::npos);
  EXPECT_EQ(Count(g_shown, u"\r0000:"), 0);
  EXPECT_LT(g_shown.size(), size_t(kCrashReportUnits));
}

int32_t ReportAgain(const char16_t*) {
  ++g_shows;
  // The nested call returns true at once; if it reached the show function it would come back here
  // without end.
  EXPECT_TRUE(BuildCrashReport(std::make_exception_ptr(std::runtime_error("inner"))));
  return 6;
}

TEST_F(CrashReportTest, AFailureDuringAReportIsNotReported) {
  SetCrashReportShow(ReportAgain);
  EXPECT_TRUE(BuildCrashReport(Failure("outer")));
  EXPECT_EQ(g_shows, 1);
  EXPECT_EQ(CrashReportCount(), 1u);
}

int g_asks = 0;
int g_abouts = 0;
int32_t AskHelp() {
  ShowHelp(0);  // the help key inside the box opens no second one
  // With g_abouts at 3, asks 1 to 3 return 7 and reopen the box; the fourth returns 6 and closes
  // it.
  return ++g_asks <= g_abouts ? 7 : 6;
}

TEST(HelpTest, AboutReturnsToTheHelpBoxUntilItIsClosed) {
  SetHelpAsk(AskHelp);
  g_asks = 0;
  g_abouts = 3;
  ShowHelp(0x1d);
  EXPECT_EQ(g_asks, 4);
  SetHelpAsk(nullptr);
}

}  // namespace
}  // namespace zova
