#pragma once
// The one call path into DOS (int 21h through the real-mode door), the DOS
// layer's error word and long-file-name switches, and the transfer-buffer
// hold that every operation takes for the time of its DOS calls.
#include <cstddef>
#include <cstdint>

#include "host/real_mode_regs.h"

namespace zova {

// 0 after a successful DosCall, the DOS error code after a failed one.
extern uint32_t DosLastError;
// Off: every operation uses the classic (8.3) call.
extern bool DosLfnEnabled;
// kLfn* behaviour bits; the open path clears kLfnExtSize* for good when DOS
// rejects them.
extern uint8_t DosLfnFlags;
// The highest handle any open has returned; the base for raising the count.
extern int32_t DosHandleLimit;
// Bit 0: the long-name search returns DOS packed times (1) or FILETIMEs (0).
extern uint8_t DosFindTimeFormat;

constexpr uint8_t kLfnUseLong = 0x01;
constexpr uint8_t kLfnRetryClassic = 0x02;
constexpr uint8_t kLfnExtendedMkdir = 0x04;
constexpr uint8_t kLfnExtSizeLong = 0x08;     // keep 1000h in a 716Ch open
constexpr uint8_t kLfnExtSizeClassic = 0x10;  // keep 1000h in a 6C00h open
constexpr uint8_t kLfnPlainOpen = 0x20;       // a failed open of an existing file tries 3Dh
constexpr uint8_t kLfnFlagsDefault = 0x3F;

constexpr uint32_t kDosErrFileNotFound = 2;
constexpr uint32_t kDosErrPathNotFound = 3;
constexpr uint32_t kDosErrTooManyOpenFiles = 4;
constexpr uint32_t kDosErrAccessDenied = 5;
constexpr uint32_t kDosErrInvalidHandle = 6;
constexpr uint32_t kDosErrNoMoreFiles = 18;
constexpr uint32_t kDosErrFileExists = 80;
constexpr uint32_t kDosErrInvalidParameter = 87;
constexpr uint32_t kDosErrNotSupported = 0x8001;
constexpr uint32_t kDosErrCallFailed = 0x8002;  // the real-mode call could not be made

constexpr uint16_t kDosAttrReadOnly = 0x01;
constexpr uint16_t kDosAttrHidden = 0x02;
constexpr uint16_t kDosAttrSystem = 0x04;
constexpr uint16_t kDosAttrVolume = 0x08;
constexpr uint16_t kDosAttrDirectory = 0x10;
constexpr uint16_t kDosAttrArchive = 0x20;
// Read-only, hidden, system and archive: what a set may change, and what a
// search for files asks for.
constexpr uint16_t kDosAttrFileBits = 0x27;

// AX of a DOS without the long-name function that was asked for.
constexpr uint16_t kDosLfnUnsupported = 0x7100;

// int 21h with the record. AH = 71h presets the carry (a DOS without long
// names returns with it still set); the reserved word and SS:SP are cleared
// so that the host supplies a stack. True when the carry came back clear.
bool DosCall(RealModeRegs& regs);

// Long-name call chosen for the path operations (attributes, delete, rename,
// make directory).
bool DosUseLongNames();

// Where the operations put their data in the transfer buffer: one path (or
// result) per slot.
constexpr uint32_t kDosPathSlot = 512;
constexpr uint32_t kDosSlot0 = 0;
constexpr uint32_t kDosSlot1 = kDosPathSlot;

// The transfer buffer, held from construction to destruction. Areas are
// given by byte offsets into the buffer; the real-mode address of an offset
// is normalised (offset below 16), so any area fits a 16-bit offset.
class DosTransfer {
 public:
  DosTransfer();
  ~DosTransfer();
  DosTransfer(const DosTransfer&) = delete;
  DosTransfer& operator=(const DosTransfer&) = delete;

  // False when the buffer was taken or there is none; then nothing else
  // may be used, and DosLastError is kDosErrCallFailed.
  bool held() const { return held_; }
  uint32_t size() const;
  bool fits(uint32_t offset, size_t n) const;
  bool write(uint32_t offset, const void* src, size_t n) const;
  bool read(uint32_t offset, void* dst, size_t n) const;
  // A NUL-terminated path into the slot at offset. A path that does not fit
  // the slot is one no DOS takes: false with DosLastError = path not found.
  bool writePath(uint32_t offset, const char* path) const;
  uint16_t segmentOf(uint32_t offset) const;
  uint16_t offsetOf(uint32_t offset) const;
  uint32_t linearOf(uint32_t offset) const;
  void pointDsDx(RealModeRegs& r, uint32_t offset) const;
  void pointDsSi(RealModeRegs& r, uint32_t offset) const;
  void pointEsDi(RealModeRegs& r, uint32_t offset) const;

 private:
  bool held_ = false;
};

}  // namespace zova
