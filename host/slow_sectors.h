#pragma once
// While one lives, the waits of a disk's slow sectors are added up instead
// of slept, for hardware that shows them as busy time on the machine's
// clock (an ATA device holds BSY that long) rather than stalling the call.
#include <cstdint>
#include <limits>

#include "host/emulated_disk.h"

namespace zova {

class SlowSectorTimer {
 public:
  explicit SlowSectorTimer(EmulatedDisk& disk) : disk_(disk), saved_(disk.sleep()) {
    disk_.setSleep([this](uint32_t ms) { ms_ = ms > kMaxMs - ms_ ? kMaxMs : ms_ + ms; });
  }
  ~SlowSectorTimer() { disk_.setSleep(std::move(saved_)); }
  SlowSectorTimer(const SlowSectorTimer&) = delete;
  SlowSectorTimer& operator=(const SlowSectorTimer&) = delete;

  uint32_t ms() const { return ms_; }

 private:
  static constexpr uint32_t kMaxMs = std::numeric_limits<uint32_t>::max();

  EmulatedDisk& disk_;
  EmulatedDisk::SleepFn saved_;
  uint32_t ms_ = 0;
};

}  // namespace zova
