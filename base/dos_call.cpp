#include "base/dos_call.h"

#include <cstring>

#include "base/realmode.h"
#include "base/realmode_buffer.h"

namespace zova {

uint32_t DosLastError = 0;
bool DosLfnEnabled = true;
uint8_t DosLfnFlags = kLfnFlagsDefault;
int32_t DosHandleLimit = 0;
uint8_t DosFindTimeFormat = 1;

namespace {

constexpr uint8_t kDosInterrupt = 0x21;
constexpr uint8_t kLongNameGroup = 0x71;
constexpr uint32_t kParagraph = 16;

}  // namespace

bool DosCall(RealModeRegs& regs) {
  regs.flags = regs.ah() == kLongNameGroup ? RealModeRegs::kCarry : 0;
  regs.reserved = 0;
  regs.sp = 0;
  regs.ss = 0;
  if (!RealModeIntr(kDosInterrupt, regs)) {
    DosLastError = kDosErrCallFailed;
    return false;
  }
  if (regs.carry()) {
    DosLastError = regs.ax();
    return false;
  }
  DosLastError = 0;
  return true;
}

bool DosUseLongNames() { return DosLfnEnabled && (DosLfnFlags & kLfnUseLong); }

DosTransfer::DosTransfer() {
  held_ = TransferBuffer().selector != 0 && TransferBufferAcquire();
  if (!held_) DosLastError = kDosErrCallFailed;
}

DosTransfer::~DosTransfer() {
  if (held_) TransferBufferRelease();
}

uint32_t DosTransfer::size() const { return TransferBuffer().size; }

bool DosTransfer::fits(uint32_t offset, size_t n) const {
  const uint32_t total = size();
  return held_ && offset <= total && n <= total - offset;
}

bool DosTransfer::write(uint32_t offset, const void* src, size_t n) const {
  return fits(offset, n) && TransferBufWrite(offset, src, n);
}

bool DosTransfer::read(uint32_t offset, void* dst, size_t n) const {
  return fits(offset, n) && TransferBufRead(offset, dst, n);
}

bool DosTransfer::writePath(uint32_t offset, const char* path) const {
  if (!held_) return false;
  const void* end = std::memchr(path, 0, kDosPathSlot);
  if (!end || !write(offset, path, size_t(static_cast<const char*>(end) - path) + 1)) {
    DosLastError = kDosErrPathNotFound;
    return false;
  }
  return true;
}

uint32_t DosTransfer::linearOf(uint32_t offset) const { return TransferBuffer().linear + offset; }

uint16_t DosTransfer::segmentOf(uint32_t offset) const { return uint16_t(linearOf(offset) / kParagraph); }

uint16_t DosTransfer::offsetOf(uint32_t offset) const { return uint16_t(linearOf(offset) % kParagraph); }

void DosTransfer::pointDsDx(RealModeRegs& r, uint32_t offset) const {
  r.ds = segmentOf(offset);
  r.setDx(offsetOf(offset));
}

void DosTransfer::pointDsSi(RealModeRegs& r, uint32_t offset) const {
  r.ds = segmentOf(offset);
  r.setSi(offsetOf(offset));
}

void DosTransfer::pointEsDi(RealModeRegs& r, uint32_t offset) const {
  r.es = segmentOf(offset);
  r.setDi(offsetOf(offset));
}

}  // namespace zova
