#pragma once
// Interrupt vectors: real-mode ones (segment << 16 | offset) through DPMI
// and through DOS, protected-mode ones through DPMI.
#include <cstdint>

namespace zova {

struct ProtModeVector {
  uintptr_t offset = 0;
  uint16_t selector = 0;
};

// 0 when the call fails.
uint32_t GetRealModeVector(uint8_t interrupt);
bool GetProtModeVector(uint8_t interrupt, ProtModeVector* vector);
bool SetProtModeVector(uint8_t interrupt, const ProtModeVector& vector);
// A handler in the program's own code.
bool SetProtModeVectorHere(uint8_t interrupt, uintptr_t handlerOffset);

// int 21h 35h; 0 when it fails.
uint32_t DosGetVector(uint8_t interrupt);
// int 21h 25h.
bool DosSetVector(uint8_t interrupt, uint32_t realAddress);

}  // namespace zova
