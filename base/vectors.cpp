#include "base/vectors.h"

#include "base/dos_call.h"
#include "base/dpmi.h"

namespace zova {
namespace {

constexpr uint16_t kDpmiGetRealModeVector = 0x0200;
constexpr uint16_t kDpmiGetProtModeVector = 0x0204;
constexpr uint16_t kDpmiSetProtModeVector = 0x0205;
constexpr uint8_t kDosGetVector = 0x35;
constexpr uint8_t kDosSetVector = 0x25;

}  // namespace

uint32_t GetRealModeVector(uint8_t interrupt) {
  DpmiRegs r;
  r.setAx(kDpmiGetRealModeVector);
  r.setBl(interrupt);
  if (!DpmiCall(r)) return 0;
  return RealAddress(r.cx(), r.dx());
}

bool GetProtModeVector(uint8_t interrupt, ProtModeVector* vector) {
  DpmiRegs r;
  r.setAx(kDpmiGetProtModeVector);
  r.setBl(interrupt);
  if (!DpmiCall(r)) return false;
  vector->selector = r.cx();
  vector->offset = r.edx;
  return true;
}

bool SetProtModeVector(uint8_t interrupt, const ProtModeVector& vector) {
  DpmiRegs r;
  r.setAx(kDpmiSetProtModeVector);
  r.setBl(interrupt);
  r.setCx(vector.selector);
  r.edx = vector.offset;
  return DpmiCall(r);
}

bool SetProtModeVectorHere(uint8_t interrupt, uintptr_t handlerOffset) {
  return SetProtModeVector(interrupt, {handlerOffset, CodeSelector()});
}

uint32_t DosGetVector(uint8_t interrupt) {
  RealModeRegs r{};
  r.setAh(kDosGetVector);
  r.setAl(interrupt);
  if (!DosCall(r)) return 0;
  return RealAddress(r.es, r.bx());
}

bool DosSetVector(uint8_t interrupt, uint32_t realAddress) {
  RealModeRegs r{};
  r.setAh(kDosSetVector);
  r.setAl(interrupt);
  r.ds = uint16_t(realAddress >> 16);
  r.setDx(uint16_t(realAddress));
  return DosCall(r);
}

}  // namespace zova
