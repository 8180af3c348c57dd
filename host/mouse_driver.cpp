/*
 * Turns queued terminal reports into pointer state and user handler calls. takeReports() feeds
 * reports to apply(), which updates the state and queues a call if the mask selects the event;
 * deliver() then hands the queued calls over in order and stops at the first one refused.
 */
#include "host/mouse_driver.h"

#include <algorithm>

namespace zova {

namespace {

constexpr uint16_t kDriverInstalled = 0xFFFF;
constexpr uint16_t kButtonCount = 3;
constexpr int kPixelsPerCell = 8;

// The condition bits of a change of buttons.
uint16_t ButtonConditions(uint8_t before, uint8_t after) {
  static constexpr uint16_t kDown[3] = {kMouseLeftDown, kMouseRightDown, kMouseMiddleDown};
  static constexpr uint16_t kUp[3] = {kMouseLeftUp, kMouseRightUp, kMouseMiddleUp};
  uint16_t c = 0;
  for (int b = 0; b < 3; ++b) {
    const bool was = before & (1 << b), is = after & (1 << b);
    if (is && !was) c |= kDown[b];
    if (was && !is) c |= kUp[b];
  }
  return c;
}

}  // namespace

void MouseDriver::setScreen(int columns, int rows) {
  // Virtual pixels run from 0 to the maximum inclusive: 80 columns give 80 * 8 - 1 = 639. A
  // pointer outside a shrunken screen is pulled back to its edge.
  maxX_ = std::max(columns, 1) * kPixelsPerCell - 1;
  maxY_ = std::max(rows, 1) * kPixelsPerCell - 1;
  x_ = uint16_t(std::min<int>(x_, maxX_));
  y_ = uint16_t(std::min<int>(y_, maxY_));
}

void MouseDriver::reset() {
  cursorLevel_ = -1;
  mask_ = 0;
  x_ = uint16_t((maxX_ + 1) / 2);
  y_ = uint16_t((maxY_ + 1) / 2);
}

void MouseDriver::int33(RealModeRegs& r) {
  switch (r.ax()) {
    case 0x0000:
      reset();
      r.setAx(kDriverInstalled);
      r.setBx(kButtonCount);
      break;
    case 0x0001:
      // The level never rises above 0, while hides add up: after two hides from 0 it is -2 and
      // takes two shows to bring the cursor back.
      if (cursorLevel_ < 0) ++cursorLevel_;
      break;
    case 0x0002: --cursorLevel_; break;
    case 0x0003:
      r.setBx(buttons_);
      r.setCx(x_);
      r.setDx(y_);
      break;
    case 0x000C:
      mask_ = r.cx();
      handlerSegment_ = r.es;
      handlerOffset_ = r.dx();
      // Calls still queued carry the previous handler's address, so they are dropped with it.
      calls_.clear();
      break;
    default: break;
  }
}

void MouseDriver::apply(const MouseReport& rep) {
  const uint16_t x = uint16_t(std::min<int>(rep.x, maxX_)), y = uint16_t(std::min<int>(rep.y, maxY_));
  uint16_t conditions = ButtonConditions(buttons_, rep.buttons);
  if (x != x_ || y != y_) conditions |= kMouseMoved;
  x_ = x;
  y_ = y;
  buttons_ = rep.buttons & 0x07;
  shiftFlags_ = rep.shiftFlags;
  if (conditions & mask_) calls_.push_back({handlerSegment_, handlerOffset_, uint16_t(conditions & mask_), buttons_, x_, y_});
}

bool MouseDriver::takeReports() {
  if (pending_.empty()) return false;
  bool moved = false;
  while (!pending_.empty()) {
    const MouseReport rep = pending_.front();
    const bool buttonsChange = (rep.buttons & 0x07) != buttons_;
    const bool moves = std::min<int>(rep.x, maxX_) != x_ || std::min<int>(rep.y, maxY_) != y_;
    if (buttonsChange && (moves || moved)) {
      // A terminal reports a click where it happens, without the move
      // there: the pointer gets there first, the buttons change next time.
      MouseReport there = rep;
      there.buttons = buttons_;
      if (moves) apply(there);
      // The report stays in the queue. On the next call the pointer is already there, so moves and
      // moved are both false and the button change goes through.
      break;
    }
    pending_.pop_front();
    apply(rep);
    moved = moved || moves;
    if (buttonsChange) break;
  }
  deliver();
  return true;
}

void MouseDriver::deliver() {
  while (!calls_.empty()) {
    if (!call_(calls_.front())) return;
    calls_.pop_front();
  }
}

}  // namespace zova
