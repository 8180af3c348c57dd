/*
 * Puts a language into force with its code pages, texts, right-to-left display and screen font,
 * and finds a language for a system code page. ApplyLanguage leads: it registers the language's
 * code pages, resolves the configured ones, loads the texts and, once that has succeeded, selects
 * the language and updates the screen. Code pages are handled as table rows, -1 for none, kept in
 * shared globals and in MainState.
 */
#include "app/language_select.h"

#include "app/app_paths.h"
#include "app/language.h"
#include "app/main_state.h"
#include "base/codepage.h"
#include "base/codepage_convert.h"
#include "base/codepage_tables.h"
#include "base/screen_font.h"
#include "base/text_layout.h"
#include "base/video.h"
#include "editor/codepage_choice.h"
#include "ui/app_commands.h"
#include "ui/dialog_run.h"
#include "ui/message_box.h"
#include "ui/screen_view.h"
#include "ui/standard_texts.h"

namespace zova {
namespace {

constexpr uint32_t kCyrillicDos = 866;
constexpr int kNameUnits = 259;
constexpr int kOemNameBytes = 3 * kNameUnits;
constexpr int kNumberTextBytes = 64;

// The framework texts a language relabels, with their message ids.
struct Relabel {
  TextArg* text;
  TextArg id;
};

void RelabelFrameworkTexts() {
  static constexpr TextArg kButtonIds[kStdButtonCaptions] = {1306, 1307, 1304, 1305, 1308};
  for (int i = 0; i < kStdButtonCaptions; ++i) StdButtonCaptions[i] = kButtonIds[i];
  const Relabel relabels[] = {
      {&StdSelectFolderTitle, 1319}, {&StdSelectFolderPrompt, 1320}, {&StdCouldNotCreateText, 1651},
      {&StdProgressTitle, 1321},     {&StdAbortCaption, 1282},       {&StdProgressText, 1280},
      {&StdAbortQuestion, 1281},
  };
  for (const Relabel& r : relabels) *r.text = r.id;
  QuestionHook = MsgBoxIdFlags16;
}

// Row of the DOS code page found at start, -1 until ResolveCodePages sets it.
int& DefaultUi() {
  static int row = -1;
  return row;
}

bool ApplyingCodepages() { return Main() && Main()->applyLanguageCodepage; }

}  // namespace

int LanguageCodepageRow(int index, uint32_t id) {
  if (!LanguageHasText(index, id)) return -1;
  const int32_t number = LanguageNumber(index, id);
  // Tested before the cast, because a negative number would turn into a large unsigned one.
  return number > 0 ? CodepageIndexOf(uint32_t(number)) : -1;
}

int RegisterLanguageCodepages(int index) {
  int remembered = -1;
  for (uint32_t id = kLangCodepageFirst; id <= kLangCodepageLast; ++id) {
    int length = 0;
    const uint8_t* data = LanguageDataEntry(index, id, &length);
    if (!data || length <= 0) continue;
    size_t used = 0;
    const int row = CodepageFileRecordParse(data, size_t(length), &used);
    // The first entry sets the result even when it does not parse; the replacing entry overrides
    // it only when it does.
    if (id == kLangCodepageFirst || (id == kLangCodepageReplacing && row >= 0)) remembered = row;
  }
  return remembered;
}

// Without a DOS code page at start the OEM row stands in, so the user
// interface never loses its code page.
int DefaultUiCodepage() { return DefaultUi() >= 0 ? DefaultUi() : OemCodepage; }

void ResolveCodePages() {
  MainState* m = Main();
  if (!m) return;
  // The code-page steps act only while their row is still -1, so the function can run again. A
  // number without a row stays open and can be found once a language has registered that code
  // page.
  if (m->useCodepage != -1 && m->useCodepageRow == -1) {
    const int row = CodepageIndexOf(uint32_t(m->useCodepage));
    if (row >= 0) CurrentCodepage = m->useCodepageRow = row;
  }
  if (m->oemCodepage != -1 && m->oemCodepageRow == -1) {
    const int row = CodepageIndexOf(uint32_t(m->oemCodepage));
    if (row >= 0) UiCodepage = m->oemCodepageRow = row;
  }
  // With neither the switch nor an OEM code page given, the language's code pages apply.
  if (!m->applyLanguageCodepageGiven && m->oemCodepage == -1) m->applyLanguageCodepage = 1;
  if (m->dosCodepageAtStart != 0 && OemCodepage == -1)
    OemCodepage = DefaultUi() = CodepageIndexOf(m->dosCodepageAtStart);
  if (UiCodepage == -1) UiCodepage = DefaultUiCodepage();
  if (CurrentCodepage == -1) CurrentCodepage = OemCodepage;
}

bool ApplyLanguage(int index, bool confirmUnverified) {
  MainState* m = Main();
  if (!m) return false;
  // Comes first, so that the configured numbers resolved next can also name code pages the
  // language brings along.
  const int languageRow = RegisterLanguageCodepages(index);
  ResolveCodePages();
  const int previous = CurrentCodepage;
  const bool apply = ApplyingCodepages();
  const int dosRow = apply ? LanguageCodepageRow(index, kLangDosCodepage) : -1;
  // The language's DOS code page goes before the configured one, and that before the OEM row.
  CurrentCodepage = dosRow >= 0 ? dosRow : m->useCodepageRow >= 0 ? m->useCodepageRow : OemCodepage;
  CodepageTablesRebuild();
  EditorCodepageFollowLanguage(CurrentCodepage >= 0 ? CurrentCodepage : languageRow);
  // After a refused load the old code page and its tables come back, and the previous language
  // stays selected.
  if (LoadLanguageIndex(index, confirmUnverified) != index) {
    CurrentCodepage = previous;
    CodepageTablesRebuild();
    return false;
  }
  UiCodepage = dosRow >= 0 ? dosRow : m->oemCodepageRow >= 0 ? m->oemCodepageRow : DefaultUiCodepage();
  SelectLanguage(index);
  RelabelFrameworkTexts();
  const uint8_t flags = LanguageRecordFlag(index);
  RtlMode = apply && m->rightToLeftOn && (flags & kLanguageFlagRightToLeft);
  const bool screenFromLanguage = apply && !ViewTranslit;
  ScreenCodepage = screenFromLanguage ? LanguageCodepageRow(index, kLangScreenCodepage) : -1;
  if (ScreenCodepage == -1 && screenFromLanguage) ScreenCodepage = CurrentCodepage;
  const bool languageFont = screenFromLanguage && ScreenCodepage >= 0;
  // The first condition also covers leaving a language that had its own font: languageFont may
  // then be false, and ApplyScreenFont returns to the configured font.
  if (m->screenFontFromLanguage || (languageFont && (m->languageChosen || confirmUnverified)))
    ApplyScreenFont(languageFont);
  ScreenRefreshAll();
  RequestMenuRefresh();
  return true;
}

uint8_t* FindScreenFont(TextArg source, uint16_t codePage, int* rows) {
  const MainState* m = Main();
  *rows = m && m->screenFontRows != -1 ? m->screenFontRows : kDefaultFontRows;
  char16_t name[kNameUnits + 1] = {};
  if (TextArgIsId(source)) {
    if (LanguageHasText(CurrentLanguageId(), uint32_t(source)))
      LanguageFileName(false, uint32_t(source), name, kNameUnits);
  } else if (source) {
    ExpandAppPath(source, name, kNameUnits);
  }
  uint8_t* font = nullptr;
  if (name[0]) {
    char oem[kOemNameBytes + 1];
    WideToOem(name, oem, kOemNameBytes);
    font = ScreenFontLoad(oem, codePage, rows);
  }
  // Tried when there was no name or its file gave no font.
  if (!font && m && m->screenFontCollectionPath[0]) font = ScreenFontFind(m->screenFontCollectionPath, codePage, rows);
  return font;
}

void ApplyScreenFont(bool fromLanguage) {
  MainState* m = Main();
  if (!m) return;
  uint8_t* font = nullptr;
  int rows = 0;
  if (fromLanguage) {
    font = FindScreenFont(kLangScreenFont, uint16_t(CodepageNumber(ScreenCodepage)), &rows);
    // Remembered so that the next ApplyLanguage knows there is a language's font to replace.
    m->screenFontFromLanguage = font != nullptr;
  } else {
    if (m->screenFontPath[0]) font = FindScreenFont(TextPtr(m->screenFontPath), 0, &rows);
    m->screenFontFromLanguage = 0;
  }
  // Without a font from the language, the screen code page chosen by ApplyLanguage gives way to
  // the OEM row.
  if (!m->screenFontFromLanguage) ScreenCodepage = OemCodepage;
  if (!font) rows = m->screenFontRows != -1 ? m->screenFontRows : 0;
  // Without screen buffers nothing can be drawn: the main loop ends the program.
  if (!ScreenSetFont(font, rows)) UiPostQuit(kScreenSetupExitCode);
}

int LanguageForSystemCodePage(int row) {
  if (CodepageNumber(row) != kCyrillicDos) return -1;
  int fallback = -1;
  for (int i = 0; i < LanguageCount(); ++i) {
    if (!LanguageHasText(i, kLangDosCodepage) ||
        LanguageNumber(i, kLangDosCodepage) != int32_t(kCyrillicDos))
      continue;
    char text[kNumberTextBytes];
    // A language whose text code page is this row too wins at once, otherwise the first one with
    // DOS code page 866 is taken. If languages 2 and 5 have 866 and only 5 matches the row, the
    // result is 5.
    if (LanguageHasText(i, kLangTextCodepage) &&
        LanguageTextUtf8(i, kLangTextCodepage, text, kNumberTextBytes - 1) > 0 && CodepageIndexOf(text) == row)
      return i;
    if (fallback == -1) fallback = i;
  }
  return fallback;
}

}  // namespace zova
