#include "ui/screen_access.h"

#include "base/console_events.h"
#include "base/keyboard.h"
#include "base/mouse.h"

namespace zova {

void MousePoll() { MousePollIdle(); }

Point MousePosition() {
  MousePollIdle();
  return {MouseColumn, MouseRow};
}

uint8_t KeyShiftState() {
  KbdUpdateShiftState();
  return KbdShiftByte;
}

bool UiQueueHas(uint32_t kindMask, uint16_t low, uint16_t high) {
  for (int i = 0; i < EventQueueCount(); ++i) {
    const UiEvent* e = EventQueueSlot(i);
    if (!(e->kind & kindMask)) continue;
    if (high == 0 || (e->code() >= low && e->code() <= high)) return true;
  }
  return false;
}

}  // namespace zova
