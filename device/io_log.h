#pragma once
// A device's I/O log: in requests-only mode a ring of 16-byte records
// {position 8, byte count 4, last-record flag 4}; in data mode each
// delivered physical read as a dump record (32-byte header and data) closed
// by the dump header's count and CRC; as a raw image the data at its own
// position. The file's header is written by DevRollbackFileOpen.
#include <cstdint>

#include "device/device.h"
#include "device/io_flags.h"

namespace zova {

// The ring of requests starts over after this many records.
constexpr uint32_t kIoLogRequestRing = 4194304;

// Starts logging into an open file whose header is written; false when the
// device logs already.
bool DevIoLogState(DeviceObject& device, int32_t handle, bool rawImage, bool requestsOnly);
// Ends the log; in data mode the header gets its count and CRC first. True
// when that was written (if needed) and the file closed.
bool DevIoLogFinish(DeviceObject& device);
// From the engine: a request, and the good sectors a physical read delivered.
void DevIoLogRequest(DeviceObject& device, int64_t position, uint32_t byteCount);
void DevIoLogData(DeviceObject& device, int64_t sector, uint32_t count, const uint8_t* data, int32_t setId,
                  DevIoFlags flags);

// Creates the file at path (or takes the one an earlier call left waiting),
// writes its header ("LOGI" for a log of requests, "DBKP" for data, none
// raw) and starts the device's log. Without a device the file waits for the
// next call (a device chosen after its log).
bool DevRollbackFileOpen(DeviceObject* device, const char16_t* path, bool log, bool raw);

// The file the user names for the device's log ("Dump device i/o data"),
// asked again until it opens; false when cancelled or the device logs
// already. Without a device the file waits for the next device opened.
bool DevIoLogDialog(DeviceObject* device, bool log, bool raw);

// The file opened before its device: its two switches, or false when none
// waits.
bool DevIoLogPending(bool* log, bool* raw);
// Closes the waiting file; false when none waits.
bool DevIoLogPendingClose();

}  // namespace zova
