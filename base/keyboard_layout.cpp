/*
 * Answers keyboard questions from constant tables and keeps no changing state. A character lookup
 * picks a row by layout and case, indexes it by scan code and, for the byte form, converts the
 * UTF-16 unit to code page 866. A separate chain of ranges turns the BIOS codes for combined keys
 * back into the base key and its modifier. Zero is the common answer for no result.
 */
#include "base/keyboard_layout.h"

#include "base/ui_event.h"

namespace zova {

namespace {

constexpr int kLayoutKeys = kLayoutLastScan - kLayoutFirstScan + 1;

// Indexed by scan code - 1. Esc, Backspace, Tab, Enter and space are the
// same in every row; Ctrl, the Shift keys, the key at 37h and Alt give 0.
constexpr char16_t kUsLower[] =
    u"\x1B" u"1234567890-=\b\t" u"qwertyuiop[]\r" u"\0" u"asdfghjkl;'`" u"\0" u"\\zxcvbnm,./" u"\0\0\0 ";
constexpr char16_t kUsUpper[] =
    u"\x1B" u"!@#$%^&*()_+\b\t" u"QWERTYUIOP{}\r" u"\0" u"ASDFGHJKL:\"~" u"\0" u"|ZXCVBNM<>?" u"\0\0\0 ";
constexpr char16_t kRussianLower[] =
    u"\x1B" u"1234567890-=\b\t" u"йцукенгшщзхъ\r" u"\0" u"фывапролджэё" u"\0" u"\\ячсмитьбю." u"\0\0\0 ";
constexpr char16_t kRussianUpper[] =
    u"\x1B" u"!\"№;%:?*()_+\b\t" u"ЙЦУКЕНГШЩЗХЪ\r" u"\0" u"ФЫВАПРОЛДЖЭЁ" u"\0" u"/ЯЧСМИТЬБЮ," u"\0\0\0 ";
// The extra one is the literal's terminating null: 57 keys make 58 units. A character missing from
// a row would shift the keys after it, and these checks stop the build instead. Esc has a literal
// of its own because a hex escape would swallow the digits that follow it.
static_assert(sizeof kUsLower / sizeof(char16_t) == kLayoutKeys + 1);
static_assert(sizeof kUsUpper / sizeof(char16_t) == kLayoutKeys + 1);
static_assert(sizeof kRussianLower / sizeof(char16_t) == kLayoutKeys + 1);
static_assert(sizeof kRussianUpper / sizeof(char16_t) == kLayoutKeys + 1);

// Indexed from scan code 47h: 47h gives '7', 4Ah '-' and 53h '.'.
constexpr char kKeypad[] = "789-456+1230.";
static_assert(sizeof kKeypad - 1 == kKeypadLastScan - kKeypadFirstScan + 1);

// The code page 866 byte of the characters the Russian layout types.
uint8_t Cp866Byte(char16_t c) {
  if (c < 0x80) return uint8_t(c);
  if (c >= u'А' && c <= u'п') return uint8_t(0x80 + (c - u'А'));  // А-Я, а-п: 80h-AFh
  // Unicode runs on from п to р, but code page 866 puts other characters at B0h-DFh between them.
  // So ф, four after р, becomes E4h.
  if (c >= u'р' && c <= u'я') return uint8_t(0xE0 + (c - u'р'));  // р-я: E0h-EFh
  // Ё and ё lie outside the Unicode run from А to я and need their own cases.
  if (c == u'Ё') return 0xF0;
  if (c == u'ё') return 0xF1;
  if (c == u'№') return 0xFC;
  return 0;
}

constexpr uint16_t Key(uint8_t scan, uint16_t modifiers) { return uint16_t(scan << 8 | modifiers); }

constexpr uint8_t kF1 = 0x3B, kF11 = 0x57, kF12 = 0x58;
// Listed in the order of the BIOS codes: 72h stands for key 37h, 73h for 4Bh, and so on.
constexpr uint8_t kCtrlGreyScans[] = {0x37, 0x4B, 0x4D, 0x4F, 0x51, 0x47};         // 72h-77h
constexpr uint8_t kCtrlCursorScans[] = {0x48, 0x0C, 0x4C, 0x4E, 0x50};             // 8Dh-91h
// 92h and 93h are Ctrl+Ins and Ctrl+Del, which the program's key bindings use.
constexpr uint8_t kCtrlInsDelScans[] = {0x52, 0x53};                               // 92h-93h
struct AltGrey {
  uint8_t bios, scan;
};
// These BIOS codes have gaps, such as 9Ah and 9Ch, so they are stored as pairs and searched.
constexpr AltGrey kAltGrey[] = {{0x97, 0x47}, {0x98, 0x48}, {0x99, 0x49}, {0x9B, 0x4B}, {0x9D, 0x4D}, {0x9F, 0x4F},
                                {0xA0, 0x50}, {0xA1, 0x51}, {0xA2, 0x52}, {0xA3, 0x53}, {0xA5, 0x0F}};

}  // namespace

char16_t LayoutCharWide(int layout, bool upper, uint8_t scan) {
  if (scan < kLayoutFirstScan || scan > kLayoutLastScan) return 0;
  // A layout number other than the Russian one selects the US rows.
  const char16_t* row = layout == kLayoutRussian ? (upper ? kRussianUpper : kRussianLower)
                                                 : (upper ? kUsUpper : kUsLower);
  return row[scan - kLayoutFirstScan];
}

uint8_t LayoutChar(int layout, bool upper, uint8_t scan) { return Cp866Byte(LayoutCharWide(layout, upper, scan)); }

uint8_t KeypadChar(uint8_t scan) {
  if (scan < kKeypadFirstScan || scan > kKeypadLastScan) return 0;
  return uint8_t(kKeypad[scan - kKeypadFirstScan]);
}

uint16_t BiosCombinedKeyWord(uint8_t b) {
  // The ten codes of each block follow F1 to F10, so 54h is 3Bh (F1) and 5Dh is 44h (F10).
  if (b >= 0x54 && b <= 0x5D) return Key(uint8_t(kF1 + b - 0x54), kKeyShift);
  if (b >= 0x5E && b <= 0x67) return Key(uint8_t(kF1 + b - 0x5E), kKeyCtrl);
  if (b >= 0x68 && b <= 0x71) return Key(uint8_t(kF1 + b - 0x68), kKeyAlt);
  if (b >= 0x72 && b <= 0x77) return Key(kCtrlGreyScans[b - 0x72], kKeyCtrl);
  // Alt with the top row, from 78h for the '1' key (02h) to 83h for the '=' key (0Dh).
  if (b >= 0x78 && b <= 0x83) return Key(uint8_t(0x02 + b - 0x78), kKeyAlt);
  if (b == 0x84) return Key(0x49, kKeyCtrl);
  if (b == 0x85 || b == 0x86) return Key(b == 0x85 ? kF11 : kF12, 0);
  if (b >= 0x87 && b <= 0x8C) {
    static constexpr uint16_t kModifiers[] = {kKeyShift, kKeyCtrl, kKeyAlt};
    // The codes alternate F11 and F12, one pair per modifier. 8Ah is 3 past 87h: odd, so F12, and
    // pair 1, so Ctrl.
    return Key((b - 0x87) % 2 ? kF12 : kF11, kModifiers[(b - 0x87) / 2]);
  }
  if (b >= 0x8D && b <= 0x91) return Key(kCtrlCursorScans[b - 0x8D], kKeyCtrl);
  if (b == 0x92 || b == 0x93) return Key(kCtrlInsDelScans[b - 0x92], kKeyCtrl);
  if (b == 0x94) return Key(0x0F, kKeyCtrl);
  for (const AltGrey& g : kAltGrey)
    if (g.bios == b) return Key(g.scan, kKeyAlt);
  // Reached for the gaps, such as 95h or 9Ah.
  return 0;
}

}  // namespace zova
