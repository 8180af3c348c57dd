#pragma once
// The machine's clocks beyond the BIOS tick count: the CMOS real-time clock
// on ports 70h/71h and the BIOS time service int 1Ah. Both run on the
// machine's one clock, as the tick count and the time-stamp counter do.
#include <cstdint>

#include "host/cmos_clock.h"
#include "host/real_mode_regs.h"

namespace zova {

class Machine;

constexpr uint8_t kBiosTimeVector = 0x1A;

class ClockHardware {
 public:
  // Installs the ports and the service on the machine, which it lives in.
  explicit ClockHardware(Machine& machine);

  CmosClock& cmos() { return cmos_; }

  // int 1Ah. AH=00h: CX:DX = ticks since midnight, AL = the midnight flag,
  // which the call clears as the BIOS does. Other functions are refused
  // with CF set.
  void timeService(RealModeRegs& r);

 private:
  Machine& machine_;
  int64_t wallStartNs_;
  uint64_t clockStartNs_;
  CmosClock cmos_;
};

}  // namespace zova
