#pragma once
// Views that track the mouse or the keyboard for a while read events
// themselves: the modal read, the plain read, and dispatching the queued
// messages so that paint and timer messages keep working meanwhile.
#include <cstdint>

#include "ui/ui_event.h"
#include "ui/view.h"

namespace zova {

// The next event whose kind is in mask, for view (may be null). False at
// once on an Esc key-down or a mouse-down (consumed), on a command,
// broadcast or end-of-run not in mask (it stays queued), and when something
// clears the view's kStateModalWait.
bool UiModalGetEvent(View* view, UiEvent& event, uint16_t mask, bool wait);
bool UiGetEvent(UiEvent& event, bool wait);
// Routes the queued messages; true when another event waits after them.
bool UiDispatchMessages();

}  // namespace zova
