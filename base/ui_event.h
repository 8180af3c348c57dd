#pragma once
// The event record that every input and every internal notification of the
// text interface travels in: five words whose meaning depends on the kind.
//
//   word  command/broadcast/message  key (16, 32)        mouse (1, 2, 4, 8)
//   2     target view                KeyWord, UTF-16 flag buttons, double click, Ctrl, Shift bytes
//   3     code                       character           0
//   4     info (pointer or value)    -                   column
//   5     -                          -                   row
//
// The target and info words hold native pointers, so the record is wider
// than 20 bytes here; it never leaves the process.
#include <cstdint>

#include "base/command_payload.h"

namespace zova {

class View;

constexpr uint16_t kEventNone = 0;
constexpr uint16_t kEventMouseDown = 1;
constexpr uint16_t kEventMouseUp = 2;
constexpr uint16_t kEventMouseMove = 4;
constexpr uint16_t kEventMouseAuto = 8;
constexpr uint16_t kEventMouseWheel = 12;
constexpr uint16_t kEventKeyDown = 16;
constexpr uint16_t kEventKeyUp = 32;
constexpr uint16_t kEventPreKey = 64;
constexpr uint16_t kEventPostKey = 128;
constexpr uint16_t kEventCommand = 256;
constexpr uint16_t kEventEndRun = 512;
constexpr uint16_t kEventBroadcast = 1024;
constexpr uint16_t kEventMessage = 2048;
constexpr uint16_t kEventIgnored = 4096;

constexpr uint16_t kEventMouseMask = 0x000F;
constexpr uint16_t kEventKeyMask = 0x00F0;
constexpr uint16_t kEventMessageClass = 0x0F00;

// KeyWord: the BIOS scan code in the high byte, modifiers in the low bits
// (either Shift key sets both Shift bits).
constexpr uint16_t kKeyAlt = 0x08;
constexpr uint16_t kKeyCtrl = 0x04;
constexpr uint16_t kKeyShift = 0x03;
constexpr uint16_t kKeyModifierMask = 0x0F;

struct UiEvent {
  uint32_t kind = kEventNone;  // low 16 bits
  uintptr_t word2 = 0;
  uint32_t word3 = 0;
  uintptr_t word4 = 0;
  uint32_t word5 = 0;

  // Messages, commands and broadcasts.
  View* target() const { return reinterpret_cast<View*>(word2); }
  void setTarget(View* v) { word2 = reinterpret_cast<uintptr_t>(v); }
  uint16_t code() const { return uint16_t(word3); }
  uintptr_t info() const { return word4; }

  // Keys: the character is a byte of the current code page, or a UTF-16
  // unit when the flag is set.
  uint16_t keyWord() const { return uint16_t(word2); }
  bool charIsWide() const { return (word2 >> 16) & 0xFF; }
  uint16_t character() const { return uint16_t(word3); }
  void setKey(uint16_t keyWord, uint16_t character, bool wide) {
    word2 = uintptr_t(keyWord) | (uintptr_t(wide ? 1 : 0) << 16);
    word3 = character;
  }

  // Mouse events; column and row are signed (-1 when the mouse leaves).
  uint8_t buttons() const { return uint8_t(word2); }
  uint8_t doubleClick() const { return uint8_t(word2 >> 8); }
  uint8_t ctrl() const { return uint8_t(word2 >> 16); }
  uint8_t shift() const { return uint8_t(word2 >> 24); }
  int32_t column() const { return int32_t(uint32_t(word4)); }
  int32_t row() const { return int32_t(word5); }
  void setMouse(uint8_t buttons, uint8_t doubleClick, uint8_t ctrl, uint8_t shift, int32_t column, int32_t row) {
    word2 = uintptr_t(buttons) | uintptr_t(doubleClick) << 8 | uintptr_t(ctrl) << 16 | uintptr_t(shift) << 24;
    word3 = 0;
    word4 = uint32_t(column);
    word5 = uint32_t(row);
  }
};

inline UiEvent MessageEvent(uint16_t kind, View* target, uint16_t code, uintptr_t info) {
  UiEvent e;
  e.kind = kind;
  e.setTarget(target);
  e.word3 = code;
  e.word4 = info;
  return e;
}

template <uint16_t Command>
UiEvent MessageEvent(uint16_t kind, View* target, PayloadType<Command>* payload) {
  return MessageEvent(kind, target, Command, PayloadInfo<Command>(payload));
}

}  // namespace zova
