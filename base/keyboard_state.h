#pragma once
// What the own keyboard handler shares with the code that reads keys: its
// ring of raw key records and its shift state. The reader turns interrupts
// off around every access while the handler is installed.
#include <cstdint>

#include "base/keyboard.h"

namespace zova {

constexpr uint16_t kKbdQueueSlots = 32;

struct KbdHandlerState {
  RawKeyRecord slots[kKbdQueueSlots];
  uint16_t read = 0;
  uint16_t write = 0;
  uint16_t count = 0;
  uint8_t guard = 0;     // a push is running
  uint8_t shift = 0;     // the handler's own shift byte
  uint16_t extShift = 0;
  uint8_t prefix = 0;    // the last byte was E0h
  uint8_t ledRequest = 0;
};

extern KbdHandlerState KbdState;

// Adds a record unless the ring holds 31 already; false when dropped.
bool KbdQueuePush(const RawKeyRecord& record);
// The record at the read position; false when the ring is empty.
bool KbdQueueTake(RawKeyRecord* record, bool remove);

}  // namespace zova
