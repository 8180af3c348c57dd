#pragma once
// The keyboard controller and the keyboard behind it, with interrupt line 1
// of the interrupt controller: scan-code bytes wait in the controller, each
// raises IRQ 1 (int 9) and is read from port 60h by the handler, which
// acknowledges on port 61h and ends the interrupt with 20h on port 20h; no
// further byte comes before that end of interrupt. The keyboard answers its
// commands on port 60h (the LED command EDh and its byte) with FAh.
#include <cstdint>
#include <deque>
#include <functional>

#include "host/io_ports.h"

namespace zova {

constexpr uint16_t kKeyboardDataPort = 0x60;
constexpr uint16_t kSystemControlPort = 0x61;
constexpr uint16_t kKeyboardStatusPort = 0x64;
constexpr uint16_t kPicCommandPort = 0x20;

constexpr uint8_t kKeyboardAck = 0xFA;
constexpr uint8_t kKeyboardSetLeds = 0xED;
constexpr uint8_t kPicEndOfInterrupt = 0x20;

class KeyboardController {
 public:
  // Enters the interrupt handler for the byte now at port 60h; false when
  // no handler takes the interrupt now.
  using RaiseIrq = std::function<bool()>;

  explicit KeyboardController(RaiseIrq raise) : raise_(std::move(raise)) {}

  void mapPorts(PortBus& bus);

  void sendBytes(const uint8_t* bytes, size_t n);
  bool idle() const { return waiting_.empty() && !inService_; }
  // Interrupts for the bytes that wait, one after another while each is
  // ended; stops at a byte nobody takes.
  void deliver();
  void reset();

  // What the keyboard's LEDs show (bit 0 Scroll, 1 Num, 2 Caps) and how
  // many LED commands it got.
  uint8_t leds() const { return leds_; }
  int ledCommands() const { return ledCommands_; }

 private:
  uint8_t readData();
  void writeData(uint8_t value);

  RaiseIrq raise_;
  std::deque<uint8_t> waiting_;
  uint8_t data_ = 0;        // the byte at port 60h
  bool outputFull_ = false;
  bool inService_ = false;  // IRQ 1 taken and not yet ended
  bool delivering_ = false;
  uint8_t systemControl_ = 0;
  bool expectLedByte_ = false;
  uint8_t leds_ = 0;
  int ledCommands_ = 0;
};

}  // namespace zova
