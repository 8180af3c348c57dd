#pragma once
// Applying a language with everything that follows from it: the code pages
// it carries and declares, the selected code pages, the screen font, the
// right-to-left display and the framework's standard texts.
#include <cstdint>

#include "base/message_ids.h"
#include "base/msgtext.h"

namespace zova {

constexpr uint8_t kLanguageFlagUnitFirst = 0x01;
constexpr uint8_t kLanguageFlagRightToLeft = 0x02;
constexpr int kDefaultFontRows = 14;

// Registers the code-page definitions the language carries; the row of the
// first one (or of the replacing one when it is usable), else -1.
int RegisterLanguageCodepages(int index);
// The row of the code page a language entry names by number, or -1.
int LanguageCodepageRow(int index, uint32_t id);
// The settings' code-page numbers become rows; unset selections get defaults.
void ResolveCodePages();
// The user-interface code page taken when neither language nor settings
// name one (the DOS code page at start).
int DefaultUiCodepage();
bool ApplyLanguage(int index, bool confirmUnverified);
// source: a path (UTF-8) or a message id of a file name in the current
// language. rows in: ignored; out: the font's rows. Null when none loads.
uint8_t* FindScreenFont(TextArg source, uint16_t codePage, int* rows);
void ApplyScreenFont(bool fromLanguage);
// The language suited to a Cyrillic system code page, or -1.
int LanguageForSystemCodePage(int row);

}  // namespace zova
