#pragma once
// Moving and resizing a view with the mouse or the keyboard, and following
// the mouse while a button is held.
#include <cstdint>

#include "ui/ui_event.h"
#include "ui/view.h"

namespace zova {

// Drag mode bits: kDragMove, kDragResize, and the edges a resize keeps.
constexpr uint32_t kDragKeepLeft = 0x10;
constexpr uint32_t kDragKeepTop = 0x20;
constexpr uint32_t kDragKeepRight = 0x40;
constexpr uint32_t kDragKeepBottom = 0x80;

// limits: where the view may go, in its owner's coordinates.
void ViewDrag(View* view, const UiEvent& start, uint32_t mode, const Rect& limits, Point minSize, Point maxSize);
// Waits while a button is held for an event whose kind is in mask (or a
// mouse-up); true when the final event's kind is in mask.
bool ViewMouseEvent(View* view, UiEvent& event, uint16_t mask);

}  // namespace zova
