/*
 * Looks up real-mode code by linear address and runs the C++ procedure registered for it.
 * Interrupts read their vector from low memory at call time, so a vector the program has changed
 * leads to its new target; far calls fall back to matching registered code bytes when no address
 * is known.
 */
#include "host/real_mode_dispatch.h"

#include <algorithm>

#include "host/bios_data.h"
#include "host/machine_layout.h"

namespace zova {

namespace {

uint32_t LinearOfRealAddress(uint32_t address) { return LinearOf(uint16_t(address >> 16), uint16_t(address)); }

}  // namespace

void RealModeDispatcher::setEntry(uint16_t segment, uint16_t offset, RealModeProcedure fn) {
  // Aliases meet in one key: F000:0010 and F001:0000 are both F0010h.
  const uint32_t linear = LinearOf(segment, offset);
  if (fn)
    entries_[linear] = std::move(fn);
  else
    entries_.erase(linear);
}

void RealModeDispatcher::setInterruptService(uint8_t vector, InterruptService fn) {
  const uint16_t stub = uint16_t(kServiceStubOffset + vector);
  // The IRET stays in memory even without a service, so interrupt then succeeds and leaves the
  // registers alone.
  mem_.write8(LinearOf(kRomSegment, stub), kIretOpcode);
  WriteVector(mem_, vector, kRomSegment, stub);
  if (!fn) {
    setEntry(kRomSegment, stub, nullptr);
    return;
  }
  setEntry(kRomSegment, stub, [service = std::move(fn)](RealModeRegs& r, std::span<const uint16_t>) { service(r); });
}

void RealModeDispatcher::setCodeShape(std::vector<uint8_t> code, RealModeProcedure fn) {
  shapes_.push_back({std::move(code), std::move(fn)});
}

bool RealModeDispatcher::callAt(uint32_t linear, RealModeRegs& r, std::span<const uint16_t> stack) {
  const auto it = entries_.find(linear);
  if (it == entries_.end()) return false;
  // The procedure may register or drop entries; keep it alive while it runs.
  const RealModeProcedure fn = it->second;
  fn(r, stack);
  return true;
}

bool RealModeDispatcher::interrupt(uint8_t vector, RealModeRegs& r, std::span<const uint16_t> stack) {
  const uint32_t linear = LinearOfRealAddress(ReadVector(mem_, vector));
  if (callAt(linear, r, stack)) return true;
  const uint8_t* code = mem_.at(linear, 1);
  return code && *code == kIretOpcode;
}

bool RealModeDispatcher::farCall(RealModeRegs& r, std::span<const uint16_t> stack) {
  const uint32_t linear = LinearOf(r.cs, r.ip);
  if (callAt(linear, r, stack)) return true;
  // Shapes are tried in the order added; the first match wins.
  for (const CodeShape& shape : shapes_) {
    const uint8_t* code = mem_.at(linear, uint32_t(shape.code.size()));
    if (!code || !std::equal(shape.code.begin(), shape.code.end(), code)) continue;
    // Copied because the procedure may add a shape, which can reallocate the vector that shape
    // refers to.
    const RealModeProcedure fn = shape.fn;
    fn(r, stack);
    return true;
  }
  return false;
}

}  // namespace zova
