#pragma once
// The Copy Sectors engine: copies the range the record describes in large
// blocks, forward or in reverse, counts what read and wrote well and badly,
// shows its progress and keeps the copy log, from which a later run copies
// only what is missing or, when asked, the bad ranges again.
#include <cstdint>

#include "copy/copy_params.h"
#include "device/io_flags.h"

namespace zova {

// The transfers of a run.
constexpr DevIoFlags kCopyReadFlags = 0x20106188;
constexpr DevIoFlags kCopyFileObjectReadFlags = 0x20106188;
constexpr DevIoFlags kCopyObjectReadFlags = 0x21106188;
constexpr DevIoFlags kCopyWriteFlags = 0x106000;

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
