// The DOS extender's own int 21h: the protected-mode read and write it
// passes on to DOS with the buffer in program memory.
#include "host/dos_errors.h"
#include "host/machine.h"

namespace zova {
namespace {

constexpr uint8_t kReadHandle = 0x3F;
constexpr uint8_t kWriteHandle = 0x40;

void Fail(DpmiRegs& r, uint16_t error) {
  r.setAx(error);
  r.carry = true;
}

}  // namespace

void Machine::int21Protected(DpmiRegs& r) {
  const uint8_t function = uint8_t(r.eax >> 8);
  if (function != kReadHandle && function != kWriteHandle) return Fail(r, kDosErrInvalidFunction);
  const uint32_t count = uint32_t(r.ecx);
  uint8_t* buffer = dpmi_.descriptors().resolve(mem_, r.ds, r.edx, count);
  if (!buffer) return Fail(r, kDosErrBadAddress);
  RealModeRegs regs{};
  regs.eax = uint32_t(r.eax);
  regs.ebx = uint32_t(r.ebx);
  if (function == kReadHandle)
    dos_.readHandleTo(regs, buffer, count);
  else
    dos_.writeHandleFrom(regs, buffer, count);
  r.carry = regs.carry();
  r.eax = r.carry ? regs.ax() : regs.eax;
}

void DosExtenderInt21(DpmiRegs& r) {
  if (Machine* m = Machine::Current()) return m->int21Protected(r);
  Fail(r, kDpmiErrUnsupported);
}

}  // namespace zova
