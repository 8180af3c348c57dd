#pragma once
// The console state the views read: the mouse, the shift keys, key-word
// parts, and what waits in the event queue.
#include <cstdint>

#include "base/ui_event.h"
#include "ui/rect.h"

namespace zova {

// Polls the mouse without taking an event; its current cell.
void MousePoll();
Point MousePosition();
// Refreshes and returns the shift byte.
uint8_t KeyShiftState();
constexpr uint16_t KeyEventModifiers(uint16_t keyWord) { return keyWord & kKeyModifierMask; }
constexpr uint16_t KeyEventScan(uint16_t keyWord) { return keyWord & ~kKeyModifierMask; }
// A queued event of a kind in mask and, when high is not 0, a code in low..high.
bool UiQueueHas(uint32_t kindMask, uint16_t low, uint16_t high);

}  // namespace zova
