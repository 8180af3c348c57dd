/*
 * Builds the BIOS keystroke for a named key, an ASCII byte or a code-page character, and turns a
 * keystroke into the scan codes of pressing and releasing it. Named keys index one constant table
 * and ASCII bytes are searched in another. CodeWith then picks the code for the held modifiers in
 * both cases. Nothing here changes after start-up, so calls need no order.
 */
#include "host/terminal_keys.h"

namespace zova {

namespace {

constexpr uint8_t kBreakBit = 0x80;
constexpr uint8_t kExtendedPrefix = 0xE0;
constexpr uint8_t kLeftShiftMake = 0x2A;
constexpr uint8_t kLeftCtrlMake = 0x1D;
constexpr uint8_t kLeftAltMake = 0x38;
// The high byte for characters that no key in the table types. It equals the left Ctrl make code
// but goes only into the code, never to the port.
constexpr uint8_t kTextScan = kLeftCtrlMake;

constexpr uint8_t kEsc = 0x1B;
constexpr uint8_t kBackspace = 0x08;
constexpr uint8_t kTab = 0x09;
constexpr uint8_t kReturn = 0x0D;
constexpr uint8_t kDel = 0x7F;

// A key of the main block: its characters without and with Shift, and the
// BIOS codes with Ctrl (0: the BIOS ignores the combination) and with Alt.
struct MainKey {
  // Also the high byte of the plain and shifted codes, which AsciiKeyStroke puts together.
  uint8_t scan;
  uint8_t lower, upper;
  uint16_t ctrl, alt;
};

// Takes a capital A to Z. Letter(0x10, 'Q') gives 'q', 'Q', the Ctrl code 1011h (51h - 40h = 11h)
// and the Alt code 1000h.
constexpr MainKey Letter(uint8_t scan, char upper) {
  return {scan, uint8_t(upper + 0x20), uint8_t(upper), uint16_t(scan << 8 | (upper - 0x40)), uint16_t(scan << 8)};
}

// Both characters and scan codes are searched from the top, so each should belong to one key. Alt
// codes are written out because the digit row does not use its scan codes: key 02h gives 7800h.
constexpr MainKey kMainKeys[] = {
    {0x01, kEsc, kEsc, 0x011B, 0x0100},
    {0x02, '1', '!', 0, 0x7800},
    {0x03, '2', '@', 0x0300, 0x7900},
    {0x04, '3', '#', 0, 0x7A00},
    {0x05, '4', '$', 0, 0x7B00},
    {0x06, '5', '%', 0, 0x7C00},
    {0x07, '6', '^', 0x071E, 0x7D00},
    {0x08, '7', '&', 0, 0x7E00},
    {0x09, '8', '*', 0, 0x7F00},
    {0x0A, '9', '(', 0, 0x8000},
    {0x0B, '0', ')', 0, 0x8100},
    {0x0C, '-', '_', 0x0C1F, 0x8200},
    {0x0D, '=', '+', 0, 0x8300},
    {0x0E, kBackspace, kBackspace, 0x0E7F, 0x0E00},
    {0x0F, kTab, 0, 0x9400, 0xA500},  // Shift+Tab is 0F00h
    Letter(0x10, 'Q'), Letter(0x11, 'W'), Letter(0x12, 'E'), Letter(0x13, 'R'), Letter(0x14, 'T'),
    Letter(0x15, 'Y'), Letter(0x16, 'U'), Letter(0x17, 'I'), Letter(0x18, 'O'), Letter(0x19, 'P'),
    {0x1A, '[', '{', 0x1A1B, 0x1A00},
    {0x1B, ']', '}', 0x1B1D, 0x1B00},
    {0x1C, kReturn, kReturn, 0x1C0A, 0x1C00},
    Letter(0x1E, 'A'), Letter(0x1F, 'S'), Letter(0x20, 'D'), Letter(0x21, 'F'), Letter(0x22, 'G'),
    Letter(0x23, 'H'), Letter(0x24, 'J'), Letter(0x25, 'K'), Letter(0x26, 'L'),
    {0x27, ';', ':', 0, 0x2700},
    {0x28, '\'', '"', 0, 0x2800},
    {0x29, '`', '~', 0, 0x2900},
    {0x2B, '\\', '|', 0x2B1C, 0x2B00},
    Letter(0x2C, 'Z'), Letter(0x2D, 'X'), Letter(0x2E, 'C'), Letter(0x2F, 'V'), Letter(0x30, 'B'),
    Letter(0x31, 'N'), Letter(0x32, 'M'),
    {0x33, ',', '<', 0, 0x3300},
    {0x34, '.', '>', 0, 0x3400},
    {0x35, '/', '?', 0, 0x3500},
    {0x39, ' ', ' ', 0x3920, 0x3920},
};

// All four codes are stored whole, as they do not follow from the scan code: F11 has scan code 57h
// but code 8500h.
struct GreyKey {
  uint8_t scan;
  bool extended;
  uint16_t plain, shift, ctrl, alt;
};

// Indexed by NamedKey.
constexpr GreyKey kNamedKeys[] = {
    {0x48, true, 0x48E0, 0x48E0, 0x8DE0, 0x9800},  // Up
    {0x50, true, 0x50E0, 0x50E0, 0x91E0, 0xA000},  // Down
    {0x4D, true, 0x4DE0, 0x4DE0, 0x74E0, 0x9D00},  // Right
    {0x4B, true, 0x4BE0, 0x4BE0, 0x73E0, 0x9B00},  // Left
    {0x47, true, 0x47E0, 0x47E0, 0x77E0, 0x9700},  // Home
    {0x4F, true, 0x4FE0, 0x4FE0, 0x75E0, 0x9F00},  // End
    {0x49, true, 0x49E0, 0x49E0, 0x84E0, 0x9900},  // PgUp
    {0x51, true, 0x51E0, 0x51E0, 0x76E0, 0xA100},  // PgDn
    {0x52, true, 0x52E0, 0x52E0, 0x92E0, 0xA200},  // Ins
    {0x53, true, 0x53E0, 0x53E0, 0x93E0, 0xA300},  // Del
    {0x3B, false, 0x3B00, 0x5400, 0x5E00, 0x6800},  // F1
    {0x3C, false, 0x3C00, 0x5500, 0x5F00, 0x6900},
    {0x3D, false, 0x3D00, 0x5600, 0x6000, 0x6A00},
    {0x3E, false, 0x3E00, 0x5700, 0x6100, 0x6B00},
    {0x3F, false, 0x3F00, 0x5800, 0x6200, 0x6C00},
    {0x40, false, 0x4000, 0x5900, 0x6300, 0x6D00},
    {0x41, false, 0x4100, 0x5A00, 0x6400, 0x6E00},
    {0x42, false, 0x4200, 0x5B00, 0x6500, 0x6F00},
    {0x43, false, 0x4300, 0x5C00, 0x6600, 0x7000},
    {0x44, false, 0x4400, 0x5D00, 0x6700, 0x7100},  // F10
    {0x57, false, 0x8500, 0x8700, 0x8900, 0x8B00},  // F11
    {0x58, false, 0x8600, 0x8800, 0x8A00, 0x8C00},  // F12
};
// Catches a missing or extra row, but not two rows in the wrong order.
static_assert(sizeof kNamedKeys / sizeof kNamedKeys[0] == size_t(NamedKey::kF12) + 1);

// Alt wins over Ctrl, Ctrl over Shift, as in the BIOS keyboard handler.
template <class Key>
uint16_t CodeWith(const Key& key, uint16_t plain, uint16_t shift, uint8_t modifiers) {
  if (modifiers & kShiftFlagAlt) return key.alt;
  // For a main key this may be 0. As Alt is tested first, Ctrl+Alt+1 still gives 7800h, while
  // Ctrl+1 gives 0.
  if (modifiers & kShiftFlagCtrl) return key.ctrl;
  if (modifiers & kShiftFlagsEitherShift) return shift;
  return plain;
}

// The lower character is tested first, so keys with the same character twice, such as space and
// Enter, count as unshifted. When nothing matches, shifted keeps the caller's value.
const MainKey* MainKeyTyping(uint8_t ch, bool& shifted) {
  for (const MainKey& k : kMainKeys) {
    if (k.lower == ch) {
      shifted = false;
      return &k;
    }
    if (k.upper == ch) {
      shifted = true;
      return &k;
    }
  }
  return nullptr;
}

const MainKey* MainKeyOfScan(uint8_t scan) {
  for (const MainKey& k : kMainKeys) {
    if (k.scan == scan) return &k;
  }
  return nullptr;
}

// The key a control byte stands for; Ctrl is added by the caller.
const MainKey* MainKeyOfControl(uint8_t byte, bool& withCtrl) {
  // Ctrl is assumed, and the bytes that have a key of their own clear it.
  withCtrl = true;
  switch (byte) {
    case 0x00: return MainKeyOfScan(0x39);  // Ctrl+Space
    case kTab: withCtrl = false; return MainKeyOfScan(0x0F);
    case kReturn: withCtrl = false; return MainKeyOfScan(0x1C);
    case kEsc: withCtrl = false; return MainKeyOfScan(0x01);
    case 0x1C: return MainKeyOfScan(0x2B);  // Ctrl+backslash
    case 0x1D: return MainKeyOfScan(0x1B);  // Ctrl+]
    case 0x1E: return MainKeyOfScan(0x07);  // Ctrl+^
    case 0x1F: return MainKeyOfScan(0x0C);  // Ctrl+_
    // Terminals send DEL for Backspace; 08h is Ctrl+H (a letter below).
    case kDel: withCtrl = false; return MainKeyOfScan(0x0E);
    default: break;
  }
  if (byte >= 0x01 && byte <= 0x1A) {
    bool shifted;
    // 0Ah becomes 'j'. The letter is always lower case, so shifted can be ignored.
    return MainKeyTyping(uint8_t('a' + byte - 1), shifted);  // 0Ah too: Ctrl+J
  }
  // Bytes from 80h up end here, as the caller sends printable ASCII elsewhere.
  withCtrl = false;
  return nullptr;
}

}  // namespace

// The modifiers are kept even where they do not change the code: Shift+Up is 48E0h with the Shift
// flag set.
KeyStroke NamedKeyStroke(NamedKey name, uint8_t modifiers) {
  const GreyKey& k = kNamedKeys[size_t(name)];
  return {CodeWith(k, k.plain, k.shift, modifiers), modifiers, k.scan, k.extended};
}

std::optional<KeyStroke> AsciiKeyStroke(uint8_t byte, uint8_t modifiers) {
  const MainKey* key = nullptr;
  if (byte >= 0x20 && byte < kDel) {
    bool shifted = false;
    key = MainKeyTyping(byte, shifted);
    // Shift is only added, never taken away: 'a' that arrives with a Shift modifier gives 1E41h,
    // the code of 'A'.
    if (shifted) modifiers |= kShiftFlagLeftShift;
  } else {
    bool withCtrl = false;
    key = MainKeyOfControl(byte, withCtrl);
    if (withCtrl) modifiers |= kShiftFlagCtrl;
  }
  if (!key) return std::nullopt;
  // The low byte comes from the key, not from the input: DEL finds Backspace and gives 0E08h.
  uint16_t plain = uint16_t(key->scan << 8 | key->lower);
  uint16_t shift = uint16_t(key->scan << 8 | key->upper);
  uint16_t code = CodeWith(*key, plain, shift, modifiers);
  // The BIOS ignores this combination, so there is no keystroke. Plain and shifted codes cannot be
  // 0, as every scan code in the table is above 0.
  if (code == 0) return std::nullopt;
  return KeyStroke{code, modifiers, key->scan, false};
}

// The make code 0 says that no key stands behind the character.
KeyStroke TextKeyStroke(uint8_t codePageByte) { return {uint16_t(kTextScan << 8 | codePageByte), 0, 0, false}; }

// Modifiers go down first and come up last, in reverse order, so they are held around the key.
// Ctrl+Up gives 1D E0 48 E0 C8 9D. The longest sequence, an extended key with all three modifiers,
// is 10 bytes.
ScanCodeSequence PortScanCodes(const KeyStroke& key) {
  ScanCodeSequence s;
  // A character from TextKeyStroke puts nothing on the port.
  if (key.makeCode == 0) return s;
  auto put = [&s](uint8_t b) { s.bytes[s.count++] = b; };
  uint8_t held[3];
  int n = 0;
  if (key.shiftFlags & kShiftFlagsEitherShift) held[n++] = kLeftShiftMake;
  if (key.shiftFlags & kShiftFlagCtrl) held[n++] = kLeftCtrlMake;
  if (key.shiftFlags & kShiftFlagAlt) held[n++] = kLeftAltMake;
  for (int i = 0; i < n; ++i) put(held[i]);
  if (key.extended) put(kExtendedPrefix);
  put(key.makeCode);
  // The break code of an extended key needs the prefix again, or it would read as the release of
  // another key.
  if (key.extended) put(kExtendedPrefix);
  put(uint8_t(key.makeCode | kBreakBit));
  for (int i = n - 1; i >= 0; --i) put(uint8_t(held[i] | kBreakBit));
  return s;
}

}  // namespace zova
