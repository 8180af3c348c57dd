#include <algorithm>
#include <cstring>

#include "base/console_events.h"
#include "base/mem.h"

namespace zova {

namespace {

UiEvent* g_slots = nullptr;
int g_count = 0;

bool IsMessageClass(uint32_t kind) { return kind & kEventMessageClass; }
bool IsPaint(const UiEvent& e) { return e.kind == kEventMessage && e.code() == kPaintMessage; }

void RemoveAt(int i) {
  std::memmove(g_slots + i, g_slots + i + 1, size_t(g_count - i - 1) * sizeof(UiEvent));
  --g_count;
  g_slots[g_count] = UiEvent{};
}

template <class Pred>
bool RemoveFirst(Pred pred) {
  for (int i = 0; i < g_count; ++i)
    if (pred(g_slots[i])) {
      RemoveAt(i);
      return true;
    }
  return false;
}

template <class Pred>
bool RemoveLast(Pred pred) {
  for (int i = g_count - 1; i >= 0; --i)
    if (pred(g_slots[i])) {
      RemoveAt(i);
      return true;
    }
  return false;
}

bool Full() { return g_count >= kEventQueueSlots; }

// A message-class event may push out the newest input event, then the
// oldest paint message, then the oldest events of any kind (twice at most).
void MakeRoomForMessage() {
  if (Full()) RemoveLast([](const UiEvent& e) { return e.kind != kEventNone && !IsMessageClass(e.kind); });
  if (Full()) RemoveFirst(IsPaint);
  for (int i = 0; i < 2 && Full(); ++i) RemoveFirst([](const UiEvent& e) { return e.kind != kEventNone; });
}

}  // namespace

bool EventQueueAlloc() {
  if (!g_slots) g_slots = static_cast<UiEvent*>(MemAllocZero(sizeof(UiEvent) * kEventQueueSlots));
  for (int i = 0; g_slots && i < kEventQueueSlots; ++i) g_slots[i] = UiEvent{};
  g_count = 0;
  return g_slots != nullptr;
}

int EventQueueCount() { return g_count; }

const UiEvent* EventQueueSlot(int index) { return g_slots && index >= 0 && index < g_count ? &g_slots[index] : nullptr; }

bool EventQueuePut(const UiEvent& event, bool coalesce, int* slot) {
  if (slot) *slot = -1;
  if (!g_slots || event.kind == kEventNone) return false;
  if (coalesce && IsPaint(event))
    for (int i = 0; i < g_count; ++i)
      if (IsPaint(g_slots[i]) && g_slots[i].word2 == event.word2) return false;
  const bool movesLike = event.kind == kEventMouseMove || event.kind == kEventMouseWheel || event.kind == kEventIgnored;
  if (movesLike && g_count > 0 && g_slots[g_count - 1].kind == event.kind) {
    UiEvent& newest = g_slots[g_count - 1];
    if (event.kind != kEventIgnored) {
      // Buttons, the zero word, column and row; the other mouse bytes stay.
      newest.word2 = (newest.word2 & ~uintptr_t(0xFF)) | (event.word2 & 0xFF);
      newest.word3 = event.word3;
      newest.word4 = event.word4;
      newest.word5 = event.word5;
    }
    return false;
  }
  if (Full()) RemoveFirst([](const UiEvent& e) { return e.kind == kEventMouseMove || e.kind == kEventMouseWheel; });
  if (Full()) {
    if (!IsMessageClass(event.kind) || IsPaint(event)) return false;
    MakeRoomForMessage();
    if (Full()) return false;
  }
  int at = g_count;
  if (IsMessageClass(event.kind))
    while (at > 0 && !IsMessageClass(g_slots[at - 1].kind)) --at;
  std::memmove(g_slots + at + 1, g_slots + at, size_t(g_count - at) * sizeof(UiEvent));
  g_slots[at] = event;
  ++g_count;
  if (slot) *slot = at;
  return true;
}

bool EventPost(const UiEvent& event) { return EventQueuePut(event, true, nullptr); }

bool EventQueueFind(UiEvent* event, uint32_t peekMask, uint32_t takeMask) {
  for (int i = 0; i < g_count; ++i) {
    const uint32_t kind = g_slots[i].kind;
    if (!(kind & (peekMask | takeMask))) continue;
    *event = g_slots[i];
    if (kind & takeMask) RemoveAt(i);
    return true;
  }
  *event = UiEvent{};
  return false;
}

bool EventQueueRemoveRange(View* view, uint32_t kindMask, uint16_t low, uint16_t high) {
  bool removed = false;
  for (int i = g_count - 1; i >= 0; --i) {
    const UiEvent& e = g_slots[i];
    if (!(e.kind & kindMask)) continue;
    if (view && e.target() != view) continue;
    if (high != 0 && (e.code() < low || e.code() > high)) continue;
    RemoveAt(i);
    removed = true;
  }
  return removed;
}

bool EventQueueRemoveForView(View* view, uint32_t kindMask) { return EventQueueRemoveRange(view, kindMask, 0, 0); }

}  // namespace zova
