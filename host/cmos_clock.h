#pragma once
// The real-time clock and CMOS RAM behind ports 70h (index, bit 7 the NMI
// mask) and 71h (data). The clock shows the host's local time in BCD and 24-
// hour mode (status B = 02h); status A's update-in-progress bit (80h) is set
// during the last 244 µs of every second, when a real clock is about to
// advance its registers, and the registers keep the old second meanwhile.
// The time is the host's: writes to the clock and status registers are
// dropped; the rest of the 128 bytes is plain RAM.
#include <array>
#include <cstdint>
#include <functional>

#include "host/io_ports.h"

namespace zova {

constexpr uint16_t kCmosIndexPort = 0x70;
constexpr uint16_t kCmosDataPort = 0x71;

// Register numbers.
constexpr uint8_t kCmosSeconds = 0x00, kCmosMinutes = 0x02, kCmosHours = 0x04, kCmosWeekday = 0x06, kCmosDay = 0x07,
                  kCmosMonth = 0x08, kCmosYear = 0x09, kCmosStatusA = 0x0A, kCmosStatusB = 0x0B, kCmosStatusC = 0x0C,
                  kCmosStatusD = 0x0D, kCmosCentury = 0x32;
constexpr uint8_t kCmosUpdateInProgress = 0x80;

class CmosClock {
 public:
  // Nanoseconds since 1970-01-01 UTC.
  using WallClock = std::function<int64_t()>;

  explicit CmosClock(WallClock wallNs);

  void install(PortBus& ports);
  void selectIndex(uint8_t value) { index_ = value & kIndexMask; }
  uint8_t readData() const { return read(index_); }
  void writeData(uint8_t value);

  uint8_t read(uint8_t index) const;

 private:
  static constexpr uint8_t kIndexMask = 0x7F;
  // Registers the clock answers itself; everything else is RAM.
  static bool IsClockRegister(uint8_t index);

  WallClock wallNs_;
  uint8_t index_ = kCmosStatusD;
  std::array<uint8_t, 128> ram_{};
};

}  // namespace zova
