// The DOS extender's own int 21h: the protected-mode read it passes on to
// DOS with the buffer in program memory.
#include "host/dos_errors.h"
#include "host/machine.h"

namespace zova {
namespace {

constexpr uint8_t kReadHandle = 0x3F;

void Fail(DpmiRegs& r, uint16_t error) {
  r.setAx(error);
  r.carry = true;
}

}  // namespace

void Machine::int21Protected(DpmiRegs& r) {
  if (uint8_t(r.eax >> 8) != kReadHandle) return Fail(r, kDosErrInvalidFunction);
  const uint32_t count = uint32_t(r.ecx);
  uint8_t* dst = dpmi_.descriptors().resolve(mem_, r.ds, r.edx, count);
  if (!dst) return Fail(r, kDosErrBadAddress);
  RealModeRegs regs{};
  regs.eax = uint32_t(r.eax);
  regs.ebx = uint32_t(r.ebx);
  dos_.readHandleTo(regs, dst, count);
  r.carry = regs.carry();
  r.eax = r.carry ? regs.ax() : regs.eax;
}

void DosExtenderInt21(DpmiRegs& r) {
  if (Machine* m = Machine::Current()) return m->int21Protected(r);
  Fail(r, kDpmiErrUnsupported);
}

}  // namespace zova
