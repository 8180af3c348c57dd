/*
 * Turns keystrokes into key events from two sources: the BIOS keyboard functions and a ring of raw
 * records in KbdState that the interrupt handler also fills. KbdGetKeyEvent serves the ring first
 * and asks the BIOS only when it is empty, so a release queued behind a BIOS key comes out before
 * the next key is read. KbdMakeKeyEvent then turns either kind of record into a key word and a
 * character. Install and remove swap the keyboard interrupt vector and hand the lock states over
 * through the BIOS flags.
 */
#include "base/keyboard.h"

#include "base/bios_ticks.h"
#include "base/dpmi.h"
#include "base/keyboard_layout.h"
#include "base/keyboard_state.h"
#include "base/realmode.h"
#include "base/vectors.h"
#include "host/cpu_interrupts.h"

namespace zova {

int KeyboardHandlerMode = kKbdModeEnhanced;
uint8_t KbdShiftByte = 0;
volatile uint8_t KbdBreakRequest = 0;
KbdHandlerState KbdState;

namespace {

constexpr uint8_t kKeyboardVector = 0x16;
constexpr uint8_t kKeyboardIrqVector = 0x09;
constexpr uint8_t kPeekClassic = 0x01, kReadClassic = 0x00;
constexpr uint8_t kPeekEnhanced = 0x11, kReadEnhanced = 0x10;
constexpr uint16_t kKeypadEnterCode = 0xE00D;
constexpr uint16_t kEnterKeyWord = 0x1C00;
constexpr uint8_t kReturn = 0x0D;
constexpr uint8_t kGreyKeyMark = 0xE0;
constexpr uint8_t kLockBits = 0xF0;  // Scroll, Num and Caps Lock, Insert
constexpr uint16_t kBiosDataSegment = 0x0040;
constexpr uint16_t kShiftFlagsOffset = 0x0017;
// What the handler's code takes: it is locked so it cannot page out.
constexpr size_t kHandlerCodeBytes = 4096;

// Decides more than repeated install and remove calls: QueueLock masks interrupts by it, and
// KbdGetKeyEvent picks the source of the shift byte by it.
bool g_installed = false;
ProtModeVector g_oldVector;

// Interrupts are off around the ring while the handler can run.
class QueueLock {
 public:
  // The flag is copied so that the destructor undoes exactly what the constructor did.
  QueueLock() : on_(g_installed) {
    if (on_) CpuDisableInterrupts();
  }
  ~QueueLock() {
    if (on_) CpuEnableInterrupts();
  }
  QueueLock(const QueueLock&) = delete;
  QueueLock& operator=(const QueueLock&) = delete;

 private:
  bool on_;
};

bool BiosCall(uint8_t function, RealModeRegs& r) {
  r = {};
  r.setAh(function);
  r.setZero(true);  // an absent service leaves "nothing waits"
  return RealModeIntr(kKeyboardVector, r);
}

// The character of a key from the layout table of the record's state.
uint8_t LayoutCharOf(const RawKeyRecord& raw, uint8_t scan) {
  // Caps Lock and Shift cancel each other: with both on, the lower row is used.
  const bool upper = bool(raw.shift & kShiftCapsLock) != bool(raw.shift & kShiftEither);
  const int layout = raw.extShift & kExtSecondLayout ? kLayoutRussian : kLayoutUs;
  return LayoutChar(layout, upper, scan);
}

bool InKeypad(uint8_t scan) { return scan >= kKeypadFirstScan && scan <= kKeypadLastScan; }
bool InLayout(uint8_t scan) { return scan >= kLayoutFirstScan && scan <= kLayoutLastScan; }

// Splits a BIOS code into key word and character. 1E61h gives 1E00h and 'a'; a scan byte from 54h
// to A5h stands for a key with a modifier and goes through the table, so 5400h becomes Shift+F1
// with no character yet.
void BiosKeyOf(const RawKeyRecord& raw, uint16_t& keyWord, uint8_t& ch) {
  const uint16_t code = raw.keyWord;
  const uint8_t scan = uint8_t(code >> 8);
  ch = 0;
  keyWord = 0;
  if (code == kKeypadEnterCode) {
    keyWord = kEnterKeyWord;
    ch = kReturn;
  } else if (scan < kBiosCombinedFirstScan) {
    keyWord = uint16_t(scan << 8);
    ch = uint8_t(code);
  } else if (scan <= kBiosCombinedLastScan) {
    keyWord = BiosCombinedKeyWord(scan);
  }
  const uint8_t keyScan = uint8_t(keyWord >> 8);
  // E0h in the character byte marks a grey key, so 48E0h (grey Up) loses it, while a layout key
  // may really type E0h and keeps it. A dropped or zero character is looked up again: Alt+X
  // arrives as 2D00h and gets 'x'.
  const bool keep = ch != 0 && (InLayout(keyScan) || (InKeypad(keyScan) && ch != kGreyKeyMark));
  if (!keep) ch = LayoutCharOf(raw, keyScan);
}

}  // namespace

bool KbdQueuePush(const RawKeyRecord& record) {
  KbdHandlerState& s = KbdState;
  const uint16_t next = uint16_t((s.write + 1) % kKbdQueueSlots);
  // One slot stays empty, because a completely filled ring would have read equal to write and look
  // empty.
  if (next == s.read) return false;
  s.slots[s.write] = record;
  s.write = next;
  ++s.count;
  return true;
}

bool KbdQueueTake(RawKeyRecord* record, bool remove) {
  KbdHandlerState& s = KbdState;
  // On an empty ring the caller's record is left untouched.
  if (s.read == s.write) return false;
  *record = s.slots[s.read];
  if (remove) {
    s.read = uint16_t((s.read + 1) % kKbdQueueSlots);
    --s.count;
  }
  return true;
}

// Drops the queued records but leaves the shift, layout and prefix state alone, so keys still held
// keep their effect.
void KbdQueueClear() {
  QueueLock lock;
  KbdState.read = KbdState.write = KbdState.count = 0;
}

bool KbdBiosRead(uint16_t* code) {
  const bool enhanced = KeyboardHandlerMode != kKbdModeClassic;
  RealModeRegs r;
  // The read functions wait for a key, so a peek must first show that one is there.
  if (!BiosCall(enhanced ? kPeekEnhanced : kPeekClassic, r) || r.zero()) return false;
  if (!BiosCall(enhanced ? kReadEnhanced : kReadClassic, r)) return false;
  *code = r.ax();
  return true;
}

void KbdMakeKeyEvent(const RawKeyRecord& raw, UiEvent* event) {
  uint16_t keyWord = 0;
  uint8_t ch = 0;
  if (raw.fromBios) {
    BiosKeyOf(raw, keyWord, ch);
  } else {
    const uint8_t scan = uint8_t(raw.keyWord >> 8);
    keyWord = uint16_t(scan << 8);
    // The grey keys share the keypad's scan codes; the E0h prefix tells them apart, and they type
    // no digit under Num Lock.
    if (InKeypad(scan) && !raw.prefix && (raw.shift & kShiftNumLock))
      ch = KeypadChar(scan);
    else
      ch = LayoutCharOf(raw, scan);
  }
  keyWord |= raw.shift & kKeyModifierMask;
  // Either Shift bit becomes the full Shift mask, so left and right Shift give the same key word:
  // 1E02h becomes 1E03h.
  if (keyWord & kKeyShift) keyWord |= kKeyShift;
  *event = UiEvent{};
  event->kind = raw.pressed ? kEventKeyDown : kEventKeyUp;
  event->setKey(keyWord, ch, false);
}

void KbdGetKeyEvent(UiEvent* event, bool remove) {
  *event = UiEvent{};
  uint16_t code = 0;
  const bool queueEmpty = KbdState.read == KbdState.write;
  // The BIOS read takes the key out of the BIOS buffer even when the caller only peeks.
  if (queueEmpty && KbdBiosRead(&code)) {
    KbdShiftByte = BiosKeyboardFlags();
    RawKeyRecord down{code, KbdState.extShift, KbdShiftByte, 1, 1, 0};
    KbdMakeKeyEvent(down, event);
    // The BIOS reports no releases: every key gets one.
    RawKeyRecord up = down;
    up.pressed = 0;
    QueueLock lock;
    // A peeked key goes into the ring ahead of its release, so the next call finds it there.
    if (!remove) KbdQueuePush(down);
    KbdQueuePush(up);
    return;
  }
  // With the own handler its state is the shift byte; without it the BIOS flags.
  KbdShiftByte = g_installed ? KbdState.shift : BiosKeyboardFlags();
  RawKeyRecord raw;
  bool got;
  {
    // Interrupts stay off just for the copy; the event is built from that copy afterwards.
    QueueLock lock;
    got = KbdQueueTake(&raw, remove);
  }
  if (got) KbdMakeKeyEvent(raw, event);
}

bool KbdHandlerInstalled() { return g_installed; }

void KbdHandlerInstall() {
  if (KeyboardHandlerMode != kKbdModeOwnHandler || g_installed) return;
  // Locking and state setup come before the vector change, since the handler can run as soon as
  // the vector points to it.
  DpmiLockCode(reinterpret_cast<const void*>(&KbdIrqHandler), kHandlerCodeBytes);
  DpmiLockData(&KbdState, sizeof KbdState);
  DpmiLockData(const_cast<uint8_t*>(&KbdBreakRequest), sizeof KbdBreakRequest);
  GetProtModeVector(kKeyboardIrqVector, &g_oldVector);
  // The lock states carry over from the BIOS; the modifiers start released.
  KbdState.shift = BiosKeyboardFlags() & kLockBits;
  KbdState.extShift = 0;
  KbdState.prefix = 0;
  g_installed = SetProtModeVectorHere(kKeyboardIrqVector, reinterpret_cast<uintptr_t>(&KbdIrqHandler));
  if (g_installed) return;
  // The vector was not set, so the locks taken above are given back.
  DpmiUnlockCode(reinterpret_cast<const void*>(&KbdIrqHandler), kHandlerCodeBytes);
  DpmiUnlockData(&KbdState, sizeof KbdState);
  DpmiUnlockData(const_cast<uint8_t*>(&KbdBreakRequest), sizeof KbdBreakRequest);
}

void KbdHandlerRemove() {
  if (!g_installed) return;
  g_installed = false;
  SetProtModeVector(kKeyboardIrqVector, g_oldVector);
  DpmiUnlockCode(reinterpret_cast<const void*>(&KbdIrqHandler), kHandlerCodeBytes);
  DpmiUnlockData(&KbdState, sizeof KbdState);
  DpmiUnlockData(const_cast<uint8_t*>(&KbdBreakRequest), sizeof KbdBreakRequest);
  // The lock states survive in the BIOS flags.
  const uint8_t shift = KbdState.shift;
  RealMemWrite(&shift, RealAddress(kBiosDataSegment, kShiftFlagsOffset), 1);
}

}  // namespace zova
