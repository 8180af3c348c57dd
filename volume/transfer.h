#pragma once
// One read or write request of a file-system reader, advanced as it is
// served.
#include <cstdint>

#include "device/io_flags.h"

namespace zova {

// Flags the read routines act on besides passing them to the device.
constexpr DevIoFlags kTransferStopAtError = 0x80;       // stop at the first error, take partial device transfers
constexpr DevIoFlags kTransferStopAfterPiece = 0x100;   // stop after the first piece that moved data
constexpr DevIoFlags kTransferNegativeRuns = 0x1000000;  // read runs stored as negative, at their magnitude
constexpr DevIoFlags kTransferPastEndOk = 0x2000000;    // a request past the end of the file is no error

enum class TransferMode : int32_t {
  Read = 0,         // the buffer receives data; holes are zero-filled
  DirectWrite = 1,  // the buffer goes straight to the device
  NoFill = 2,       // as Read, but holes are never zero-filled
};

struct TransferCursor {
  uint8_t* buffer = nullptr;  // null: count only, nothing copied
  int32_t count = 0;          // bytes asked for on entry, bytes served on return
  DevIoFlags flags = 0;       // passed to the device reads
  int32_t setId = 0;          // the change set the device reads go through
  TransferMode mode = TransferMode::Read;
};

// Zeros n bytes at the buffer in Read mode, then moves the buffer past them.
// The caller guarantees a buffer.
void TransferCursorZeroSkip(TransferCursor& cursor, int32_t n);

}  // namespace zova
