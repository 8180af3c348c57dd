/*
 * Takes the counter's presence from the host's CPUID but its value from the machine's clock.
 */
#include "host/cpu_timer.h"

#include <cpuid.h>

#include "host/machine.h"

namespace zova {

namespace {

constexpr unsigned kCpuidFeatures = 1;
constexpr unsigned kEdxTsc = 1u << 4;
// Whole division: 1000000000 / 1000000000 = 1. A rate below one count per nanosecond would give 0
// and stop the counter.
constexpr uint64_t kCountsPerNs = kTimeStampCountsPerSecond / 1000000000;

}  // namespace

bool CpuHasTsc() {
  unsigned eax = 0, ebx = 0, ecx = 0, edx = 0;
  return __get_cpuid(kCpuidFeatures, &eax, &ebx, &ecx, &edx) && (edx & kEdxTsc);
}

uint64_t ReadTimeStampCounter() {
  static const SteadyHostClock hostClock;
  const Machine* m = Machine::Current();
  return (m ? m->clock().nowNs() : hostClock.nowNs()) * kCountsPerNs;
}

}  // namespace zova
