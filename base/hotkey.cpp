// Matching keys against hot-key letters: the letter a key types, or, for a
// letter key with any modifiers, the letter the same key types in any row of
// either layout (so Alt with the key of a Latin hot letter matches whatever
// layout is active).
#include <initializer_list>

#include "base/codepage.h"
#include "base/codepage_case.h"
#include "base/codepage_convert.h"
#include "base/keyboard.h"
#include "base/keyboard_layout.h"
#include "base/translit.h"
#include "base/utf.h"

namespace zova {

namespace {

constexpr uint16_t kFirstLetterKey = 0x0100;
constexpr uint16_t kLastLetterKey = 0x39FF;
constexpr char16_t kHotKeyMark = u'&';
constexpr char kNoTranslit = '\0';

char16_t AsciiUpper(char16_t c) { return c >= u'a' && c <= u'z' ? char16_t(c - u'a' + u'A') : c; }

char16_t Transliterated(char16_t c) {
  TranslitWide(&c, 1, c);
  return c;
}

// The key's character in UTF-16, upper case; 0 when it has none.
char16_t KeyCharUpper(const UiEvent& key) {
  char16_t c = 0;
  if (key.charIsWide()) {
    c = key.character();
  } else {
    const char byte = char(key.character());
    if (byte == 0) return 0;
    if (TranslitEnable) {
      char ascii = 0;
      CodepageBytesTranslit(&byte, &ascii, 1, kNoTranslit, -1, 1);
      c = uint8_t(ascii);
    } else {
      OemToWideN(&byte, &c, 1, 1);
    }
  }
  if (c == 0) return 0;
  c = AsciiUpper(c);
  WideUpcaseInPlace(&c, 1);
  return c;
}

bool AnyLayoutTypes(uint8_t scan, char16_t hot) {
  for (int layout : {kLayoutUs, kLayoutRussian})
    for (bool upper : {false, true})
      if (LayoutCharWide(layout, upper, scan) == hot) return true;
  return false;
}

}  // namespace

bool HotKeyCharMatch(const UiEvent& key, char16_t hot) {
  if (TranslitEnable) hot = Transliterated(hot);
  hot = AsciiUpper(hot);
  const char16_t typed = KeyCharUpper(key);
  if (typed != 0 && typed == hot) return true;
  const uint16_t keyWord = key.keyWord();
  return keyWord >= kFirstLetterKey && keyWord <= kLastLetterKey && AnyLayoutTypes(uint8_t(keyWord >> 8), hot);
}

bool TextHotKeyChar(const UiEvent& key, const void* text, bool wide) {
  if (!text) return false;
  char16_t hot = 0;
  if (wide) {
    const char16_t* t = static_cast<const char16_t*>(text);
    for (; *t; ++t) {
      if (*t != kHotKeyMark) continue;
      if (t[1] != kHotKeyMark) {
        hot = t[1];
        break;
      }
      ++t;
    }
  } else {
    const char* t = static_cast<const char*>(text);
    for (; *t; ++t) {
      if (*t != char(kHotKeyMark)) continue;
      if (t[1] != char(kHotKeyMark)) {
        char16_t unit[2] = {};
        if (t[1]) Utf8ToWideN(t + 1, unit, -1, 1);
        hot = unit[0];
        break;
      }
      ++t;
    }
  }
  return hot != 0 && HotKeyCharMatch(key, hot);
}

uint16_t KeyCharToScanLetter(uint8_t ch) {
  if (ch == 0) return 0;
  for (int layout : {kLayoutUs, kLayoutRussian})
    for (bool upper : {false, true})
      for (int scan = kLayoutFirstScan; scan <= kLayoutLastScan; ++scan)
        if (LayoutChar(layout, upper, uint8_t(scan)) == ch) return uint16_t(scan << 8);
  return 0;
}

}  // namespace zova
