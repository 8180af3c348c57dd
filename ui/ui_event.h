#pragma once
// Kind tests on the event record of base/ui_event.h.
#include <cstdint>

#include "base/ui_event.h"

namespace zova {

constexpr uint16_t kEventAll = 0xFFFF;

// A kind lies in a mask when all its bits do (the wheel is two bits).
constexpr bool EventKindIn(uint32_t kind, uint32_t mask) { return kind != 0 && (kind & mask) == kind; }
constexpr bool IsMouseKind(uint32_t kind) { return kind != 0 && (kind & ~uint32_t(kEventMouseMask)) == 0; }
constexpr bool IsKeyKind(uint32_t kind) { return kind == kEventKeyDown || kind == kEventKeyUp; }
inline int32_t WheelDelta(const UiEvent& event) { return int32_t(event.word3); }

}  // namespace zova
