#pragma once
// The processor's time-stamp counter and the CPUID flag that announces it,
// as the program reads them (RDTSC; CPUID function 1, EDX bit 4). The flag is
// the host processor's; the counter runs on the machine's one clock, so it
// agrees with the BIOS ticks and the CMOS clock the program calibrates it
// against.
#include <cstdint>

namespace zova {

// The counter's nominal rate: one count per nanosecond of the machine clock.
constexpr uint64_t kTimeStampCountsPerSecond = 1000000000;

bool CpuHasTsc();
// On the current machine's clock; without a machine, the host's steady clock.
uint64_t ReadTimeStampCounter();

}  // namespace zova
