#pragma once
// Keystrokes as key events. "keyboardhandler=" picks the way keys are read:
// 0 the classic BIOS functions (int 16h 01h, 00h), 1 the enhanced ones (11h,
// 10h), 2 an own keyboard interrupt handler that reads scan codes from port
// 60h, keeps its own shift and lock state, drives the LEDs, reports key
// releases and offers a second (Russian) layout. Every way gives key-down
// and key-up events with a KeyWord and a character byte.
#include <cstdint>

#include "base/ui_event.h"

namespace zova {

constexpr int kKbdModeClassic = 0;
constexpr int kKbdModeEnhanced = 1;
constexpr int kKbdModeOwnHandler = 2;
extern int KeyboardHandlerMode;  // "keyboardhandler=", default 1

// The shift byte (BIOS layout): bits 0 right Shift, 1 left Shift, 2 Ctrl,
// 3 Alt, 4 Scroll Lock, 5 Num Lock, 6 Caps Lock, 7 Insert.
constexpr uint8_t kShiftRight = 0x01;
constexpr uint8_t kShiftLeft = 0x02;
constexpr uint8_t kShiftEither = 0x03;
constexpr uint8_t kShiftCtrl = 0x04;
constexpr uint8_t kShiftAlt = 0x08;
constexpr uint8_t kShiftScrollLock = 0x10;
constexpr uint8_t kShiftNumLock = 0x20;
constexpr uint8_t kShiftCapsLock = 0x40;

// The extended shift word of the own handler.
constexpr uint16_t kExtLeftCtrl = 0x0001;
constexpr uint16_t kExtLeftAlt = 0x0002;
constexpr uint16_t kExtScrollHeld = 0x0010;
constexpr uint16_t kExtNumHeld = 0x0020;
constexpr uint16_t kExtCapsHeld = 0x0040;
constexpr uint16_t kExtRightCtrl = 0x0100;
constexpr uint16_t kExtRightAlt = 0x0200;
constexpr uint16_t kExtSecondLayout = 0x0400;

// The shift byte as of the last key read (the mouse and the event source
// read it).
extern uint8_t KbdShiftByte;
// Bit 0: the own handler saw Ctrl+Break. The device layer polls and clears it.
extern volatile uint8_t KbdBreakRequest;

// The unit of the own key queue.
struct RawKeyRecord {
  uint16_t keyWord = 0;   // scan code high; for a BIOS key the whole BIOS code
  uint16_t extShift = 0;  // the extended shift word at the time of the key
  uint8_t shift = 0;
  uint8_t fromBios = 0;
  uint8_t pressed = 0;    // 1 key down, 0 key up
  uint8_t prefix = 0;     // the byte before this one was E0h
};

// The next BIOS key code, false when none waits or the call fails.
bool KbdBiosRead(uint16_t* code);
void KbdMakeKeyEvent(const RawKeyRecord& raw, UiEvent* event);
// The next key event, or an empty event; remove false leaves it pending.
void KbdGetKeyEvent(UiEvent* event, bool remove);
// Empties the own key queue.
void KbdQueueClear();

void KbdHandlerInstall();
void KbdHandlerRemove();
bool KbdHandlerInstalled();
// The interrupt body: one byte from port 60h.
void KbdIrqHandler();

// Hot keys: the key matches the hot-key letter (UTF-16), or a display
// text's "&" letter ("&&" is a literal "&"; a UTF-8 text gives one unit).
bool HotKeyCharMatch(const UiEvent& key, char16_t hot);
bool TextHotKeyChar(const UiEvent& key, const void* text, bool wide);
// The key word of the first key of either layout that types the byte; 0 when none.
uint16_t KeyCharToScanLetter(uint8_t ch);

}  // namespace zova
