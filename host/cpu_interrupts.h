#pragma once
// The CPU's interrupt flag as the program sets it with CLI and STI, and the
// entry into the program's own protected-mode interrupt handlers. Hardware
// interrupts (key bytes for an own keyboard handler, mouse callbacks) are
// taken only while the flag is on; turning it on takes those that wait.
#include <cstdint>
#include <functional>

namespace zova {

class Machine;

// A protected-mode interrupt handler in the program's code, as the program
// sets it with DPMI 0205h (its code selector and the function's address).
using ProtectedModeHandler = void (*)();

class InterruptFlag {
 public:
  bool enabled() const { return on_; }
  // STI and CLI: turning the flag on runs the pending-interrupt hook.
  void set(bool on);
  // IRET: the flag as the interrupted code had it, without taking
  // interrupts that wait (the caller's next STI or service call does).
  void restore(bool on) { on_ = on; }
  void setPendingHook(std::function<void()> deliver) { deliver_ = std::move(deliver); }

 private:
  bool on_ = true;
  bool delivering_ = false;
  std::function<void()> deliver_;
};

// The program's handler of a vector, when the program installed one.
ProtectedModeHandler ProgramInterruptHandler(const Machine& machine, uint8_t vector);
// Runs it as the CPU enters an interrupt gate: with the flag off, restored
// afterwards. False when the program has no handler on the vector.
bool EnterProgramInterrupt(const Machine& machine, InterruptFlag& flag, uint8_t vector);

// The program's CLI, STI and flag test, on the current machine.
void CpuDisableInterrupts();
void CpuEnableInterrupts();
bool CpuInterruptsEnabled();
// INT n in protected mode: the program's handler when it installed one,
// else the host's default, which reflects the interrupt to real mode.
void CpuSoftwareInterrupt(uint8_t vector);

}  // namespace zova
