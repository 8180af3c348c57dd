#pragma once
// The Copy Sectors engine: copies the range the record describes in large
// blocks, forward or in reverse, counts what read and wrote well and badly,
// shows its progress and keeps the copy log, from which a later run copies
// only what is missing or, when asked, the bad ranges again.
#include <cstdint>

#include "copy/copy_params.h"
#include "device/io_flags.h"
#include "volume/transfer.h"

namespace zova {

// The transfers of a run.
// A device read: ends at an error after data, stops at the first error and after
// the piece with it, skipped sectors as their own status, past the cache.
constexpr DevIoFlags kCopyReadFlags = kIoDefer | kIoStopAfterErrorPiece | kIoStopAtFirstError | kIoBypassCache |
                                      kIoNoKeep | kIoPollAbort | kIoSkippedOwnStatus;
// A read of a file or an object: the same, through the reader's routines.
constexpr ReadOptions kCopyFileObjectReadFlags = kTransferStopAtError | kTransferStopAfterPiece |
                                                 kTransferSkippedOwnStatus | kIoDefer | kIoBypassCache | kIoNoKeep |
                                                 kIoPollAbort;
constexpr ReadOptions kCopyObjectReadFlags = kCopyFileObjectReadFlags | kTransferNegativeRuns;
constexpr DevIoFlags kCopyWriteFlags = kIoBypassCache | kIoNoKeep | kIoPollAbort;
static_assert(kCopyReadFlags.Bits() == 0x20106188);
static_assert(TransferDeviceFlags(kCopyFileObjectReadFlags).Bits() == 0x20106188);
static_assert(TransferDeviceFlags(kCopyObjectReadFlags).Bits() == 0x21106188);
static_assert(kCopyWriteFlags.Bits() == 0x106000);

enum class CopyRunEnd : uint8_t {
  kDone,            // every segment passed
  kNothing,         // neither source nor destination to copy with
  kAborted,         // the user stopped it
  kSourceEnded,     // the source delivered no more bytes before the end of the range
  kWriteFailed,     // the destination took no more, or does not support writing
  kLogFailed,       // the log could not be written
};

// Runs the engine over the record; the statistics, the source I/O
// parameters and the log's unit come back in it. The record's progress
// window (when set) shows the run and its Abort stops it.
CopyRunEnd CopySectorsRun(CopyParams& params);

}  // namespace zova
