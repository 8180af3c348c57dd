#pragma once
// One read or write request of a file-system reader, advanced as it is
// served.
#include <cstdint>

#include "device/io_flags.h"

namespace zova {

// The options of a file-system read: what the read routines act on, and the
// device flags they carry down. TransferDeviceFlags is the one place they
// become the device's flag word. The routines' own options are fields, so they
// cannot collide with a device bit of the same number.
struct ReadOptions {
  DevIoFlags device;              // passed to the device reads
  bool stopAtError = false;       // stop at the first error, take partial device transfers
  bool stopAfterPiece = false;    // stop after the first piece that moved data
  bool negativeRuns = false;      // read runs stored as negative, at their magnitude; the editor's whole
                                  // block also past the object's end, NTFS block reads not cut at the data size
  bool pastEndOk = false;         // a request past the end of the file is no error
  bool skippedOwnStatus = false;  // sectors skipped by the device's error policy read as kFsSkipped

  constexpr ReadOptions() = default;
  // Device flags only. Compile-time values only, and without the device bits
  // that the routines' stopAtError/stopAfterPiece carry down: those are asked
  // for by the fields. Run-time device flags go through ReadOptionsOfDevice.
  consteval ReadOptions(DevIoFlags d) : device(d) {  // NOLINT: implicit on purpose
    if (d.HasAny(kIoStopAfterErrorPiece | kIoStopAtFirstError | kIoCarriedNegativeRuns | kIoCarriedPastEndOk |
                 kIoSkippedOwnStatus))
      throw "a bit of the read routines: set the field";
  }

  friend constexpr ReadOptions operator|(ReadOptions a, const ReadOptions& b) {
    a.device |= b.device;
    a.stopAtError |= b.stopAtError;
    a.stopAfterPiece |= b.stopAfterPiece;
    a.negativeRuns |= b.negativeRuns;
    a.pastEndOk |= b.pastEndOk;
    a.skippedOwnStatus |= b.skippedOwnStatus;
    return a;
  }
  constexpr ReadOptions& operator|=(const ReadOptions& b) { return *this = *this | b; }
  // These options less the device flags d.
  constexpr ReadOptions Without(DevIoFlags d) const {
    ReadOptions o = *this;
    o.device &= ~d;
    return o;
  }
  // These options without stopAtError and stopAfterPiece: the whole request is read.
  constexpr ReadOptions WithoutStops() const {
    ReadOptions o = *this;
    o.stopAtError = o.stopAfterPiece = false;
    return o;
  }
  friend constexpr bool operator==(const ReadOptions&, const ReadOptions&) = default;
};

// Run-time device flags as read options; the bits the fields carry down
// (kIoStopAfterErrorPiece, kIoStopAtFirstError) must not be among them.
ReadOptions ReadOptionsOfDevice(DevIoFlags d);

// The device flag word of a read with these options: the device flags, and
// the bits of the fields that the word has always carried (stopAtError as
// kIoStopAfterErrorPiece, stopAfterPiece as kIoStopAtFirstError, the others as
// bits the device does not act on).
constexpr DevIoFlags TransferDeviceFlags(const ReadOptions& o) {
  DevIoFlags f = o.device;
  if (o.stopAtError) f |= kIoStopAfterErrorPiece;
  if (o.stopAfterPiece) f |= kIoStopAtFirstError;
  if (o.negativeRuns) f |= kIoCarriedNegativeRuns;
  if (o.pastEndOk) f |= kIoCarriedPastEndOk;
  if (o.skippedOwnStatus) f |= kIoSkippedOwnStatus;
  return f;
}

namespace transfer_detail {
constexpr ReadOptions With(bool ReadOptions::*field) {
  ReadOptions o;
  o.*field = true;
  return o;
}
}  // namespace transfer_detail

// The read routines' options, one each.
constexpr ReadOptions kTransferStopAtError = transfer_detail::With(&ReadOptions::stopAtError);
constexpr ReadOptions kTransferStopAfterPiece = transfer_detail::With(&ReadOptions::stopAfterPiece);
constexpr ReadOptions kTransferNegativeRuns = transfer_detail::With(&ReadOptions::negativeRuns);
constexpr ReadOptions kTransferPastEndOk = transfer_detail::With(&ReadOptions::pastEndOk);
constexpr ReadOptions kTransferSkippedOwnStatus = transfer_detail::With(&ReadOptions::skippedOwnStatus);

// The words these have always been.
static_assert(TransferDeviceFlags(kTransferStopAtError).Bits() == 0x80);
static_assert(TransferDeviceFlags(kTransferStopAfterPiece).Bits() == 0x100);
static_assert(TransferDeviceFlags(kTransferNegativeRuns).Bits() == 0x1000000);
static_assert(TransferDeviceFlags(kTransferPastEndOk).Bits() == 0x2000000);
static_assert(TransferDeviceFlags(kTransferSkippedOwnStatus).Bits() == 0x20000000);

enum class TransferMode : int32_t {
  Read = 0,         // the buffer receives data; holes are zero-filled
  DirectWrite = 1,  // the buffer goes straight to the device
  NoFill = 2,       // as Read, but holes are never zero-filled
};

struct TransferCursor {
  uint8_t* buffer = nullptr;  // null: count only, nothing copied
  int32_t count = 0;          // bytes asked for on entry, bytes served on return
  ReadOptions flags;          // acted on by the read routines; TransferDeviceFlags of them go to the device reads
  int32_t setId = 0;          // the change set the device reads go through
  TransferMode mode = TransferMode::Read;
  // On return with an error: of the bytes served, how many from the first on
  // were read without one. The routines that do not know leave it 0.
  int32_t clean = 0;

  DevIoFlags DeviceFlags() const { return TransferDeviceFlags(flags); }
};

// Zeros n bytes at the buffer in Read mode, then moves the buffer past them.
// The caller guarantees a buffer.
void TransferCursorZeroSkip(TransferCursor& cursor, int32_t n);

}  // namespace zova
