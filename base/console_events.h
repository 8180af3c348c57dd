#pragma once
// The single source of events for the text UI: one queue of pending events
// (posted commands and messages, input put back), up to 16 timers that
// become message events, and the waits that combine them with keyboard and
// mouse input and the mouse's auto-repeat.
#include <cstdint>

#include "base/ui_event.h"

namespace zova {

constexpr int kEventQueueSlots = 128;
constexpr int kTimerSlots = 16;
constexpr uint16_t kTimerMessage = 8;
constexpr uint16_t kPaintMessage = 1;
constexpr int32_t kWaitForever = -1;

extern int CkEventTick;  // "ckeventtick=", default 1: at most one empty poll per tick

// The queue. Slot 0 is the oldest event.
bool EventQueueAlloc();
int EventQueueCount();
const UiEvent* EventQueueSlot(int index);
// True when stored, with its slot (else -1).
bool EventQueuePut(const UiEvent& event, bool coalesce, int* slot);
bool EventPost(const UiEvent& event);
// The first event whose kind is in either mask, removed when it is in the
// take mask; none: kind 0 and info 0, false.
bool EventQueueFind(UiEvent* event, uint32_t peekMask, uint32_t takeMask);
// View null: any view; high 0: any command.
bool EventQueueRemoveRange(View* view, uint32_t kindMask, uint16_t low, uint16_t high);
bool EventQueueRemoveForView(View* view, uint32_t kindMask);

// Timers. A handle, 0 for an interval below 1, -1 when all 16 are used.
int32_t TimerStart(View* view, uint32_t id, int32_t intervalMs, bool singleShot);
int32_t TimerStartSimple(View* view, uint32_t id, int32_t intervalMs);
void TimerStop(int32_t handle);
void TimerKill(int32_t handle);
// The slot of the timer to fire, or -1; lowers *waitMs to the next due time.
int TimerNextDue(int32_t* waitMs, int32_t handle, uint32_t* now);
void TimerFireEvent(uint32_t now, int index, bool takesMessages, UiEvent* event);
// A timer that fired for a caller taking no messages; 0 when none.
extern int32_t TimerPendingHandle;

// Waiting.
void ConsoleIdle(int32_t ms);
bool ConsoleWaitInput(UiEvent* event, int32_t ms);
bool EventGet(UiEvent* event, int32_t waitMs);
bool EventWait(UiEvent* event, uint32_t kindMask, bool keepWaiting, int32_t* waitMs);
bool EventPeek(UiEvent* event, int32_t waitMs, bool allKinds);
bool EventPending();
bool EventWaitAny();
uint32_t ClockMs();

}  // namespace zova
