#include "app/language_select.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "app/app_paths.h"
#include "app/language.h"
#include "app/language_dialog.h"
#include "app/language_key_test_support.h"
#include "app/main_state.h"
#include "base/codepage.h"
#include "base/codepage_tables.h"
#include "base/endian.h"
#include "base/mem.h"
#include "base/screen_state.h"
#include "base/text_layout.h"
#include "base/video.h"
#include "host/test_temp_folder.h"
#include "ui/cluster.h"
#include "ui/dialog_run.h"
#include "ui/dialog_test_support.h"
#include "ui/link_label.h"
#include "ui/menu_view.h"
#include "ui/message_box.h"
#include "ui/standard_texts.h"

namespace zova {
namespace {

int g_unverifiedAnswer = kAnswerYes;
int AnswerUnverified(const char16_t*, uint32_t buttons) {
  return buttons == kButtonsYesNo ? g_unverifiedAnswer : kAnswerOk;
}

struct FolderHolder {
  test::TempFolder folder{"zova-langsel"};
};

class LanguageSelectTest : public FolderHolder, public DialogRunTest {
 protected:
  LanguageSelectTest() : DialogRunTest({"--drive", "T=" + folder.path().string()}) {
    g_unverifiedAnswer = kAnswerYes;
    ResetAppPaths();
    ReleaseLanguages();
    SetMessageTextCallback(LookupMsgText);
    SetLanguageMessageHook(AnswerUnverified);
    LoadBuiltinLanguage();
    CodepageDefaultsInit();
    CodepageTablesRebuild();
    ansi_ = CodepageIndexOf(1252);
    oem_ = CodepageIndexOf(850);
    AllocMainState();
    for (TextArg& caption : StdButtonCaptions) savedCaptions_.push_back(caption);
    for (TextArg* text :
         {&StdCouldNotCreateText, &StdProgressTitle, &StdAbortCaption, &StdProgressText, &StdAbortQuestion})
      savedTexts_.push_back({text, *text});
    savedQuestion_ = QuestionHook;
  }
  ~LanguageSelectTest() override {
    for (int i = 0; i < kStdButtonCaptions; ++i) StdButtonCaptions[i] = savedCaptions_[size_t(i)];
    StdSelectFolderTitle = TextPtr("Select the directory");
    StdSelectFolderPrompt = TextPtr("To select press Ctrl+Enter or OK");
    for (const auto& [text, saved] : savedTexts_) *text = saved;
    QuestionHook = savedQuestion_;
    FreeMainState();
    SetLanguageMessageHook(nullptr);
    SetLanguagePublicKey(BuiltinLanguageKey());
    ReleaseLanguages();
    ResetAppPaths();
    ViewTranslit = false;
    RtlMode = false;
    MsgIdDisplay = false;
  }

  void Write(const std::string& name, const std::string& bytes) {
    std::ofstream(folder.path() / name, std::ios::binary) << bytes;
  }
  // Registers a language file in T:\; the index.
  int Register(const std::string& file, const std::string& name, const std::string& lines, bool sign = false) {
    Write(file, "100=04010000\r\n103=" + name + "\r\n" + lines);
    if (sign) {
      TestLanguageKey::Get()->Install();
      EXPECT_TRUE(TestLanguageKey::Get()->Sign(folder.path() / file));
    }
    const std::u16string path = u"T:\\" + std::u16string(file.begin(), file.end());
    return LoadLanguageFile(path.c_str(), false);
  }

  int ansi_ = -1;
  int oem_ = -1;
  std::vector<TextArg> savedCaptions_;
  std::vector<std::pair<TextArg*, TextArg>> savedTexts_;
  QuestionProc savedQuestion_ = nullptr;
};

TEST_F(LanguageSelectTest, SettingsNumbersBecomeRowsAndDefaultsFillTheRest) {
  struct Case {
    const char* name;
    int32_t use, oem;
    bool applyGiven;
    int expectCurrent, expectUi;
    bool expectApply;
  };
  const Case cases[] = {
      {"nothing given", -1, -1, false, 0, 1, true},
      {"usecodepage", 1252, -1, false, 0, 1, true},
      {"oemcodepage keeps apply off", -1, 1252, false, 1, 0, false},
      {"applylngcodepage given", -1, -1, true, 1, 1, false},
      {"unknown numbers", 999, 998, false, 1, 1, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    MainState& m = *Main();
    m.useCodepage = c.use;
    m.oemCodepage = c.oem;
    m.useCodepageRow = m.oemCodepageRow = -1;
    m.applyLanguageCodepageGiven = c.applyGiven;
    m.applyLanguageCodepage = 0;
    CurrentCodepage = c.name == std::string("nothing given") ? ansi_ : oem_;
    UiCodepage = oem_;
    ResolveCodePages();
    const int rows[] = {ansi_, oem_};
    EXPECT_EQ(CurrentCodepage, rows[c.expectCurrent]);
    EXPECT_EQ(UiCodepage, rows[c.expectUi]);
    EXPECT_EQ(bool(m.applyLanguageCodepage), c.expectApply);
    EXPECT_EQ(m.useCodepageRow, c.use == 1252 ? ansi_ : -1);
  }

  // Unset selections: the DOS code page at start, then the OEM row.
  Main()->useCodepage = Main()->oemCodepage = -1;
  Main()->dosCodepageAtStart = 850;
  OemCodepage = UiCodepage = CurrentCodepage = -1;
  ResolveCodePages();
  EXPECT_EQ(OemCodepage, oem_);
  EXPECT_EQ(DefaultUiCodepage(), oem_);
  EXPECT_EQ(UiCodepage, oem_);
  EXPECT_EQ(CurrentCodepage, oem_);
}

TEST_F(LanguageSelectTest, ApplyingALanguageTakesItsCodePageAndRelabelsTheFramework) {
  const int index = Register("win.lng", "Windish", "108=1252\r\n110=2\r\n");
  ASSERT_EQ(index, 1);
  Main()->applyLanguageCodepage = 1;
  Main()->rightToLeftOn = 1;
  CurrentCodepage = oem_;
  ASSERT_TRUE(ApplyLanguage(index, false));
  EXPECT_EQ(CurrentLanguageId(), index);
  EXPECT_EQ(CurrentCodepage, ansi_);
  EXPECT_EQ(UiCodepage, ansi_);
  EXPECT_EQ(ScreenCodepage, ansi_) << "no screen code page of its own: the current one";
  EXPECT_TRUE(RtlMode);
  EXPECT_EQ(StdButtonCaptions[2], TextArg(1304));
  EXPECT_EQ(std::u16string(MsgTextWide(1304)), u"&OK");
  EXPECT_EQ(std::u16string(MsgTextWide(1306)), u"&Yes");
  EXPECT_EQ(QuestionHook, &MsgBoxIdFlags16);
  const std::pair<TextArg, std::u16string> progress[] = {{StdProgressTitle, u"Please, wait..."},
                                                         {StdAbortCaption, u"&Abort"},
                                                         {StdProgressText, u"Completing current operation..."},
                                                         {StdAbortQuestion, u"Do you wish to abort?"},
                                                         {StdCouldNotCreateText, u"Could not create"}};
  for (const auto& [text, expected] : progress) {
    ASSERT_TRUE(TextArgIsId(text)) << "the progress window and file questions follow the language";
    EXPECT_EQ(std::u16string(MsgTextWide(text)), expected);
  }

  // Code pages not applied (as the settings say): the OEM code page, no
  // right-to-left display.
  Main()->applyLanguageCodepage = 0;
  Main()->applyLanguageCodepageGiven = 1;
  ASSERT_TRUE(ApplyLanguage(index, false));
  EXPECT_EQ(CurrentCodepage, oem_);
  EXPECT_EQ(UiCodepage, oem_) << "the default user-interface code page";
  EXPECT_FALSE(RtlMode);
  EXPECT_EQ(ScreenCodepage, -1);
}

TEST_F(LanguageSelectTest, ALanguageThatDoesNotLoadLeavesTheCodePages) {
  const int index = Register("win.lng", "Windish", "108=1252\r\n");
  ASSERT_EQ(index, 1);
  Main()->applyLanguageCodepage = 1;
  CurrentCodepage = oem_;
  g_unverifiedAnswer = kAnswerNo;
  EXPECT_FALSE(ApplyLanguage(index, true));
  EXPECT_EQ(CurrentCodepage, oem_);
  EXPECT_EQ(CurrentLanguageId(), 0);
}

TEST_F(LanguageSelectTest, ACyrillicSystemCodePagePrefersTheMatchingTextCodePage) {
  uint8_t units[2 * kCodepageHighBytes];
  for (int i = 0; i < kCodepageHighBytes; ++i) StoreLe16(units + 2 * i, uint16_t(0x0410 + i));
  const int cp866 = CodepageDefine("CP866", kCodepageKindUnits, units, int(sizeof units));
  ASSERT_GE(cp866, 0);
  CodepageTablesRebuild();
  EXPECT_EQ(LanguageForSystemCodePage(cp866), -1) << "no languages";
  ASSERT_EQ(Register("a.lng", "Alpha", "108=866\r\n"), 1);
  EXPECT_EQ(LanguageForSystemCodePage(cp866), 1) << "the first that names 866";
  ASSERT_EQ(Register("b.lng", "Beta", "102=CP866\r\n108=866\r\n"), 2);
  EXPECT_EQ(LanguageForSystemCodePage(cp866), 2) << "its text code page matches";
  EXPECT_EQ(LanguageForSystemCodePage(oem_), -1) << "code page 850 preselects nothing";
}

TEST_F(LanguageSelectTest, ScreenFontsComeFromTheFileThenTheCollection) {
  std::filesystem::create_directory(folder.path() / "fonts");
  Write("own.fnt", std::string(256 * 8, '\x11'));
  Write("fonts/c850.fnt", std::string(256 * 16, '\x22'));
  int rows = 0;
  uint8_t* font = FindScreenFont(TextPtr("T:\\own.fnt"), 0, &rows);
  ASSERT_NE(font, nullptr);
  EXPECT_EQ(rows, 8);
  MemFreeAndNil(font);

  font = FindScreenFont(TextPtr("T:\\missing.fnt"), 850, &rows);
  EXPECT_EQ(font, nullptr);
  EXPECT_EQ(rows, kDefaultFontRows);
  std::strcpy(Main()->screenFontCollectionPath, "T:\\fonts\\*.fnt");
  font = FindScreenFont(TextPtr("T:\\missing.fnt"), 850, &rows);
  ASSERT_NE(font, nullptr) << "the collection is searched";
  EXPECT_EQ(rows, 16);
  EXPECT_EQ(font[0], 0x22);
  MemFreeAndNil(font);

  // From the settings, the screen code page follows the OEM one.
  std::strcpy(Main()->screenFontPath, "T:\\own.fnt");
  ScreenCodepage = ansi_;
  ApplyScreenFont(false);
  EXPECT_EQ(ScreenFontHeight, 8);
  EXPECT_EQ(ScreenCodepage, OemCodepage);
  EXPECT_FALSE(Main()->screenFontFromLanguage);
}

TEST_F(LanguageSelectTest, NamesSortWithoutRegardToCaseAndKeepTheirOrderWhenEqual) {
  Register("z.lng", "zulu", "");
  Register("a.lng", "Alpha", "");
  Register("a2.lng", "alpha", "");
  const std::vector<int32_t> order = LanguagesByName();
  ASSERT_EQ(order.size(), 4u);
  EXPECT_EQ(order, (std::vector<int32_t>{2, 3, 0, 1})) << "Alpha, alpha, English, zulu";
}

class FirstStartTest : public LanguageSelectTest {
 protected:
  // The open dialog (the top window), found by its class.
  static SelectLanguageDialog* Open() { return dynamic_cast<SelectLanguageDialog*>(UiGetTopWindow()); }
};

TEST_F(FirstStartTest, OkAppliesThePreselectedLanguage) {
  const int index = Register("win.lng", "Windish", "108=1252\r\n110=2\r\n");
  Main()->applyLanguageCodepage = 1;
  std::vector<std::string> screen;
  app.onIdle = [&](View*) {
    screen = Screen();
    PostKey(kKeyEnter);
  };
  bool page = true;
  EXPECT_TRUE(FirstStartDialog(nullptr, true, index, &page));
  EXPECT_FALSE(page);
  EXPECT_GE(FindRow(screen, "Select Language"), 0);
  EXPECT_GE(FindRow(screen, "Windish"), 0);
  EXPECT_GE(FindRow(screen, "Settings"), 0);
  EXPECT_EQ(CurrentLanguageId(), index);
  EXPECT_TRUE(Main()->languageChosen);
  EXPECT_TRUE(Main()->rightToLeftOn) << "a right-to-left language chosen without the Settings page";
  EXPECT_TRUE(RtlMode);
}

TEST_F(FirstStartTest, CancelAfterATranslitPreviewRestoresIt) {
  Register("win.lng", "Windish", "108=1252\r\n");
  bool previewed = false;
  app.onIdle = [&](View*) {
    SelectLanguageDialog* d = Open();
    ASSERT_NE(d, nullptr);
    ASSERT_NE(d->settingsLink, nullptr);
    PostClickOn(d->settingsLink);
    app.onIdle = [&](View*) {
      SelectLanguageDialog* settings = Open();
      ASSERT_NE(settings, nullptr);
      ASSERT_NE(settings->translitBox, nullptr);
      PostClickOn(settings->translitBox);
      app.onIdle = [&](View*) {
        previewed = ViewTranslit;
        PostKey(kKeyEsc);
      };
    };
  };
  bool page = false;
  EXPECT_FALSE(FirstStartDialog(nullptr, false, -1, &page));
  EXPECT_TRUE(page);
  EXPECT_TRUE(previewed);
  EXPECT_FALSE(ViewTranslit);
  EXPECT_EQ(CurrentLanguageId(), 0);
}

TEST_F(FirstStartTest, TheRtlBoxShowsOnlyForARightToLeftLanguageWithCodePagesApplied) {
  const int rtl = Register("rtl.lng", "Arabish", "110=2\r\n");
  const int ltr = Register("ltr.lng", "Latinish", "");
  Main()->applyLanguageCodepage = 1;
  const int32_t order[] = {rtl, ltr};
  struct Case {
    const char* name;
    int32_t row;
    bool translit;
    int32_t apply;
    bool shown;
  };
  const Case cases[] = {
      {"right to left", 0, false, 1, true},
      {"left to right", 1, false, 1, false},
      {"transliterated", 0, true, 1, false},
      {"code pages not applied", 0, false, 0, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    ViewTranslit = c.translit;
    SelectLanguageDialog* d = SelectLanguageDialogCreate(order, 2, true);
    SelectLanguageRecord record;
    record.row = c.row;
    record.applyCodepages = c.apply;
    record.rightToLeft = c.shown ? 0 : 1;
    bool visible = false;
    app.onIdle = [&](View*) {
      visible = d->rightToLeftBox->state & kStateVisible;
      PostKey(kKeyEnter);
    };
    EXPECT_EQ(DialogExecute(nullptr, d, &record, d->RecordSize()), kCmdOk);
    EXPECT_EQ(visible, c.shown);
    EXPECT_EQ(record.rightToLeft, c.shown ? 1 : 0) << "ticked when shown, cleared when hidden";
    delete d;
    Drain();
  }
}

}  // namespace
}  // namespace zova
