#pragma once
// The DOS mouse driver (int 33h) over the terminal's mouse reports: reset
// (00h), the text cursor (01h show, 02h hide), the state (03h) in virtual
// pixels, 8 per text cell, and the user handler (0Ch) that the driver calls
// on the events its mask selects. The owner takes the terminal's reports in
// (takeReports) before a state call or, for a user handler, as they come.
#include <cstdint>
#include <deque>
#include <functional>

#include "host/real_mode_regs.h"
#include "host/terminal_input.h"

namespace zova {

// Condition bits of the user handler's mask and of AX in its call.
constexpr uint16_t kMouseMoved = 0x01;
constexpr uint16_t kMouseLeftDown = 0x02, kMouseLeftUp = 0x04;
constexpr uint16_t kMouseRightDown = 0x08, kMouseRightUp = 0x10;
constexpr uint16_t kMouseMiddleDown = 0x20, kMouseMiddleUp = 0x40;

struct MouseHandlerCall {
  uint16_t segment, offset;  // the user handler
  uint16_t conditions;       // AX
  uint16_t buttons, x, y;    // BX, CX, DX
};

class MouseDriver {
 public:
  // Calls the user handler; false when it cannot be called now (the
  // interrupt flag is off), so the call waits.
  using CallHandler = std::function<bool(const MouseHandlerCall&)>;

  explicit MouseDriver(CallHandler call) : call_(std::move(call)) {}

  void int33(RealModeRegs& r);
  // The screen the pointer moves over, in text cells.
  void setScreen(int columns, int rows);

  void report(const MouseReport& r) { pending_.push_back(r); }
  bool reportsWaiting() const { return !pending_.empty(); }
  // Takes the reports that wait up to the first change of buttons, so that
  // a click between two polls shows as a press and then a release (moves in
  // between collapse into the last position, and a click elsewhere moves
  // the pointer there before its buttons change); false when none waited.
  bool takeReports();
  // User handler calls that waited for the interrupt flag.
  void deliver();

  bool cursorVisible() const { return cursorLevel_ == 0; }
  uint16_t x() const { return x_; }
  uint16_t y() const { return y_; }
  uint8_t buttons() const { return buttons_; }
  uint8_t shiftFlags() const { return shiftFlags_; }
  bool handlerSet() const { return mask_ != 0; }

 private:
  void reset();
  void apply(const MouseReport& r);

  CallHandler call_;
  std::deque<MouseReport> pending_;
  std::deque<MouseHandlerCall> calls_;
  int maxX_ = 639, maxY_ = 199;
  uint16_t x_ = 0, y_ = 0;
  uint8_t buttons_ = 0;
  uint8_t shiftFlags_ = 0;
  int cursorLevel_ = -1;  // 0 shows the cursor
  uint16_t mask_ = 0;
  uint16_t handlerSegment_ = 0, handlerOffset_ = 0;
};

}  // namespace zova
