/*
 * Turns the text of the "ui" settings into the state the text UI draws with. RegisterUiSettings
 * ties each key to a handler: numbers set the dialog frame variables, character lists replace
 * glyph tables, and a list of hex values changes the colours. The handlers write straight to
 * shared UI state, and the list handlers leave what is already there when a value is absent.
 */
#include "ui/ui_settings.h"

#include "base/ini_text.h"
#include "base/parse.h"
#include "base/settings_keys.h"
#include "base/settings_values.h"
#include "ui/colors.h"
#include "ui/drop_down.h"
#include "ui/glyphs.h"
#include "ui/scroll_bar.h"

namespace zova {
namespace {

constexpr int kListFrame = 0x80;
constexpr int kCodePointDigits = 4;
constexpr int kByteDigits = 2;

// Up to n characters, each "\u" and four hex digits (a box-drawing code
// point, as its code page 437 byte when it has one), "\x" and two hex
// digits, or the character itself.
int ParseCharList(const char* text, uint8_t* bytes, int n) {
  int count = 0;
  for (const char* p = text; count < n && *p;) {
    // Without a hex digit after it the prefix is not an escape, and the backslash is stored as an
    // ordinary character.
    if (p[0] == '\\' && p[1] == 'u' && HexDigitValue(p[2]) >= 0) {
      p += 2;
      const char16_t codePoint = char16_t(ParseHexRun(p, kCodePointDigits));
      const uint8_t box = UnicodeToBoxChar(codePoint);
      bytes[count++] = box ? box : uint8_t(codePoint);
    } else if (p[0] == '\\' && p[1] == 'x' && HexDigitValue(p[2]) >= 0) {
      p += 2;
      bytes[count++] = uint8_t(ParseHexRun(p, kByteDigits));
    } else {
      bytes[count++] = uint8_t(*p++);
    }
  }
  return count;
}

// The count must not exceed kGlyphTableMax, the size of the buffer the handler fills. An empty
// text leaves the table alone, and a short one passes on just the characters it has.
SettingsKey CharListKey(const char* name, int count, int kind) {
  return TextKey(name, kSettingsListBytes, [count, kind](const char* v) {
    uint8_t bytes[kGlyphTableMax];
    const int n = ParseCharList(v, bytes, count);
    if (n > 0) UiGlyphSetTable(kind, bytes, n);
  });
}

// On: frame bit 80h set and 20h clear; off: the reverse.
void SetDialogFrame(bool on) {
  constexpr uint32_t kFrameOn = 0x80;
  constexpr uint32_t kFrameOff = 0x20;
  // Other bits are kept: 0x21 becomes 0x81 when switched on.
  DlgFrameSetting = on ? (DlgFrameSetting | kFrameOn) & ~kFrameOff : (DlgFrameSetting | kFrameOff) & ~kFrameOn;
}

void SetColors(const char* v) {
  uint32_t values[kColorCount];
  const int n = ParseHexList(v, values, kColorCount);
  uint32_t table[kColorCount];
  for (int i = 0; i < kColorCount; ++i) {
    table[i] = ColorGet(i);
    // Missing and zero entries keep the current colour. The low byte stays in place and the second
    // moves up to bits 16 to 23, so 1234 in hex is stored as 0x00120034.
    if (i < n && values[i] != 0) table[i] = (values[i] & 0xFF) | ((values[i] >> 8) & 0xFF) << 16;
  }
  ColorSetTable(table, kColorCount);
}

}  // namespace

// The final function sets DlgFrameSetting to 0, a third state with neither frame bit, distinct
// from both dlgframe=0 and dlgframe=1.
void RegisterUiSettings() {
  RegisterSettings("ui",
                   {
                       NumberKey("dlgframe=%l", [](int32_t v) { SetDialogFrame(v != 0); }),
                       NumberKey("dlglistframe=%l", [](int32_t v) { DlgListFrame = v ? kListFrame : 0; }),
                       CharListKey("charmarks=", 7, kGlyphMarks),
                       CharListKey("charbtnshadow=", 3, kGlyphButtonShadow),
                       CharListKey("charwframe=", 8, kGlyphWindowFrame),
                       CharListKey("charframe=", 8, kGlyphFrame),
                       CharListKey("charvscroll=", 4, kGlyphVScroll),
                       CharListKey("charhscroll=", 4, kGlyphHScroll),
                       CharListKey("chartree=", 2, kGlyphTree),
                       CharListKey("charprogress=", 2, kGlyphProgress),
                       TextKey("colors=", kIniEntryBytes, SetColors),
                   },
                   [] { DlgFrameSetting = 0; });
}

}  // namespace zova
