#pragma once
// The one door to real-mode software: interrupts and far calls with a
// register record (DPMI 0300h/0301h), real-mode callbacks, and copies between
// program memory and conventional memory.
#include <cstddef>
#include <cstdint>
#include <span>

#include "host/dpmi.h"
#include "host/real_mode_regs.h"

namespace zova {

// Each returns true when the host made the call: the service's own result
// (the carry) comes back in the record. False, with DpmiLastError set and the
// record as it was, when the host refused.
//
// Simulates "INT intNo"; SS:SP as set by the caller (0:0: the host's stack).
bool RealModeIntr(uint8_t intNo, RealModeRegs& regs);
// Far-calls CS:IP of the record with the words on the real-mode stack (first
// word lowest) on a stack the host supplies.
bool RealModeIntrStack(RealModeRegs& regs, std::span<const uint16_t> stackWords);
bool RealModeIntrNoStack(RealModeRegs& regs);

// A real-mode address (segment << 16 | offset) that calls procedure with
// record, or 0. Both must live as long as the callback.
uint32_t RealModeCallbackAlloc(RealModeCallbackProc procedure, RealModeRegs& record);

// Copy n bytes between two selector:offset addresses; false, copying nothing,
// when either is not reachable.
bool FarMemMove(uint16_t srcSelector, uintptr_t srcOffset, uint16_t dstSelector, uintptr_t dstOffset, size_t n,
                MoveReader reader = MoveReader::kOtherThreads);
// Conventional memory at segment << 16 | offset, through the flat selector.
bool RealMemRead(uint32_t realAddress, void* dst, size_t n);
bool RealMemWrite(const void* src, uint32_t realAddress, size_t n);

}  // namespace zova
