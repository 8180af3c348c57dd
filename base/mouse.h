#pragma once
// The mouse through the DOS mouse driver (int 33h): its state becomes
// button-down (with a double-click mark), button-up, move and auto-repeat
// events in text cells (driver pixels / 8). "mousehandler=" picks 0 no
// mouse, 1 polling the driver, 2 a real-mode callback the driver calls on
// every mouse event, which records the latest position and buttons for the
// polls. The driver's own cursor is used; a nesting count hides it while
// the screen is drawn.
#include <cstdint>

#include "base/ui_event.h"

namespace zova {

constexpr int kMouseModeNone = 0;
constexpr int kMouseModePoll = 1;
constexpr int kMouseModeCallback = 2;
extern int MouseHandlerMode;  // "mousehandler=", default 1

// Kinds of MousePollEvent.
constexpr int kMousePollNone = 0;
constexpr int kMousePollMoved = 0x01;
constexpr int kMousePollPressed = 0x0A;
constexpr int kMousePollReleased = 0x14;
constexpr int kMousePollAutoRepeat = 0x80;

constexpr uint16_t kMouseDoubleClickTicks = 8;
constexpr uint32_t kMouseRepeatDelayMs = 440;
constexpr uint32_t kMouseRepeatIntervalMs = 55;

// The current cell and buttons (bit 0 left, 1 right, 2 middle).
extern int32_t MouseColumn;
extern int32_t MouseRow;
extern uint8_t MouseButtonByte;

bool MousePresent();
// The driver's cursor was last sent "show".
bool MouseDriverCursorVisible();

void MouseShowHide(bool show);
uint16_t MouseReset();
void MouseGetState(uint16_t* x, uint16_t* y, uint16_t* buttons);
// With interrupts off around the call.
void MouseSetHandler(uint32_t callback, uint16_t mask);

// A run's console start: the callback of an earlier run is not kept.
void MouseUnitInit();
void MouseInstall();
void MouseRemove();
void MouseCursorShow();
void MouseCursorHide();

void MousePollEvent(int32_t* column, int32_t* row, uint8_t* doubleClick, int* kind, bool remove, uint8_t* buttons);
// A mouse event, or kind 0.
void MouseGetEvent(UiEvent* event, bool remove);
// Keeps position, buttons and counters current without taking an event.
void MousePollIdle();
uint8_t MouseButtons();
// Reloads the kept shift byte.
void KbdUpdateShiftState();

}  // namespace zova
