/*
 * Tests the About box and the agreement dialog against a mapped temporary folder, from the file
 * lookup up to the screens shown. The fixture brings the program-wide state (paths, agreement
 * choice, languages, code page) into a known condition before each test. Tests then read loaded or
 * bound texts directly, or run a dialog, in which case an idle hook records the screen and posts
 * the input that ends the run. Tests that need a signed language are skipped when no test key can
 * be had.
 */
#include "app/about_box.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "app/agreement_viewer.h"
#include "app/app_paths.h"
#include "app/language.h"
#include "app/language_key_test_support.h"
#include "base/codepage.h"
#include "base/codepage_tables.h"
#include "base/mem.h"
#include "base/msgtext.h"
#include "host/test_temp_folder.h"
#include "ui/dialog_test_support.h"
#include "ui/link_label.h"
#include "ui/menu_view.h"
#include "ui/op_stack.h"
#include "ui/text_viewer.h"

namespace zova {
namespace {

// Answers the language code's messages without a user: Yes to a Yes/No question, OK to anything
// else, so that loading an unsigned file goes on.
int AcceptUnverified(const char16_t*, uint32_t buttons) { return buttons == kButtonsYesNo ? kAnswerYes : kAnswerOk; }

// The folder exists before the machine maps it as drive T:.
struct FolderHolder {
  test::TempFolder folder{"zova-about"};
};

// FolderHolder comes first in the base list because bases are built in that order and the drive
// argument for DialogRunTest already needs folder.path(). They are destroyed in reverse, so the
// folder outlasts the machine.
class AboutTest : public FolderHolder, public DialogRunTest {
 protected:
  AboutTest() : DialogRunTest({"--drive", "T=" + folder.path().string()}) {
    ResetAppPaths();
    ResetAgreementChoice();
    ReleaseLanguages();
    SetMessageTextCallback(LookupMsgText);
    SetLanguageMessageHook(AcceptUnverified);
    LoadBuiltinLanguage();
    CodepageDefaultsInit();
    // CurrentCodepage holds a table row, not the number 850, and is set before the tables are
    // rebuilt. The recoding test counts on 850.
    CurrentCodepage = CodepageIndexOf(850);
    CodepageTablesRebuild();
    char16_t dir[260];
    ProgramDirPath(dir, 259);
    defaultFile_ = std::u16string(dir) + u"eula.txt";
  }
  ~AboutTest() override {
    SetLanguageMessageHook(nullptr);
    // UseLanguage may have installed the test key, and one test switches ViewTranslit on; either
    // would carry over to later tests.
    SetLanguagePublicKey(BuiltinLanguageKey());
    ReleaseLanguages();
    ResetAgreementChoice();
    ResetAppPaths();
    ViewTranslit = false;
  }

  void Write(const std::string& name, const std::string& bytes) {
    std::ofstream(folder.path() / name, std::ios::binary) << bytes;
  }
  // Registers a language file from T:\ and makes it current; an unsigned
  // one is taken as unverified and may not name files.
  void UseLanguage(const std::string& lines, bool sign = false) {
    Write("xx.lng", "100=04010000\r\n103=Testish\r\n" + lines);
    if (sign) {
      TestLanguageKey::Get()->Install();
      ASSERT_TRUE(TestLanguageKey::Get()->Sign(folder.path() / "xx.lng"));
    }
    ASSERT_EQ(LoadLanguageFile(u"T:\\xx.lng", false), 1);
    ASSERT_EQ(SelectLanguage(1), 1);
  }
  static std::string Loaded() {
    char* text = AgreementTextLoad();
    std::string s = text ? text : "(none)";
    MemFreeAndNil(text);
    return s;
  }
  // The text the agreement dialog binds for a missing file.
  static std::u16string MissingMessage() {
    // The dialog is bound but not run. The file name in the message follows the agreement choice
    // as it stands, so a Loaded() before this decides which file is named. The message is copied
    // out because it dies with the dialog.
    AgreementDialog* dialog = AgreementDialogCreate();
    AgreementTextRecord record{nullptr};
    dialog->BindData(&record, sizeof record);
    std::u16string text = dialog->messageText;
    delete dialog;
    return text;
  }
  // Runs the agreement dialog and returns the screen it showed.
  std::vector<std::string> ShownAgreement(int32_t* ending) {
    std::vector<std::string> shown;
    // The hook is set before the call because ShowAgreementDialog returns only when the dialog has
    // ended; Enter presses Close.
    app.onIdle = [&](View*) {
      shown = Screen();
      PostKey(kKeyEnter);
    };
    *ending = ShowAgreementDialog(nullptr);
    return shown;
  }

  std::u16string defaultFile_;
};

TEST_F(AboutTest, TheBuiltinLanguageLooksOnlyForTheDefaultFile) {
  EXPECT_EQ(Loaded(), "(none)");
  const std::u16string message = MissingMessage();
  EXPECT_NE(message.find(defaultFile_), std::u16string::npos);
  EXPECT_NE(message.find(u"is not found or corrupted."), std::u16string::npos);

  int32_t ending = 0;
  const std::vector<std::string> screen = ShownAgreement(&ending);
  EXPECT_EQ(ending, kCmdCancel) << "Close";
  EXPECT_GE(FindRow(screen, "License agreement - ZOVA 4.1"), 0);
  EXPECT_GE(FindRow(screen, "License agreement file (EULA)"), 0);
  EXPECT_GE(FindRow(screen, "Close"), 0);
  // ShowAgreementDialog and BindData each push an opening and a closing entry, so a depth of 0
  // shows that they paired up.
  EXPECT_EQ(OpStackDepth(), 0);
}

TEST_F(AboutTest, TheLanguagesOwnFileIsRecodedToTheCurrentCodePage) {
  if (!TestLanguageKey::Get()) GTEST_SKIP() << "python3 is needed to sign a language";
  UseLanguage("107=1252\r\n130=agree.txt\r\n", true);
  Write("agree.txt", "Caf\xE9 terms\r\nsecond line\r\n");
  EXPECT_EQ(Loaded(), "Caf\xE9 terms\r\nsecond line\r\n") << "the text as the file holds it";
  int32_t ending = 0;
  const std::vector<std::string> screen = ShownAgreement(&ending);
  EXPECT_EQ(ending, kCmdCancel);
  EXPECT_GE(FindRow(screen, "Caf\x82 terms"), 0) << "1252 e-acute is 82h in 850";
  EXPECT_GE(FindRow(screen, "second line"), 0);

  ViewTranslit = true;
  ShownAgreement(&ending);
  char* text = AgreementTextLoad();
  ASSERT_NE(text, nullptr);
  AgreementDialog* dialog = AgreementDialogCreate();
  AgreementTextRecord record{text};
  dialog->BindData(&record, sizeof record);
  // BindData converts the buffer in place, so the test can check its own pointer. The dialog is
  // deleted before the buffer it was given is freed.
  for (const char* c = text; *c; ++c) EXPECT_LT(uint8_t(*c), 0x80) << "transliterated";
  delete dialog;
  MemFreeAndNil(text);
}

TEST_F(AboutTest, AMissingOwnFileFallsBackToTheDefaultForTheRun) {
  if (!TestLanguageKey::Get()) GTEST_SKIP() << "python3 is needed to sign a language";
  UseLanguage("107=1252\r\n130=agree.txt\r\n", true);
  // The first load misses agree.txt and then the default file, which leaves the choice on the
  // default. A file written later under the language's own name is not looked at until the reset.
  EXPECT_EQ(Loaded(), "(none)");
  EXPECT_NE(MissingMessage().find(defaultFile_), std::u16string::npos) << "the default file was looked for last";
  Write("agree.txt", "late");
  EXPECT_EQ(Loaded(), "(none)") << "the choice holds for the run";
  ResetAgreementChoice();
  EXPECT_EQ(Loaded(), "late");
}

TEST_F(AboutTest, EmptyOrUnreadableFilesGiveNoText) {
  if (!TestLanguageKey::Get()) GTEST_SKIP() << "python3 is needed to sign a language";
  UseLanguage("130=agree.txt\r\n", true);
  Write("agree.txt", "");
  EXPECT_EQ(Loaded(), "(none)");
  // Without the reset the second half would look only for the default file, because the empty file
  // already moved the choice there.
  ResetAgreementChoice();
  std::filesystem::remove(folder.path() / "agree.txt");
  std::filesystem::create_directory(folder.path() / "agree.txt");
  EXPECT_EQ(Loaded(), "(none)");
}

struct BoxSize {
  int32_t width;
  int32_t height;
};

BoxSize SizeOf(const AboutBox* box) { return {box->creationWidth, box->creationHeight}; }

TEST_F(AboutTest, TheBoxSizeFollowsTheLanguageLine) {
  AboutBox* plain = AboutBoxCreate();
  const BoxSize without = SizeOf(plain);
  EXPECT_EQ(without.width, 56) << "a short header gives the smallest box";
  EXPECT_EQ(std::u16string(plain->languageText), u"");
  delete plain;

  UseLanguage("");
  AboutBox* translated = AboutBoxCreate();
  EXPECT_EQ(std::u16string(translated->languageText), u"The selected language localization is not verified");
  const BoxSize with = SizeOf(translated);
  EXPECT_EQ(with.width, without.width) << "the language line does not widen the box";
  EXPECT_EQ(with.height, without.height + 2) << "one row and a blank";
  delete translated;
}

TEST_F(AboutTest, ASignedTranslatorLineWithoutItsCheckIsReplaced) {
  if (!TestLanguageKey::Get()) GTEST_SKIP() << "python3 is needed to sign a language";
  // The signature by itself does not let the translator's text through: the short notice takes the
  // place of the whole line.
  UseLanguage(
      "256=Translated by somebody who writes a very long line about the work, wrapping twice or more "
      "over the seventy columns of the box, and then some more words to be sure\r\n",
      true);
  AboutBox* box = AboutBoxCreate();
  EXPECT_EQ(std::u16string(box->languageText), u"Translator info is not verified");
  delete box;
}

TEST_F(AboutTest, TheLinkShowsTheAgreementAndThenTheSameBox) {
  std::vector<std::string> about, agreement, aboutAgain;
  // Each hook installs the next one, so the three stages run in order: the box, the agreement
  // after the click, and the box again after Esc. The last hook posts Enter, which closes the box
  // and ends ShowAboutBox.
  app.onIdle = [&](View*) {
    about = Screen();
    View* link = nullptr;
    View* top = UiGetTopWindow();
    for (int32_t i = 0; top && i < top->Count(); ++i)
      if (dynamic_cast<LinkLabel*>(top->Subview(i))) link = top->Subview(i);
    ASSERT_NE(link, nullptr);
    PostClickOn(link);
    app.onIdle = [&](View*) {
      agreement = Screen();
      PostKey(kKeyEsc);
      app.onIdle = [&](View*) {
        aboutAgain = Screen();
        PostKey(kKeyEnter);
      };
    };
  };
  ShowAboutBox(nullptr);
  EXPECT_GE(FindRow(about, "About ZOVA"), 0);
  EXPECT_GE(FindRow(about, "ZOVA 4.1"), 0);
  EXPECT_GE(FindRow(about, "Websites:"), 0);
  EXPECT_GE(FindRow(about, "License:"), 0);
  EXPECT_GE(FindRow(about, "License Agreement"), 0);
  EXPECT_GE(FindRow(agreement, "License agreement - ZOVA"), 0);
  // The same box in the same place (the cells around it were cleared meanwhile).
  const int top = FindRow(about, "About ZOVA");
  // Stops here if the title was not found, since top is the first row index used below.
  ASSERT_GE(top, 0);
  for (int y = top; y < top + 13; ++y) EXPECT_EQ(aboutAgain[y].substr(11, 58), about[y].substr(11, 58)) << y;
  EXPECT_EQ(UiGetTopWindow(), nullptr) << "closed and gone";
}

}  // namespace
}  // namespace zova
