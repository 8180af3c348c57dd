/*
 * Queues keyboard bytes and hands them to the interrupt handler one at a time. sendBytes and
 * writeData only append; deliver shows the front byte at the data port and calls raise_, and the
 * handler's own port accesses come back through the mapped lambdas, where the end of interrupt
 * clears inService_ and lets the loop go on.
 */
#include "host/keyboard_controller.h"

namespace zova {

namespace {

constexpr uint8_t kStatusOutputFull = 0x01;
constexpr uint8_t kLedBits = 0x07;

}  // namespace

void KeyboardController::mapPorts(PortBus& bus) {
  bus.map(
      kKeyboardDataPort, 1, [this](uint16_t, int) -> uint32_t { return readData(); },
      [this](uint16_t, uint32_t value, unsigned) { writeData(uint8_t(value)); });
  bus.map(
      kSystemControlPort, 1, [this](uint16_t, int) -> uint32_t { return systemControl_; },
      [this](uint16_t, uint32_t value, unsigned) { systemControl_ = uint8_t(value); });
  bus.map(
      kKeyboardStatusPort, 1, [this](uint16_t, int) -> uint32_t { return outputFull_ ? kStatusOutputFull : 0; },
      [](uint16_t, uint32_t, int) {});
  bus.map(
      kPicCommandPort, 1, [](uint16_t, int) -> uint32_t { return 0; },
      [this](uint16_t, uint32_t value, unsigned) {
        if (value == kPicEndOfInterrupt) inService_ = false;
      });
}

void KeyboardController::sendBytes(const uint8_t* bytes, size_t n) { waiting_.insert(waiting_.end(), bytes, bytes + n); }

void KeyboardController::reset() {
  waiting_.clear();
  outputFull_ = false;
  inService_ = false;
  expectLedByte_ = false;
}

uint8_t KeyboardController::readData() {
  outputFull_ = false;
  return data_;
}

void KeyboardController::writeData(uint8_t value) {
  // Checked before the command test, so the byte after EDh is taken as LED bits whatever its
  // value.
  if (expectLedByte_) {
    expectLedByte_ = false;
    leds_ = value & kLedBits;
  } else if (value == kKeyboardSetLeds) {
    expectLedByte_ = true;
    ++ledCommands_;
  }
  waiting_.push_back(kKeyboardAck);
}

void KeyboardController::deliver() {
  // A handler that enables interrupts while it runs must not nest into here.
  if (delivering_) return;
  delivering_ = true;
  // A handler that returns without ending the interrupt stops the loop here; the remaining bytes
  // wait for a later call.
  while (!waiting_.empty() && !inService_) {
    data_ = waiting_.front();
    outputFull_ = true;
    inService_ = true;
    // The byte leaves the queue only once taken, so a refused one is offered again by the next
    // call.
    if (!raise_()) {
      inService_ = false;
      break;
    }
    waiting_.pop_front();
  }
  delivering_ = false;
}

}  // namespace zova
