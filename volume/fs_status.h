#pragma once
// The result code of every file-system operation, and the mapping of device
// statuses onto it. Readers call FsStatusFromIo after every device read.
#include <cstdint>

#include "device/io_flags.h"
#include "device/status.h"

namespace zova {

using FsStatus = uint32_t;

constexpr FsStatus kFsOk = 0;
constexpr FsStatus kFsNoMemory = 0x8001;
constexpr FsStatus kFsNotSupported = 0x8003;
constexpr FsStatus kFsIoError = 0x8004;     // also a run flagged unreadable
constexpr FsStatus kFsNotMapped = 0x8005;   // no run, a forbidden hole, at or past the end
constexpr FsStatus kFsDamaged = 0x8006;     // a structure failed its checks, or is missing
// The same code answers a walk or read that is at its end or got no data:
// callers test one value for both.
constexpr FsStatus kFsAtEnd = kFsDamaged;
constexpr FsStatus kFsNoFreeSpace = 0x8007; // no free cluster run or MFT record
constexpr FsStatus kFsNoAttribute = 0x8012; // attribute or named stream absent
constexpr FsStatus kFsAborted = 0x8013;
constexpr FsStatus kFsBusy = 0x8014;
constexpr FsStatus kFsSkipped = 0x8015;     // sectors skipped by the device's error policy
constexpr FsStatus kFsPastRegion = 0x8016;  // transfer reaches past the end of the volume region

// Device flags under which sectors skipped by the error policy are their own
// status rather than an I/O error.
constexpr DevIoFlags kFsSkipAwareFlags = kIoStopAtFirstError | kIoSkippedOwnStatus;
static_assert(kFsSkipAwareFlags.Bits() == 0x20000100);

constexpr FsStatus FsStatusFromIo(DevStatus dev, DevIoFlags flags) {
  if (dev == kDevOk) return kFsOk;
  if (dev == kDevErrAborted) return kFsAborted;
  if (dev == kDevErrDoubleAccess) return kFsBusy;
  if (dev == kDevErrSkipped || dev == kDevErrSkipUnmapped)
    return flags.HasAny(kFsSkipAwareFlags) ? kFsSkipped : kFsIoError;
  if (dev == kDevErrWriteNotSupported) return kFsNotSupported;
  return kFsIoError;
}

}  // namespace zova
