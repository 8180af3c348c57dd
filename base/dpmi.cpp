#include "base/dpmi.h"

#include "base/realmode_buffer.h"

namespace zova {

uint16_t DpmiLastError = 0;

namespace {

struct Selectors {
  uint16_t data = 0;
  uint16_t code = 0;
  uint16_t flat = 0;
};
Selectors g_selectors;

constexpr uint32_t kFlatLimit = 0xFFFFFFFF;
constexpr uint16_t kLock = 0x0600;
constexpr uint16_t kUnlock = 0x0601;

DpmiRegs Function(uint16_t ax) {
  DpmiRegs r;
  r.setAx(ax);
  return r;
}

// The selector's base; false (DpmiLastError set) when the host refuses.
bool SegmentBase(uint16_t selector, uintptr_t& base) {
  DpmiRegs r = Function(0x0006);
  r.setBx(selector);
  if (!DpmiCall(r)) return false;
  base = DpmiRegs::Pair(r.ecx, r.edx);
  return true;
}

bool LinearRegionCall(uint16_t function, uintptr_t linear, size_t n) {
  DpmiRegs r = Function(function);
  DpmiRegs::SetPair(r.ebx, r.ecx, linear);
  DpmiRegs::SetPair(r.esi, r.edi, n);
  return DpmiCall(r);
}

bool ProgramRegionCall(uint16_t function, uint16_t selector, const void* address, size_t n) {
  uintptr_t base = 0;
  return SegmentBase(selector, base) && LinearRegionCall(function, base + reinterpret_cast<uintptr_t>(address), n);
}

uint16_t MakeFlatSelector() {
  const uint16_t selector = DpmiAllocDescriptors(1);
  if (selector == 0) return 0;
  return DpmiSetSegmentBase(selector, 0) && DpmiSetSegmentLimit(selector, kFlatLimit) ? selector : 0;
}

}  // namespace

bool DpmiCall(DpmiRegs& r) {
  DpmiInt31(r);
  DpmiLastError = r.carry ? r.ax() : 0;
  return !r.carry;
}

void DpmiUnitInit() {
  const StartupInfo startup = ProgramStartupInfo();
  g_selectors.data = startup.dataSelector;
  g_selectors.code = startup.codeSelector;
  g_selectors.flat = MakeFlatSelector();
  TransferBufferSetup(g_selectors.flat, startup.transferBufferLinear, startup.transferBufferSize);
}

uint16_t DataSelector() { return g_selectors.data; }
uint16_t CodeSelector() { return g_selectors.code; }
uint16_t FlatSelector() { return g_selectors.flat; }

uint16_t DpmiAllocDescriptors(uint16_t count) {
  DpmiRegs r = Function(0x0000);
  r.setCx(count);
  return DpmiCall(r) ? r.ax() : 0;
}

uint32_t DpmiGetSegmentBase(uint16_t selector) {
  uintptr_t base = 0;
  return SegmentBase(selector, base) ? uint32_t(base) : 0;
}

bool DpmiSetSegmentBase(uint16_t selector, uint32_t base) {
  DpmiRegs r = Function(0x0007);
  r.setBx(selector);
  DpmiRegs::SetPair(r.ecx, r.edx, base);
  return DpmiCall(r);
}

bool DpmiSetSegmentLimit(uint16_t selector, uint32_t limit) {
  DpmiRegs r = Function(0x0008);
  r.setBx(selector);
  DpmiRegs::SetPair(r.ecx, r.edx, limit);
  return DpmiCall(r);
}

uint32_t DosMemAlloc(uint16_t paragraphs) {
  DpmiRegs r = Function(0x0100);
  r.setBx(paragraphs);
  return DpmiCall(r) ? uint32_t(r.dx()) << 16 | r.ax() : 0;
}

bool DosMemFree(uint16_t selector) {
  DpmiRegs r = Function(0x0101);
  r.setDx(selector);
  return DpmiCall(r);
}

bool DpmiLockData(const void* address, size_t n) { return ProgramRegionCall(kLock, DataSelector(), address, n); }
bool DpmiLockCode(const void* address, size_t n) { return ProgramRegionCall(kLock, CodeSelector(), address, n); }
bool DpmiUnlockData(const void* address, size_t n) { return ProgramRegionCall(kUnlock, DataSelector(), address, n); }
bool DpmiUnlockCode(const void* address, size_t n) { return ProgramRegionCall(kUnlock, CodeSelector(), address, n); }
bool DpmiUnlockLinear(uintptr_t linear, size_t n) { return LinearRegionCall(kUnlock, linear, n); }

uint32_t DpmiMapPhysical(uint32_t physical, uint32_t size) {
  DpmiRegs r = Function(0x0800);
  DpmiRegs::SetPair(r.ebx, r.ecx, physical);
  DpmiRegs::SetPair(r.esi, r.edi, size);
  return DpmiCall(r) ? uint32_t(DpmiRegs::Pair(r.ebx, r.ecx)) : 0;
}

bool DpmiUnmapPhysical(uint32_t linear) {
  DpmiRegs r = Function(0x0801);
  DpmiRegs::SetPair(r.ebx, r.ecx, linear);
  return DpmiCall(r);
}

}  // namespace zova
