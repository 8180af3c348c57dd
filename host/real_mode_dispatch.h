#pragma once
// The real-mode code of the machine. There is no x86 emulator: each piece of
// real-mode code the program may reach (a BIOS or DOS service, a driver entry
// point, a stub the program writes) is known by its address and served by a
// C++ procedure that reads and writes the register record.
#include <cstdint>
#include <functional>
#include <span>
#include <unordered_map>
#include <vector>

#include "host/low_memory.h"
#include "host/real_mode_regs.h"

namespace zova {

// Served in place of the code at an address. `stack` holds the words the
// caller put on the real-mode stack, first word lowest.
using RealModeProcedure = std::function<void(RealModeRegs& r, std::span<const uint16_t> stack)>;
using InterruptService = std::function<void(RealModeRegs& r)>;

class RealModeDispatcher {
 public:
  explicit RealModeDispatcher(LowMemory& mem) : mem_(mem) {}

  // The code at segment:offset (any alias of the same linear address) is
  // served by fn from now on; an empty fn forgets the address.
  void setEntry(uint16_t segment, uint16_t offset, RealModeProcedure fn);
  // Interrupt `vector` is served by fn: its vector points at the ROM stub of
  // that number, whose address fn serves. An empty fn leaves the stub a plain
  // IRET.
  void setInterruptService(uint8_t vector, InterruptService fn);
  // Code the program writes itself, wherever it puts it: a far call to bytes
  // that begin with `code` is served by fn when no entry is known there.
  void setCodeShape(std::vector<uint8_t> code, RealModeProcedure fn);

  // Simulates "INT vector" (0300h): runs whatever the vector points at. An
  // IRET returns the record unchanged. False, record untouched, when the
  // vector points at code the machine does not know.
  bool interrupt(uint8_t vector, RealModeRegs& r, std::span<const uint16_t> stack);
  // Far-calls CS:IP of the record (0301h); false when nothing is known there.
  bool farCall(RealModeRegs& r, std::span<const uint16_t> stack);

 private:
  bool callAt(uint32_t linear, RealModeRegs& r, std::span<const uint16_t> stack);

  LowMemory& mem_;
  std::unordered_map<uint32_t, RealModeProcedure> entries_;  // by linear address
  struct CodeShape {
    std::vector<uint8_t> code;
    RealModeProcedure fn;
  };
  std::vector<CodeShape> shapes_;
};

}  // namespace zova
