#include "base/bios_ticks.h"
#include "base/console_events.h"

namespace zova {

namespace {

struct Timer {
  int32_t handle = 0;
  uint32_t id = 0;
  bool singleShot = false;
  uint32_t intervalMs = 0;  // 0: a free slot
  uint32_t lastMs = 0;      // the last firing
  View* view = nullptr;
};

Timer g_timers[kTimerSlots];
int g_used = 0;  // slots ever used (a high-water mark)
int32_t g_lastHandle = 0;

int SlotOf(int32_t handle) {
  for (int i = 0; i < g_used; ++i)
    if (g_timers[i].intervalMs != 0 && g_timers[i].handle == handle) return i;
  return -1;
}

}  // namespace

// A timer that fired while its caller took no messages; it fires first when
// one that does asks.
int32_t TimerPendingHandle = 0;

int32_t TimerStart(View* view, uint32_t id, int32_t intervalMs, bool singleShot) {
  if (intervalMs < 1) return 0;
  int slot = -1;
  for (int i = 0; i < g_used && slot < 0; ++i)
    if (g_timers[i].intervalMs != 0 && g_timers[i].view == view && g_timers[i].id == id) slot = i;
  int32_t handle = slot >= 0 ? g_timers[slot].handle : 0;
  if (slot < 0) {
    for (int i = 0; i < g_used && slot < 0; ++i)
      if (g_timers[i].intervalMs == 0) slot = i;
    if (slot < 0 && g_used < kTimerSlots) slot = g_used;
    if (slot < 0) return -1;
    handle = ++g_lastHandle;
  }
  g_timers[slot] = {handle, id, singleShot, uint32_t(intervalMs), BiosTickMs(), view};
  if (slot >= g_used) g_used = slot + 1;
  return handle;
}

int32_t TimerStartSimple(View* view, uint32_t id, int32_t intervalMs) { return TimerStart(view, id, intervalMs, false); }

void TimerStop(int32_t handle) {
  const int slot = SlotOf(handle);
  if (slot >= 0) g_timers[slot].intervalMs = 0;
}

void TimerKill(int32_t handle) { TimerStop(handle); }

int TimerNextDue(int32_t* waitMs, int32_t handle, uint32_t* now) {
  const uint32_t t = BiosTickMs();
  *now = t;
  int best = -1;
  bool bestWentBack = false;
  uint32_t bestLate = 0;
  for (int i = 0; i < g_used; ++i) {
    const Timer& timer = g_timers[i];
    if (timer.intervalMs == 0 || (handle != 0 && timer.handle != handle)) continue;
    // A last firing after now: the tick count went back at midnight.
    const bool wentBack = timer.lastMs > t;
    const bool due = wentBack || timer.lastMs + timer.intervalMs <= t;
    if (!due) continue;
    const uint32_t late = wentBack ? 0 : t - (timer.lastMs + timer.intervalMs);
    if (best < 0 || (wentBack && !bestWentBack) || (wentBack == bestWentBack && late >= bestLate)) {
      best = i;
      bestWentBack = wentBack;
      bestLate = late;
    }
  }
  if (best >= 0) {
    *waitMs = 0;
    return best;
  }
  if (handle != 0 || *waitMs == 0) return -1;
  for (int i = 0; i < g_used; ++i) {
    const Timer& timer = g_timers[i];
    if (timer.intervalMs == 0) continue;
    const uint32_t until = timer.lastMs + timer.intervalMs - t;
    const int32_t wait = until < 1 ? 1 : int32_t(until);
    if (*waitMs == kWaitForever || wait < *waitMs) *waitMs = wait;
  }
  return -1;
}

void TimerFireEvent(uint32_t now, int index, bool takesMessages, UiEvent* event) {
  Timer& timer = g_timers[index];
  if (takesMessages) {
    if (timer.singleShot)
      timer.intervalMs = 0;
    else
      timer.lastMs = now;
    TimerPendingHandle = 0;
  } else {
    TimerPendingHandle = timer.handle;
  }
  *event = MessageEvent(kEventMessage, timer.view, kTimerMessage, timer.id);
}

}  // namespace zova
