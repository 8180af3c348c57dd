#pragma once
// The flag word of every device transfer, as a typed bit set: no number
// converts to it or from it by itself. FromBits/Bits are for the few places
// where the word leaves the process or a stored record keeps it (the I/O log,
// a preset saved in a file).
#include <cstdint>

namespace zova {

class DevIoFlags {
 public:
  constexpr DevIoFlags() = default;
  static constexpr DevIoFlags FromBits(uint32_t bits) { return DevIoFlags(bits); }
  constexpr uint32_t Bits() const { return bits_; }

  // Every bit of f is set (f must not be empty).
  constexpr bool Has(DevIoFlags f) const { return f.bits_ != 0 && (bits_ & f.bits_) == f.bits_; }
  // Any bit of f is set.
  constexpr bool HasAny(DevIoFlags f) const { return (bits_ & f.bits_) != 0; }
  // Any bit at all is set.
  constexpr bool Any() const { return bits_ != 0; }

  friend constexpr DevIoFlags operator|(DevIoFlags a, DevIoFlags b) { return DevIoFlags(a.bits_ | b.bits_); }
  friend constexpr DevIoFlags operator&(DevIoFlags a, DevIoFlags b) { return DevIoFlags(a.bits_ & b.bits_); }
  friend constexpr DevIoFlags operator~(DevIoFlags a) { return DevIoFlags(~a.bits_); }
  constexpr DevIoFlags& operator|=(DevIoFlags b) {
    bits_ |= b.bits_;
    return *this;
  }
  constexpr DevIoFlags& operator&=(DevIoFlags b) {
    bits_ &= b.bits_;
    return *this;
  }
  friend constexpr bool operator==(DevIoFlags a, DevIoFlags b) { return a.bits_ == b.bits_; }

 private:
  explicit constexpr DevIoFlags(uint32_t bits) : bits_(bits) {}
  uint32_t bits_ = 0;
};

constexpr DevIoFlags kIoNone{};
// No questions, no script; a direct write stops at an error.
constexpr DevIoFlags kIoNeverAsk = DevIoFlags::FromBits(0x1);
constexpr DevIoFlags kIoNoAskIoErrors = DevIoFlags::FromBits(0x2);  // none for I/O-error-class errors
constexpr DevIoFlags kIoNoRetry = DevIoFlags::FromBits(0x4);
// An error after data ends the request; the next one handles it.
constexpr DevIoFlags kIoDefer = DevIoFlags::FromBits(0x8);
constexpr DevIoFlags kIoQuiet = DevIoFlags::FromBits(0x10);  // never ask, never retry with questions
// No retries, no zero-fill, cached runs served to their end.
constexpr DevIoFlags kIoFast = DevIoFlags::FromBits(0x20);
constexpr DevIoFlags kIoSkipRestOfPiece = DevIoFlags::FromBits(0x40);
constexpr DevIoFlags kIoStopAfterErrorPiece = DevIoFlags::FromBits(0x80);
constexpr DevIoFlags kIoStopAtFirstError = DevIoFlags::FromBits(0x100);
constexpr DevIoFlags kIoGoodOnly = DevIoFlags::FromBits(0x200);  // unreadable parts are not filled
constexpr DevIoFlags kIoCacheOnly = DevIoFlags::FromBits(0x1000);
constexpr DevIoFlags kIoBypassCache = DevIoFlags::FromBits(0x2000);
constexpr DevIoFlags kIoNoKeep = DevIoFlags::FromBits(0x4000);  // do not keep what is read in the cache
constexpr DevIoFlags kIoRefresh = DevIoFlags::FromBits(0x8000);
constexpr DevIoFlags kIoVisible = DevIoFlags::FromBits(0x10000);  // the visible version instead of the current one
constexpr DevIoFlags kIoNoStatusRuns = DevIoFlags::FromBits(0x20000);
constexpr DevIoFlags kIoPollAbort = DevIoFlags::FromBits(0x100000);
// Bits the device does not act on: the layers above carry them in the word,
// so that the I/O log keeps the word it always had. Only the transfer layer's
// translation (TransferDeviceFlags, volume/transfer.h), the copy engine's own
// device reads and FsStatusFromIo set or read them.
constexpr DevIoFlags kIoCarriedNegativeRuns = DevIoFlags::FromBits(0x1000000);
constexpr DevIoFlags kIoCarriedPastEndOk = DevIoFlags::FromBits(0x2000000);
constexpr DevIoFlags kIoSkippedOwnStatus = DevIoFlags::FromBits(0x20000000);  // skipped sectors: kFsSkipped
// A direct write of the overlay's own confirmed changes.
constexpr DevIoFlags kIoWritePending = DevIoFlags::FromBits(0x10000000);
constexpr DevIoFlags kIoReportOverlayFull = DevIoFlags::FromBits(0x40000000);

}  // namespace zova
