// The shell's questions shown as real message boxes, answered by keys.
#include <gtest/gtest.h>

#include <stdexcept>
#include <string>
#include <vector>

#include "app/crash_report.h"
#include "app/help.h"
#include "app/language.h"
#include "base/msgtext.h"
#include "ui/dialog_test_support.h"

namespace zova {
namespace {

class AppDialogsTest : public DialogRunTest {
 protected:
  AppDialogsTest() {
    ReleaseLanguages();
    SetMessageTextCallback(LookupMsgText);
    LoadBuiltinLanguage();
    ResetCrashReports();
  }
  ~AppDialogsTest() override {
    SetLanguageMessageHook(nullptr);
    ReleaseLanguages();
  }
  bool ScreenHas(const std::string& text) {
    for (int y = 0; y < 25; ++y)
      if (Row(y).find(text) != std::string::npos) return true;
    return false;
  }
};

TEST_F(AppDialogsTest, TheCrashReportOffersContinueAndHalt) {
  bool seen = false;
  IdleQuitApp app;
  AppSetObject(&app);
  app.onIdle = [&](View*) {
    seen = ScreenHas("Exception std::runtime_error [1]") && ScreenHas("lost") && ScreenHas("Halt");
    PostKey(0x2300, 'h');
  };
  EXPECT_FALSE(BuildCrashReport(std::make_exception_ptr(std::runtime_error("lost"))));
  EXPECT_TRUE(seen);
  Drain();
  PostKey(0x2E00, 'c');
  EXPECT_TRUE(BuildCrashReport(std::make_exception_ptr(std::runtime_error("lost"))));
  AppSetObject(nullptr);
  EXPECT_EQ(CrashReportCount(), 2u);
}

// Enter (the focused first button, Close) and Esc each close the box: it
// was shown, is gone afterwards, and ended by its key, not by the run
// being cut short for want of input.
TEST_F(AppDialogsTest, TheHelpBoxClosesWithItsFirstButton) {
  IdleQuitApp app;
  AppSetObject(&app);
  for (const uint16_t key : {kKeyEnter, kKeyEsc}) {
    SCOPED_TRACE(key);
    bool shown = false;
    app.onIdle = [&](View*) {
      const std::vector<std::string> rows = Screen();
      shown = FindRow(rows, "the software sites") >= 0 && FindRow(rows, "Close") >= 0 && FindRow(rows, "About") >= 0;
      PostKey(key, key == kKeyEsc ? 0x1B : 0x0D);
    };
    ShowHelp(0);
    EXPECT_TRUE(shown);
    EXPECT_FALSE(UiQuitPending());
    EXPECT_LT(FindRow(Screen(), "the software sites"), 0);
    Drain();
  }
  AppSetObject(nullptr);
}

TEST_F(AppDialogsTest, AnUnverifiedLanguageIsAskedAboutInEnglish) {
  SetLanguageMessageHook(LanguageMessageBox);
  // Registering reads no signature; loading asks.
  ASSERT_GE(LanguageCount(), 1);
  const int answer = LanguageMessageBox(u"The selected language localizaion is not verified.", kButtonsYesNo);
  EXPECT_EQ(answer, -1) << "no key queued: the run is cut short";
  Drain();
  bool seen = false;
  IdleQuitApp app;
  AppSetObject(&app);
  app.onIdle = [&](View*) {
    seen = ScreenHas("Continue?") && ScreenHas("Yes") && ScreenHas("No");
    PostKey(0x1500, 'y');
  };
  EXPECT_EQ(LanguageMessageBox(u"Continue?", kButtonsYesNo), kAnswerYes);
  AppSetObject(nullptr);
  EXPECT_TRUE(seen);
  Drain();
  PostKey(kKeyEnter);
  EXPECT_EQ(LanguageMessageBox(u"Line 3 error.", kButtonsOk), kAnswerOk);
}

}  // namespace
}  // namespace zova
