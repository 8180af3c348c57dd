// The own keyboard interrupt handler. It runs with interrupts off and never
// passes a byte on to the BIOS.
#include "base/keyboard.h"
#include "base/keyboard_state.h"
#include "host/cpu_interrupts.h"
#include "host/io_ports.h"

namespace zova {

namespace {

constexpr uint16_t kDataPort = 0x60;
constexpr uint16_t kSystemControlPort = 0x61;
constexpr uint16_t kPicPort = 0x20;
constexpr uint8_t kEndOfInterrupt = 0x20;
constexpr uint8_t kAcknowledgeBit = 0x80;
constexpr uint8_t kSetLeds = 0xED;

constexpr uint8_t kBreakBit = 0x80;
constexpr uint8_t kPrefixE0 = 0xE0;
constexpr uint8_t kPrefixE1 = 0xE1;
constexpr uint8_t kKeyboardAck = 0xFA;
constexpr uint8_t kKeyboardResend = 0xFE;

constexpr uint8_t kScanDelete = 0x53;
constexpr uint8_t kScanScrollLock = 0x46;
constexpr uint8_t kScanNumLock = 0x45;
constexpr uint8_t kScanCapsLock = 0x3A;
constexpr uint8_t kScanLeftShift = 0x2A;
constexpr uint8_t kScanRightShift = 0x36;
constexpr uint8_t kScanCtrl = 0x1D;
constexpr uint8_t kScanAlt = 0x38;
constexpr uint8_t kDivideErrorVector = 0;

// Ties a lock key to the state bit it toggles in the shift byte and to the bit in the extended
// word that remembers the key is down.
struct LockKey {
  uint8_t scan;
  uint8_t shiftBit;
  uint16_t heldBit;
};
constexpr LockKey kLockKeys[] = {{kScanScrollLock, kShiftScrollLock, kExtScrollHeld},
                                 {kScanNumLock, kShiftNumLock, kExtNumHeld},
                                 {kScanCapsLock, kShiftCapsLock, kExtCapsHeld}};

// Lock keys toggle once per press: auto-repeat of a held key does not.
// E0h 46h is Ctrl+Break, not the Scroll Lock key.
void LockKeys(KbdHandlerState& s, uint8_t scan, bool make, bool prefixed) {
  for (const LockKey& k : kLockKeys) {
    if (scan != k.scan || (prefixed && scan == kScanScrollLock)) continue;
    if (!make) {
      // Only the release clears the held bit, so the bytes 3Ah 3Ah 3Ah BAh toggle Caps Lock once.
      s.extShift &= uint16_t(~k.heldBit);
    } else if (!(s.extShift & k.heldBit)) {
      s.extShift |= k.heldBit;
      s.shift ^= k.shiftBit;
      s.ledRequest = 1;
    }
  }
}

// After E0h, 2Ah and 36h are the keyboard's fake shifts around grey keys.
void ShiftKeys(KbdHandlerState& s, uint8_t scan, bool make, bool prefixed) {
  if (prefixed || (scan != kScanLeftShift && scan != kScanRightShift)) return;
  const uint8_t bit = scan == kScanLeftShift ? kShiftLeft : kShiftRight;
  if (make) {
    s.shift |= bit;
    // A Shift press while Ctrl is down switches the layout, and the next such press switches it
    // back. Releasing the keys changes nothing here.
    if (s.shift & kShiftCtrl) s.extShift ^= kExtSecondLayout;
  } else {
    s.shift &= uint8_t(~bit);
  }
  s.ledRequest = 1;
}

// Each side's key has its own bit in the extended word, and the shift byte is derived from both.
// After 1Dh, E0h 1Dh, 9Dh the left bit is gone but the right one remains, so Ctrl still counts as
// down.
void CtrlAltKeys(KbdHandlerState& s, uint8_t scan, bool make, bool prefixed) {
  uint16_t bit = 0;
  if (scan == kScanCtrl) bit = prefixed ? kExtRightCtrl : kExtLeftCtrl;
  if (scan == kScanAlt) bit = prefixed ? kExtRightAlt : kExtLeftAlt;
  if (bit == 0) return;
  s.extShift = make ? uint16_t(s.extShift | bit) : uint16_t(s.extShift & ~bit);
  uint8_t shift = uint8_t(s.shift & ~(kShiftCtrl | kShiftAlt));
  if (s.extShift & (kExtLeftCtrl | kExtRightCtrl)) shift |= kShiftCtrl;
  if (s.extShift & (kExtLeftAlt | kExtRightAlt)) shift |= kShiftAlt;
  if (shift != s.shift) s.ledRequest = 1;
  s.shift = shift;
}

// Prefixes and the keyboard's own replies are no keys.
bool IsKeyByte(uint8_t byte) {
  // The Shift makes 2Ah and 36h are kept out as well, while their breaks AAh and B6h pass and are
  // queued as releases.
  return byte != kPrefixE0 && byte != kPrefixE1 && byte != kKeyboardAck && byte != kKeyboardResend &&
         byte != kScanLeftShift && byte != kScanRightShift;
}

void Queue(KbdHandlerState& s, uint8_t byte, bool prefixed) {
  if (!IsKeyByte(byte) || s.count >= kKbdQueueSlots || s.guard) return;
  // While this is set, a nested run of the handler drops its byte instead of entering a
  // half-finished push.
  s.guard = 1;
  KbdQueuePush({uint16_t((byte & ~kBreakBit) << 8), s.extShift, s.shift, 0, uint8_t(byte < kBreakBit),
                uint8_t(prefixed)});
  s.guard = 0;
}

}  // namespace

// Handles one byte per interrupt, so a key with a prefix takes two runs joined by the prefix flag.
// The state functions run before the byte is queued; a Ctrl press therefore already carries the
// Ctrl bit in its own record, and its release no longer does.
void KbdIrqHandler() {
  KbdHandlerState& s = KbdState;
  const uint8_t byte = PortIn8(kDataPort);
  const uint8_t scan = byte & ~kBreakBit;
  const bool make = byte < kBreakBit;
  // Taken before the flag is overwritten below; it describes the byte before this one.
  const bool prefixed = s.prefix;

  // Compares the whole byte, so the press of Del with Ctrl and Alt down raises the divide error
  // interrupt and the release D3h does not.
  if (byte == kScanDelete && (s.shift & kShiftCtrl) && (s.shift & kShiftAlt)) CpuSoftwareInterrupt(kDivideErrorVector);
  if (byte == kScanScrollLock && prefixed) KbdBreakRequest = KbdBreakRequest | 1;
  LockKeys(s, scan, make, prefixed);
  ShiftKeys(s, scan, make, prefixed);
  CtrlAltKeys(s, scan, make, prefixed);
  // The prefix holds for one byte: in E0h 48h the second byte sees it and clears it.
  s.prefix = byte == kPrefixE0;
  if (s.ledRequest) {
    PortOut8(kDataPort, kSetLeds);
    // Bits 4 to 6 of the shift byte move down to the LED bits 0 to 2; Caps Lock alone, 40h, gives
    // 04h.
    PortOut8(kDataPort, uint8_t((s.shift >> 4) & 0x07));
    s.ledRequest = 0;
  }
  Queue(s, byte, prefixed);

  // Pulsing the top bit of the control port acknowledges the byte, and the old value is put back.
  // The end-of-interrupt command then lets the interrupt controller deliver further interrupts.
  // The BIOS handler does not run, so both must happen here.
  const uint8_t control = PortIn8(kSystemControlPort);
  PortOut8(kSystemControlPort, uint8_t(control | kAcknowledgeBit));
  PortOut8(kSystemControlPort, control);
  PortOut8(kPicPort, kEndOfInterrupt);
}

}  // namespace zova
