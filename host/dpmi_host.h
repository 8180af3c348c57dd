#pragma once
// The DPMI 0.9 host of the machine: the int 31h functions the program uses,
// over the machine's descriptor table, its DOS memory and its real-mode code.
#include <array>
#include <cstdint>
#include <optional>
#include <vector>

#include "host/descriptor_table.h"
#include "host/dpmi.h"
#include "host/low_memory.h"
#include "host/memory_arena.h"
#include "host/real_mode_dispatch.h"

namespace zova {

// A callback made by 0303h: the real-mode address calls `procedure`
// (through the code selector) with the register record at
// recordSelector:record.
struct RealModeCallback {
  uint16_t codeSelector = 0;
  uintptr_t procedure = 0;
  uint16_t recordSelector = 0;
  uintptr_t record = 0;
};

struct ProtectedModeVector {
  uint16_t selector = 0;
  uintptr_t offset = 0;
};

class DpmiHost {
 public:
  static constexpr size_t kCallbacks = 16;
  static constexpr uint16_t kMaxStackWords = 256;

  DpmiHost(LowMemory& mem, RealModeDispatcher& realMode);

  void call(DpmiRegs& r);

  DescriptorTable& descriptors() { return descriptors_; }
  const DescriptorTable& descriptors() const { return descriptors_; }
  // The callback whose real-mode address is segment:offset, or null.
  const RealModeCallback* callbackAt(uint16_t segment, uint16_t offset) const;
  ProtectedModeVector protectedModeVector(uint8_t vector) const { return pmVectors_[vector]; }

 private:
  // Each returns 0 on success, else the error code for AX.
  uint16_t allocDescriptors(DpmiRegs& r);
  uint16_t getSegmentBase(DpmiRegs& r);
  uint16_t setSegmentBase(DpmiRegs& r);
  uint16_t setSegmentLimit(DpmiRegs& r);
  uint16_t allocDosMemory(DpmiRegs& r);
  uint16_t freeDosMemory(DpmiRegs& r);
  uint16_t getRealModeVector(DpmiRegs& r);
  uint16_t getProtectedModeVector(DpmiRegs& r);
  uint16_t setProtectedModeVector(DpmiRegs& r);
  uint16_t simulateRealMode(DpmiRegs& r, bool farCall);
  uint16_t allocCallback(DpmiRegs& r);
  uint16_t mapPhysical(DpmiRegs& r);
  uint16_t unmapPhysical(DpmiRegs& r);

  Descriptor* changeableDescriptor(uint16_t selector);

  LowMemory& mem_;
  RealModeDispatcher& realMode_;
  DescriptorTable descriptors_;
  MemoryArena arena_;
  std::array<ProtectedModeVector, 256> pmVectors_;
  std::array<std::optional<RealModeCallback>, kCallbacks> callbacks_;
  std::vector<uint32_t> mappings_;  // linear addresses handed out by 0800h
};

}  // namespace zova
