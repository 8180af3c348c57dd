#include "base/realmode.h"

#include "base/dpmi.h"

namespace zova {

namespace {

uint32_t LinearOfReal(uint32_t realAddress) { return LinearOf(uint16_t(realAddress >> 16), uint16_t(realAddress)); }

bool CallWithRecord(uint16_t function, RealModeRegs& regs, uint8_t intNo, std::span<const uint16_t> stackWords) {
  DpmiRegs r;
  r.setAx(function);
  r.setBl(intNo);  // BH = 0: no reset of the interrupt controller or A20
  r.setCx(uint16_t(stackWords.size()));
  r.es = DataSelector();
  r.edi = reinterpret_cast<uintptr_t>(&regs);
  r.ss = DataSelector();
  r.esp = reinterpret_cast<uintptr_t>(stackWords.data());
  return DpmiCall(r);
}

}  // namespace

bool RealModeIntr(uint8_t intNo, RealModeRegs& regs) {
  regs.reserved = 0;
  return CallWithRecord(0x0300, regs, intNo, {});
}

bool RealModeIntrStack(RealModeRegs& regs, std::span<const uint16_t> stackWords) {
  regs.reserved = 0;
  regs.sp = 0;
  regs.ss = 0;
  return CallWithRecord(0x0301, regs, 0, stackWords);
}

bool RealModeIntrNoStack(RealModeRegs& regs) { return RealModeIntrStack(regs, {}); }

uint32_t RealModeCallbackAlloc(RealModeCallbackProc procedure, RealModeRegs& record) {
  DpmiRegs r;
  r.setAx(0x0303);
  r.ds = CodeSelector();
  r.esi = reinterpret_cast<uintptr_t>(procedure);
  r.es = DataSelector();
  r.edi = reinterpret_cast<uintptr_t>(&record);
  return DpmiCall(r) ? uint32_t(r.cx()) << 16 | r.dx() : 0;
}

bool FarMemMove(uint16_t srcSelector, uintptr_t srcOffset, uint16_t dstSelector, uintptr_t dstOffset, size_t n,
                MoveReader reader) {
  return SelectorMove(srcSelector, srcOffset, dstSelector, dstOffset, n, reader);
}

bool RealMemRead(uint32_t realAddress, void* dst, size_t n) {
  return FarMemMove(FlatSelector(), LinearOfReal(realAddress), DataSelector(), reinterpret_cast<uintptr_t>(dst), n);
}

bool RealMemWrite(const void* src, uint32_t realAddress, size_t n) {
  return FarMemMove(DataSelector(), reinterpret_cast<uintptr_t>(src), FlatSelector(), LinearOfReal(realAddress), n);
}

}  // namespace zova
