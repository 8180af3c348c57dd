#pragma once
// The DPMI services the program uses, each leaving the host's error code in
// DpmiLastError, and the unit's start-up: the program's selectors, a flat
// selector over the whole linear space, and the transfer buffer.
#include <cstddef>
#include <cstdint>

#include "host/dpmi.h"

namespace zova {

// 0 after a successful DPMI call of this unit, else the error code from AX.
extern uint16_t DpmiLastError;

// Runs once at program start, before every other unit of the program.
void DpmiUnitInit();

uint16_t DataSelector();
uint16_t CodeSelector();
// Base 0, limit FFFFFFFFh; 0 when it could not be made.
uint16_t FlatSelector();

// One int 31h call: DpmiLastError becomes 0 or the code in AX; true when the
// host cleared the carry.
bool DpmiCall(DpmiRegs& r);

uint16_t DpmiAllocDescriptors(uint16_t count);  // the first selector, or 0
uint32_t DpmiGetSegmentBase(uint16_t selector);
bool DpmiSetSegmentBase(uint16_t selector, uint32_t base);
bool DpmiSetSegmentLimit(uint16_t selector, uint32_t limit);
// selector << 16 | real-mode segment, or 0.
uint32_t DosMemAlloc(uint16_t paragraphs);
bool DosMemFree(uint16_t selector);

// Program addresses become linear by adding their selector's base; each
// call works on the region that starts at the address.
bool DpmiLockData(const void* address, size_t n);
bool DpmiLockCode(const void* address, size_t n);
bool DpmiUnlockData(const void* address, size_t n);
bool DpmiUnlockCode(const void* address, size_t n);
bool DpmiUnlockLinear(uintptr_t linear, size_t n);

// The linear address of the mapping, or 0; never part of a range.
uint32_t DpmiMapPhysical(uint32_t physical, uint32_t size);
bool DpmiUnmapPhysical(uint32_t linear);

}  // namespace zova
