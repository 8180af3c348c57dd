/*
 * Turns readings of the mouse driver into single events. A poll ages the tick counters, reads
 * position and buttons from the driver or from what the callback stored, and lets RecordChange
 * compare them with the last reading and mark what changed as pending. MousePollEvent then hands
 * out one pending change per call, so a caller repeats it until nothing is left; a peek leaves the
 * change pending. g_driver holds the driver and cursor state, g_event the pending changes,
 * g_callback the values written at interrupt time. Until MouseInstall has found a driver, polls
 * report nothing.
 */
#include "base/mouse.h"

#include <algorithm>

#include "base/bios_ticks.h"
#include "base/dpmi.h"
#include "base/keyboard.h"
#include "base/keyboard_state.h"
#include "base/realmode.h"
#include "base/screen.h"
#include "base/text_layout.h"
#include "base/vectors.h"
#include "host/cpu_interrupts.h"

namespace zova {

int MouseHandlerMode = kMouseModePoll;
int32_t MouseColumn = 0;
int32_t MouseRow = 0;
uint8_t MouseButtonByte = 0;

namespace {

constexpr uint8_t kMouseVector = 0x33;
constexpr int kPixelsPerCell = 8;
constexpr uint8_t kButtonMask = 0x07;
// Counters stop growing once they reach this. One below it can still take a full capped step, 999
// + 1000 = 1999, which fits 16 bits.
constexpr uint16_t kCounterCap = 1000;
// In BIOS ticks of about 55 ms: 440 / 55 = 8 ticks of delay, and 55 / 55 = 1 tick between repeats.
constexpr uint16_t kRepeatDelayTicks = kMouseRepeatDelayMs / 55;
constexpr uint16_t kRepeatIntervalTicks = kMouseRepeatIntervalMs / 55;
constexpr uint16_t kAllEvents = 0x7F;
constexpr size_t kCallbackCodeBytes = 600;

struct DriverState {
  bool present = false;
  bool cursorOn = false;
  bool driverVisible = false;
  // Hides not yet matched by a show; the cursor may appear only at 0.
  int32_t hideCount = 0;
  bool callbackInstalled = false;
  uint32_t callbackAddress = 0;  // kept: the host has no call to free it
};

struct EventState {
  int32_t column = 0, row = 0;  // recorded as of the last change
  uint8_t buttons = 0;
  uint16_t pending = 0;
  int32_t pressColumn = 0, pressRow = 0;
  int32_t releaseColumn = 0, releaseRow = 0;
  // The buttons the caller has been told are down. It changes only when an event is taken, while
  // buttons above follows the device at once.
  uint8_t pressedMask = 0;
  bool doublePending = false;
  // Whether a pending release came before the pending press (it ends an
  // earlier press). A peek between a click's press and its release leaves
  // both pending the other way round; the press is then reported first, or
  // the views would see a press that never ends.
  bool releaseBeforePress = true;
  uint8_t pressButtons = 0;  // the buttons as the last press left them
  uint16_t doubleCounter = kCounterCap;
  uint16_t delayCounter = kCounterCap;
  uint16_t intervalCounter = kCounterCap;
  // False until the first poll, which has no earlier tick count to measure from and so counts no
  // time as elapsed.
  bool polled = false;
  uint32_t lastTicks = 0;
};

// What the callback writes at interrupt time.
struct CallbackData {
  RealModeRegs record{};
  uint8_t spare[64 - sizeof(RealModeRegs)]{};
  uint16_t x = 0, y = 0, buttons = 0;
};

DriverState g_driver;
EventState g_event;
CallbackData g_callback;

// False when the interrupt could not be simulated; r then holds no answer from the driver.
bool DriverCall(uint16_t function, RealModeRegs& r) {
  r.setAx(function);
  return RealModeIntr(kMouseVector, r);
}

// Entered by the DPMI host with interrupts off: complete the driver's far
// call (its return address is on the real-mode stack) and keep the state.
void MouseCallbackProc(DpmiRegs& entry) {
  uint16_t returnAddress[2] = {};
  FarMemMove(entry.ds, entry.esi, DataSelector(), reinterpret_cast<uintptr_t>(returnAddress), sizeof returnAddress);
  RealModeRegs& r = g_callback.record;
  // Does what the driver's far return would do: the two words on the stack are offset and segment,
  // and sp moves up by their 4 bytes. Without this the host would resume real mode at the wrong
  // place.
  r.ip = returnAddress[0];
  r.cs = returnAddress[1];
  r.sp = uint16_t(r.sp + sizeof returnAddress);
  g_callback.x = r.cx();
  g_callback.y = r.dx();
  g_callback.buttons = r.bx();
}

void ReadDevice(uint16_t& x, uint16_t& y, uint16_t& buttons) {
  if (g_driver.callbackInstalled) {
    // The callback may run between two reads, so interrupts stay off while the three values are
    // copied; otherwise x could belong to one event and y to the next.
    CpuDisableInterrupts();
    x = g_callback.x;
    y = g_callback.y;
    buttons = g_callback.buttons;
    CpuEnableInterrupts();
    return;
  }
  MouseGetState(&x, &y, &buttons);
}

void AddElapsed(uint16_t& counter, uint16_t elapsed) {
  if (counter < kCounterCap) counter = uint16_t(counter + elapsed);
}

// Compares a new reading with the recorded one and adds the differences to the pending set. A
// press or release is placed in the cell recorded before this reading. Repeated changes of one
// kind merge into one pending bit set, with the latest position.
void RecordChange(EventState& e, int32_t column, int32_t row, uint8_t buttons) {
  const bool moved = column != e.column || row != e.row;
  // Tests for newly set bits, not for a larger value: going from button 1 to button 2 is both a
  // press and a release.
  const bool pressed = buttons & ~e.buttons;
  const bool released = e.buttons & ~buttons;
  if (!moved && !pressed && !released) return;
  if (moved) e.doubleCounter = kMouseDoubleClickTicks;  // moving cancels a double click
  if (pressed || released) e.intervalCounter = 0;
  if (pressed) e.delayCounter = 0;
  // A release that finds a press still waiting ends that press, so it must be reported after it.
  if (released && !pressed) e.releaseBeforePress = !(e.pending & kMousePollPressed);
  if (pressed && !released) e.releaseBeforePress = true;
  if (released) {
    e.pending |= kMousePollReleased;
    e.releaseColumn = e.column;
    e.releaseRow = e.row;
  }
  if (pressed) {
    e.pending |= kMousePollPressed;
    e.pressButtons = buttons;
    e.pressColumn = e.column;
    e.pressRow = e.row;
    // With a first press at counter 0 and a second 3 ticks later, 3 < 8 makes a double click. The
    // counter is then set to the limit, so a third press soon after counts as a plain one and
    // starts a new pair.
    if (!e.doublePending && e.doubleCounter < kMouseDoubleClickTicks && !moved) {
      e.doublePending = true;
      e.doubleCounter = kMouseDoubleClickTicks;
    } else {
      e.doubleCounter = 0;
    }
  }
  if (moved) e.pending |= kMousePollMoved;
  e.column = column;
  e.row = row;
  e.buttons = buttons;
}

// The shift state mouse events carry: the own keyboard handler's while it is
// installed (the BIOS flags do not follow the keys then), else the BIOS's.
uint8_t CurrentShift() {
  KbdShiftByte = KbdHandlerInstalled() ? KbdState.shift : BiosKeyboardFlags();
  return KbdShiftByte;
}

}  // namespace

bool MousePresent() { return g_driver.present; }
bool MouseDriverCursorVisible() { return g_driver.driverVisible; }

void MouseShowHide(bool show) {
  RealModeRegs r{};
  DriverCall(show ? 0x0001 : 0x0002, r);
  g_driver.driverVisible = show;
}

uint16_t MouseReset() {
  RealModeRegs r{};
  return DriverCall(0x0000, r) ? r.ax() : 0;
}

void MouseGetState(uint16_t* x, uint16_t* y, uint16_t* buttons) {
  RealModeRegs r{};
  if (!DriverCall(0x0003, r)) r = {};
  *x = r.cx();
  *y = r.dx();
  *buttons = r.bx();
}

void MouseSetHandler(uint32_t callback, uint16_t mask) {
  RealModeRegs r{};
  r.setCx(mask);
  // The driver takes the handler as a far pointer in ES:DX; callback holds the segment in its high
  // word and the offset in its low word.
  r.es = uint16_t(callback >> 16);
  r.setDx(uint16_t(callback));
  CpuDisableInterrupts();
  DriverCall(0x000C, r);
  CpuEnableInterrupts();
}

// Also forgets the callback address, so the next install in callback mode allocates a new one.
void MouseUnitInit() { g_driver = DriverState{}; }

void MouseInstall() {
  if (MouseHandlerMode == kMouseModeNone) return;
  g_event = EventState{};
  // A zero vector means no driver is loaded, and calling through it would run whatever lies at
  // address 0. A reset answer of 0 means the driver found no mouse.
  if (GetRealModeVector(kMouseVector) == 0 || MouseReset() == 0) return;
  uint16_t x = 0, y = 0, buttons = 0;
  MouseGetState(&x, &y, &buttons);
  MouseColumn = x / kPixelsPerCell;
  MouseRow = y / kPixelsPerCell;
  // Starts from no buttons down, so one held during the install shows up as a press at the first
  // poll.
  MouseButtonByte = 0;
  g_event.column = MouseColumn;
  g_event.row = MouseRow;
  g_driver.hideCount = 0;
  g_driver.driverVisible = false;
  g_driver.callbackInstalled = false;
  g_driver.present = true;
  g_driver.cursorOn = true;
  MouseShowHide(true);
  // Fills the callback's record with the present state, so that polls made before the driver's
  // first call don't read a jump to cell 0,0.
  g_callback.x = x;
  g_callback.y = y;
  g_callback.buttons = buttons;
  if (MouseHandlerMode != kMouseModeCallback) return;
  // The callback runs at interrupt time, when a page fault could not be served, so its code and
  // data must stay in memory.
  DpmiLockCode(reinterpret_cast<const void*>(&MouseCallbackProc), kCallbackCodeBytes);
  DpmiLockData(&g_callback, sizeof g_callback);
  // One callback for the whole run: the host offers no call to free one,
  // and a new one at every console start would use them all up.
  if (g_driver.callbackAddress == 0)
    g_driver.callbackAddress = RealModeCallbackAlloc(&MouseCallbackProc, g_callback.record);
  // Without a callback the mouse still works: callbackInstalled stays false and ReadDevice asks
  // the driver instead.
  if (g_driver.callbackAddress == 0) return;
  MouseSetHandler(g_driver.callbackAddress, kAllEvents);
  g_driver.callbackInstalled = true;
}

void MouseRemove() {
  if (!g_driver.present) return;
  if (g_driver.driverVisible) MouseShowHide(false);
  if (g_driver.callbackInstalled) {
    // An empty event mask stops the driver's calls; this has to come before the memory they use is
    // unlocked.
    MouseSetHandler(g_driver.callbackAddress, 0);
    DpmiUnlockCode(reinterpret_cast<const void*>(&MouseCallbackProc), kCallbackCodeBytes);
    DpmiUnlockData(&g_callback, sizeof g_callback);
    g_driver.callbackInstalled = false;
  }
  g_driver.present = false;
}

void MouseCursorShow() {
  // Never below 0, so a surplus show can't cancel a later hide. After two hides the first show
  // leaves 1 and the cursor stays off.
  g_driver.hideCount = std::max(g_driver.hideCount - 1, 0);
  if (g_driver.present && g_driver.hideCount <= 0 && g_driver.cursorOn && !g_driver.driverVisible)
    MouseShowHide(true);
}

void MouseCursorHide() {
  // Counted even without a visible cursor, to keep hides and shows paired.
  ++g_driver.hideCount;
  if (g_driver.present && g_driver.driverVisible) MouseShowHide(false);
}

void MousePollEvent(int32_t* column, int32_t* row, uint8_t* doubleClick, int* kind, bool remove, uint8_t* buttons) {
  *kind = kMousePollNone;
  *doubleClick = 0;
  if (!g_driver.present) return;
  EventState& e = g_event;
  const uint32_t ticks = BiosTickCount();
  // The unsigned difference stays right when the tick count wraps. It is capped before it is
  // narrowed, or 65539 ticks would turn into 3 and look like a quick second click.
  const uint16_t elapsed = e.polled ? uint16_t(std::min<uint32_t>(ticks - e.lastTicks, kCounterCap)) : 0;
  e.polled = true;
  e.lastTicks = ticks;
  AddElapsed(e.doubleCounter, elapsed);
  AddElapsed(e.delayCounter, elapsed);
  AddElapsed(e.intervalCounter, elapsed);

  uint16_t x = 0, y = 0, raw = 0;
  ReadDevice(x, y, raw);
  const int32_t cellColumn = x / kPixelsPerCell, cellRow = y / kPixelsPerCell;
  const uint8_t now = raw & kButtonMask;
  MouseButtonByte = now;
  RecordChange(e, cellColumn, cellRow, now);
  MouseColumn = e.column;
  MouseRow = e.row;

  *buttons = now;
  if (e.pending == 0 && !e.doublePending) {
    // A repeat needs a held button, 8 ticks since the last press and 1 tick since the last repeat
    // or button change.
    if (now == 0 || e.delayCounter < kRepeatDelayTicks || e.intervalCounter < kRepeatIntervalTicks) return;
    *kind = kMousePollAutoRepeat;
    *column = MouseColumn;
    *row = MouseRow;
    e.intervalCounter = 0;
    return;
  }
  // A double click goes out ahead of the other pending changes. Taking it clears the plain press
  // too, or the same press would be reported twice.
  if (e.doublePending) {
    *kind = kMousePollPressed;
    *doubleClick = 1;
    *column = e.pressColumn;
    *row = e.pressRow;
    if (remove) {
      e.doublePending = false;
      e.pending &= ~kMousePollPressed;
      e.pressedMask = now;
    }
  } else if ((e.pending & kMousePollReleased) && (e.releaseBeforePress || !(e.pending & kMousePollPressed))) {
    *kind = kMousePollReleased;
    *column = e.releaseColumn;
    *row = e.releaseRow;
    *buttons = e.pressedMask & ~now;
    // Only the released buttons leave the mask: with 3 reported down and 1 still held, the event
    // carries 2 and the mask becomes 1.
    if (remove) {
      e.pending &= ~kMousePollReleased;
      e.pressedMask &= now;
    }
  } else if (e.pending & kMousePollPressed) {
    // Released already: the press carries the buttons it pressed.
    const uint8_t down = (e.pending & kMousePollReleased) ? e.pressButtons : now;
    *kind = kMousePollPressed;
    *column = e.pressColumn;
    *row = e.pressRow;
    *buttons = e.pressedMask | down;
    if (remove) {
      e.pending &= ~kMousePollPressed;
      e.pressedMask |= down;
    }
  } else if (now != e.pressedMask) {
    *kind = kMousePollPressed;
    *column = e.column;
    *row = e.row;
    if (remove) e.pressedMask = now;
  } else if (e.pending & kMousePollMoved) {
    *kind = kMousePollMoved;
    *column = MouseColumn;
    *row = MouseRow;
    if (remove) e.pending = 0;
  }
}

void MouseGetEvent(UiEvent* event, bool remove) {
  *event = UiEvent{};
  int32_t column = 0, row = 0;
  uint8_t doubleClick = 0, buttons = 0;
  int kind = kMousePollNone;
  MousePollEvent(&column, &row, &doubleClick, &kind, remove, &buttons);
  switch (kind) {
    case kMousePollPressed: event->kind = kEventMouseDown; break;
    case kMousePollReleased: event->kind = kEventMouseUp; break;
    case kMousePollAutoRepeat: event->kind = kEventMouseAuto; break;
    case kMousePollMoved: event->kind = kEventMouseMove; break;
    default: return;
  }
  // Clamped before it is mirrored, so the mirrored column can't be negative. On 80 columns, column
  // 10 becomes 69 when RtlMode is set.
  const int32_t lastColumn = ScreenColumns() - 1;
  column = std::min(column, lastColumn);
  if (RtlMode) column = lastColumn - column;
  const uint8_t shift = CurrentShift();
  event->setMouse(buttons, doubleClick, (shift & kShiftCtrl) ? 1 : 0, (shift & kShiftEither) ? 1 : 0, column, row);
}

void MousePollIdle() {
  int32_t column = 0, row = 0;
  uint8_t doubleClick = 0, buttons = 0;
  int kind = kMousePollNone;
  MousePollEvent(&column, &row, &doubleClick, &kind, false, &buttons);
}

uint8_t MouseButtons() {
  // The byte is only as fresh as the last poll, so one is made first.
  MousePollIdle();
  return MouseButtonByte;
}

void KbdUpdateShiftState() { CurrentShift(); }

}  // namespace zova
