/*
 * Carries the program's CLI, STI and INT n to the current machine and finds the program's own
 * handlers. Turning the flag on through set() takes waiting interrupts, while entering a handler
 * uses restore(), which takes none.
 */
#include "host/cpu_interrupts.h"

#include "host/machine.h"

namespace zova {

void InterruptFlag::set(bool on) {
  const bool wasOn = on_;
  // Set before the hook runs, so that the hook finds interrupts enabled.
  on_ = on;
  // A handler that turns the flag on again while interrupts are taken must
  // not nest into taking them.
  if (on && !wasOn && deliver_ && !delivering_) {
    delivering_ = true;
    deliver_();
    delivering_ = false;
  }
}

ProtectedModeHandler ProgramInterruptHandler(const Machine& machine, uint8_t vector) {
  const ProtectedModeVector v = machine.protectedModeVector(vector);
  // Only a vector with the program's code selector and a nonzero offset counts; the offset is then
  // the function's address itself.
  if (v.selector == 0 || v.selector != machine.startupInfo().codeSelector || v.offset == 0) return nullptr;
  return reinterpret_cast<ProtectedModeHandler>(v.offset);
}

bool EnterProgramInterrupt(const Machine& machine, InterruptFlag& flag, uint8_t vector) {
  const ProtectedModeHandler handler = ProgramInterruptHandler(machine, vector);
  if (!handler) return false;
  const bool wasOn = flag.enabled();
  flag.restore(false);
  handler();
  flag.restore(wasOn);
  return true;
}

void CpuDisableInterrupts() {
  if (Machine* m = Machine::Current()) m->interruptFlag().set(false);
}

void CpuEnableInterrupts() {
  if (Machine* m = Machine::Current()) m->interruptFlag().set(true);
}

bool CpuInterruptsEnabled() {
  const Machine* m = Machine::Current();
  // Without a machine nothing can have turned the flag off, so it reads as on.
  return !m || m->interruptFlag().enabled();
}

void CpuSoftwareInterrupt(uint8_t vector) {
  Machine* m = Machine::Current();
  if (!m) return;
  if (const ProtectedModeHandler handler = ProgramInterruptHandler(*m, vector)) {
    handler();
    return;
  }
  // The host's default handler: the same interrupt in real mode.
  RealModeRegs regs{};
  DpmiRegs r;
  r.setAx(0x0300);
  r.setBl(vector);
  r.es = m->startupInfo().dataSelector;
  r.edi = reinterpret_cast<uintptr_t>(&regs);
  m->int31(r);
}

}  // namespace zova
