#pragma once
// The BIOS data area (at 400h) and the interrupt vector table as the machine
// leaves them at power-on: 80x25 colour text, every vector on an IRET.
#include <cstdint>

#include "host/low_memory.h"

namespace zova {

// Absolute linear addresses of the fields the machine fills.
constexpr uint32_t kBdaMemorySizeKb = 0x413;
constexpr uint32_t kBdaKeyboardFlags = 0x417;
constexpr uint32_t kBdaKeyboardFlags2 = 0x418;
constexpr uint32_t kBdaVideoMode = 0x449;
constexpr uint32_t kBdaColumns = 0x44A;
constexpr uint32_t kBdaPageSize = 0x44C;
constexpr uint32_t kBdaCursorShape = 0x460;
constexpr uint32_t kBdaCrtcPort = 0x463;
constexpr uint32_t kBdaTickCount = 0x46C;
constexpr uint32_t kBdaMidnightFlag = 0x470;
constexpr uint32_t kBdaRowsMinusOne = 0x484;
constexpr uint32_t kBdaCharHeight = 0x485;

void InitBiosDataArea(LowMemory& mem);
// All 256 vectors point at the ROM's default IRET.
void InitInterruptVectors(LowMemory& mem);

uint32_t ReadVector(const LowMemory& mem, uint8_t vector);  // segment << 16 | offset
void WriteVector(LowMemory& mem, uint8_t vector, uint16_t segment, uint16_t offset);

}  // namespace zova
