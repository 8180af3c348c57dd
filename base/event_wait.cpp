#include <algorithm>

#include "base/bios_ticks.h"
#include "base/console_events.h"
#include "base/keyboard.h"
#include "base/mouse.h"
#include "base/realmode.h"
#include "base/text_layout.h"
#include "host/cpu_interrupts.h"

namespace zova {

int CkEventTick = 1;

namespace {

constexpr uint8_t kIdleVector = 0x28;
constexpr int32_t kIdleSliceMs = 20;
constexpr uint8_t kScanRight = 0x4D;
constexpr uint8_t kScanLeft = 0x4B;
constexpr uint32_t kAllKinds = 0xFFFFFFFF;

struct WaitState {
  uint32_t lastEmptyPollMs = 0;
  bool emptyPollSeen = false;
  bool mouseHeld = false;
  uint32_t pressMs = 0;
  uint32_t lastRepeatMs = 0;
};
WaitState g_wait;

// Milliseconds until the held button's next auto-repeat; 0 when it is due.
uint32_t RepeatDueIn(uint32_t now) {
  if (now < g_wait.pressMs || now < g_wait.lastRepeatMs) return 0;  // the clock went back
  const uint32_t sincePress = now - g_wait.pressMs, sinceRepeat = now - g_wait.lastRepeatMs;
  const uint32_t pressLeft = sincePress > kMouseRepeatDelayMs ? 0 : kMouseRepeatDelayMs + 1 - sincePress;
  const uint32_t repeatLeft = sinceRepeat > kMouseRepeatIntervalMs ? 0 : kMouseRepeatIntervalMs + 1 - sinceRepeat;
  return std::max(pressLeft, repeatLeft);
}

bool ButtonHeld() { return g_wait.mouseHeld && MouseButtonByte != 0; }

void MirrorArrowKeys(UiEvent& e) {
  if (e.kind != kEventKeyDown && e.kind != kEventKeyUp) return;
  const uint16_t key = e.keyWord();
  const uint8_t scan = uint8_t(key >> 8);
  if (scan != kScanRight && scan != kScanLeft) return;
  const uint8_t mirrored = scan == kScanRight ? kScanLeft : kScanRight;
  e.setKey(uint16_t(mirrored << 8 | (key & 0xFF)), e.character(), e.charIsWide());
}

}  // namespace

// Whether to give time slices to DOS while waiting is left open; the
// machine needs them to sleep instead of spinning, so every wait gives one.
void ConsoleIdle(int32_t ms) {
  if (ms == 0) return;
  RealModeRegs r{};
  RealModeIntr(kIdleVector, r);
}

bool ConsoleWaitInput(UiEvent* event, int32_t ms) {
  KbdGetKeyEvent(event, true);
  if (event->kind != kEventNone) return true;
  MouseGetEvent(event, true);
  if (event->kind != kEventNone) return true;
  if (ms != 0) {
    CpuEnableInterrupts();
    ConsoleIdle(ms == kWaitForever ? kIdleSliceMs : std::min(ms, kIdleSliceMs));
  }
  return false;
}

bool EventGet(UiEvent* event, int32_t waitMs) {
  *event = UiEvent{};
  const uint32_t now = BiosTickMs();
  const bool tickPolls = CkEventTick != 0 && waitMs == 0;
  if (tickPolls && g_wait.emptyPollSeen && now == g_wait.lastEmptyPollMs) return false;
  if (ButtonHeld() && waitMs != 0) {
    const uint32_t dueIn = RepeatDueIn(now);
    if (dueIn > 0 && (waitMs == kWaitForever || uint32_t(waitMs) > dueIn)) waitMs = int32_t(dueIn);
  }
  if (ConsoleWaitInput(event, waitMs)) {
    if (RtlMode) MirrorArrowKeys(*event);
    if (event->kind == kEventMouseDown) {
      g_wait.mouseHeld = true;
      g_wait.pressMs = g_wait.lastRepeatMs = now;
    } else if (event->kind == kEventMouseUp) {
      g_wait.mouseHeld = false;
    } else if (event->kind == kEventMouseAuto) {
      // The mouse layer's own repeat counts too: one repeat per interval.
      g_wait.lastRepeatMs = now;
    }
    if (tickPolls) {
      g_wait.lastEmptyPollMs = now - 1;
      g_wait.emptyPollSeen = true;
    }
    return true;
  }
  if (tickPolls) {
    g_wait.lastEmptyPollMs = now;
    g_wait.emptyPollSeen = true;
  }
  const uint32_t later = BiosTickMs();
  if (!ButtonHeld() || RepeatDueIn(later) != 0) return false;
  *event = UiEvent{};
  event->kind = kEventMouseAuto;
  event->setMouse(MouseButtonByte, 0, (KbdShiftByte & kShiftCtrl) ? 1 : 0, (KbdShiftByte & kShiftEither) ? 1 : 0,
                  MouseColumn, MouseRow);
  g_wait.lastRepeatMs = later;
  return true;
}

bool EventWait(UiEvent* event, uint32_t kindMask, bool keepWaiting, int32_t* waitMs) {
  const bool takesMessages = kindMask & kEventMessage;
  bool lastPass = false;
  for (;;) {
    uint32_t now = 0;
    int index = -1;
    if (TimerPendingHandle != 0) {
      int32_t none = 0;
      index = TimerNextDue(&none, TimerPendingHandle, &now);
      if (index >= 0) {
        TimerFireEvent(now, index, takesMessages, event);
        return true;
      }
    }
    if (EventQueueFind(event, kAllKinds, kindMask)) return true;
    index = TimerNextDue(waitMs, 0, &now);
    if (EventGet(event, *waitMs)) {
      if (!(event->kind & kindMask)) EventPost(*event);
      return true;
    }
    if (index >= 0) {
      TimerFireEvent(now, index, takesMessages, event);
      return true;
    }
    if (!keepWaiting || *waitMs == 0) return false;
    if (*waitMs != kWaitForever) {
      if (lastPass) return false;
      lastPass = true;
    }
  }
}

bool EventPeek(UiEvent* event, int32_t waitMs, bool allKinds) {
  return EventWait(event, allKinds ? kAllKinds : 0, true, &waitMs);
}

bool EventPending() {
  UiEvent e;
  return EventPeek(&e, 0, false);
}

bool EventWaitAny() {
  UiEvent e;
  return EventPeek(&e, kWaitForever, false);
}

uint32_t ClockMs() { return BiosTickMs(); }

}  // namespace zova
