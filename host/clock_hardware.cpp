/*
 * Offers the machine's clock to the program as CMOS time and as int 1Ah ticks. CMOS time is the
 * wall clock taken once at construction plus the machine clock's advance since then.
 */
#include "host/clock_hardware.h"

#include "host/bios_data.h"
#include "host/machine.h"

namespace zova {

namespace {

constexpr uint8_t kReadTickCount = 0x00;

}  // namespace

ClockHardware::ClockHardware(Machine& machine)
    : machine_(machine),
      wallStartNs_(WallClockNs()),
      clockStartNs_(machine.clock().nowNs()),
      cmos_([this] { return wallStartNs_ + int64_t(machine_.clock().nowNs() - clockStartNs_); }) {
  cmos_.install(machine_.ports());
  machine_.setInterruptService(kBiosTimeVector, [this](RealModeRegs& r) { timeService(r); });
}

void ClockHardware::timeService(RealModeRegs& r) {
  if (r.ah() != kReadTickCount) {
    r.setCarry(true);
    return;
  }
  // The refresh comes before the flag is read, so a midnight just passed shows in this call's AL.
  const uint32_t ticks = machine_.refreshBiosTicks();
  LowMemory& mem = machine_.memory();
  r.setAl(mem.read8(kBdaMidnightFlag));
  mem.write8(kBdaMidnightFlag, 0);
  r.setCx(uint16_t(ticks >> 16));
  r.setDx(uint16_t(ticks));
}

}  // namespace zova
