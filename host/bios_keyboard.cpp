/*
 * Queues key strokes under their enhanced BIOS codes and answers int 16h reads and peeks from that
 * queue. The enhanced functions return a queued code as it is, while the classic ones pass it
 * through a translation that may change or reject it. Reading a key also copies its modifiers into
 * the BIOS data area.
 */
#include "host/bios_keyboard.h"

#include "host/bios_data.h"

namespace zova {

namespace {

constexpr uint8_t kModifierBits = 0x0F;
constexpr uint8_t kGreyKeyMark = 0xE0;
constexpr uint8_t kAltKeypadMark = 0xF0;
constexpr uint8_t kFirstEnhancedOnlyScan = 0x85;  // F11, F12 and the combinations of grey keys
// Keypad Enter and "/" keep their main-keyboard codes in the classic functions.
constexpr uint16_t kKeypadEnter = 0xE00D, kKeypadCtrlEnter = 0xE00A, kKeypadSlash = 0xE02F;

// Alt and Ctrl combinations the classic BIOS ignores.
constexpr uint16_t kEnhancedOnly[] = {0x0100, 0x0E00, 0x1A00, 0x1B00, 0x1C00, 0x2700, 0x2800,
                                      0x2900, 0x2B00, 0x3300, 0x3400, 0x3500, 0x3700, 0x4A00, 0x4E00};

}  // namespace

uint16_t ClassicKeyCode(uint16_t enhanced) {
  // The keypad codes have scan E0h and must be matched first, or the scan limit below would reject
  // them.
  switch (enhanced) {
    case kKeypadEnter: return 0x1C0D;
    case kKeypadCtrlEnter: return 0x1C0A;
    case kKeypadSlash: return 0x352F;
    default: break;
  }
  const uint8_t scan = uint8_t(enhanced >> 8), ch = uint8_t(enhanced);
  if (scan >= kFirstEnhancedOnlyScan || ch == kAltKeypadMark) return 0;
  for (uint16_t code : kEnhancedOnly)
    if (code == enhanced) return 0;
  // A grey arrow such as 48E0h becomes 4800h; with scan 0, E0h is an ordinary character and stays.
  if (ch == kGreyKeyMark && scan != 0) return uint16_t(scan << 8);
  return enhanced;
}

bool BiosKeyboard::store(const KeyStroke& key) {
  if (full()) return false;
  buffer_.push_back(key);
  return true;
}

void BiosKeyboard::setModifiers(uint8_t shiftFlags) {
  const uint8_t flags = mem_.read8(kBdaKeyboardFlags);
  mem_.write8(kBdaKeyboardFlags, uint8_t((flags & ~kModifierBits) | (shiftFlags & kModifierBits)));
}

bool BiosKeyboard::classicHead(uint16_t& code) {
  // Rejected keys are removed for good, so even a classic peek or ready(false) can shorten the
  // buffer, and a later enhanced read won't find them.
  while (!buffer_.empty()) {
    code = ClassicKeyCode(buffer_.front().code);
    if (code != 0) return true;
    buffer_.pop_front();
  }
  return false;
}

bool BiosKeyboard::ready(bool enhanced) {
  uint16_t code = 0;
  return enhanced ? !buffer_.empty() : classicHead(code);
}

void BiosKeyboard::int16(RealModeRegs& r) {
  const uint8_t function = r.ah();
  const bool enhanced = function == 0x10 || function == 0x11;
  if (function != 0x00 && function != 0x01 && !enhanced) return;
  uint16_t code = 0;
  const bool any = enhanced ? !buffer_.empty() : classicHead(code);
  if (any && enhanced) code = buffer_.front().code;
  if (function == 0x01 || function == 0x11) {
    r.setZero(!any);
    if (any) r.setAx(code);
    return;
  }
  if (!any) {
    r.setAx(0);
    return;
  }
  // The flags come from the head key, so they are set before it is removed.
  setModifiers(buffer_.front().shiftFlags);
  buffer_.pop_front();
  r.setAx(code);
}

}  // namespace zova
