#pragma once
// The keyboard BIOS (int 16h): the 15-key type-ahead buffer that the BIOS
// keyboard interrupt fills, read and peeked with the classic (00h, 01h) and
// enhanced (10h, 11h) functions, and the shift flags at 0040h:0017h. A
// terminal reports no key releases, so the modifier bits show the modifiers
// of the key last read (or of the last mouse report) and the lock bits stay
// as the program left them.
#include <cstdint>
#include <deque>

#include "host/low_memory.h"
#include "host/real_mode_regs.h"
#include "host/terminal_keys.h"

namespace zova {

class BiosKeyboard {
 public:
  static constexpr size_t kBufferKeys = 15;

  explicit BiosKeyboard(LowMemory& mem) : mem_(mem) {}

  bool full() const { return buffer_.size() >= kBufferKeys; }
  bool empty() const { return buffer_.empty(); }
  // A key waits that the classic (or the enhanced) functions would return.
  bool ready(bool enhanced);
  // The BIOS keyboard interrupt stores a key; false when the buffer is full.
  bool store(const KeyStroke& key);
  void clear() { buffer_.clear(); }

  // The modifier bits of the shift flags as a mouse report or a key shows them.
  void setModifiers(uint8_t shiftFlags);

  // Functions 00h, 01h, 10h and 11h. A read with nothing waiting returns
  // AX = 0 at once; the caller waits for a key before it calls.
  void int16(RealModeRegs& r);

 private:
  // The head key as the classic functions see it, dropping the keys they do
  // not know; false when none is left.
  bool classicHead(uint16_t& code);

  LowMemory& mem_;
  std::deque<KeyStroke> buffer_;
};

// The classic code of an enhanced BIOS key code, or 0 when the classic
// functions do not know the key.
uint16_t ClassicKeyCode(uint16_t enhanced);

}  // namespace zova
