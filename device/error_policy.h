#pragma once
// What happens when a physical transfer fails: narrowing a failed run to
// its failing sector, retries within the limits, the last failed run that a
// repeated request is answered from, jumps over bad zones with optional
// reading back from the far side, the best guess from several readings, and
// the skip and bad fillers.
#include <cstddef>
#include <cstdint>

#include "device/device.h"
#include "device/io_flags.h"

namespace zova {

// One request of a run of sectors on a device or one of its members.
struct DevSingleRequest {
  uint8_t kind = 0;  // kDevOpRead or kDevOpWrite
  int32_t member = 0;
  DeviceDescriptor* descriptor = nullptr;  // of the device or the member; never null
  int64_t first = 0;
  uint32_t count = 0;
  uint8_t* buffer = nullptr;  // count sectors
  bool noRetry = false;
  // An error met after data ends the request before the failing sector.
  bool defer = false;
};

// What the request did.
struct DevRequestOutcome {
  DevStatus result = kDevOk;  // 0, kDevErrPartial (stopped short) or kDevErrAborted
  DevStatus status = kDevOk;  // the error of the run
  uint32_t done = 0;          // sectors handed back
  bool stop = false;          // the transfer this request belongs to ends here
  bool attempted = false;     // the hardware was asked
  uint8_t decision = 0;
};

DevRequestOutcome DevRequestSingle(DeviceObject& device, const DevSingleRequest& request);

// The first step of a plain device's member request: an abort that waits in
// the progress slot ends it before any hardware access (true; done and
// status are set).
bool DevPendingAbort(uint8_t kind, DeviceObject& device, uint32_t count, uint8_t* buffer, uint32_t& done,
                     DevStatus& status);
// After every attempted transfer into a buffer.
void DevErrorZoneUpdate(DeviceObject& device, DevRequestBlock& block, uint32_t tryNumber, DevStatus status,
                        uint32_t count, int64_t first);

void ReadBackReset(ReadBackSamples& samples);
// reading holds bytes bytes, the sector's size in its own device.
void ReadBackAddSample(DeviceObject& device, int32_t member, int64_t sector, const uint8_t* reading, uint32_t bytes);
// The best guess for the sector from two readings or more of it, of bytes
// bytes each; false (out untouched) without them.
bool ReadBackCompose(const DeviceObject& device, int32_t member, int64_t sector, uint8_t* out, uint32_t bytes);
// Equal bytes of a and b, with mask set to 1 where they agree.
uint32_t ReadBackCompareBytes(const uint8_t* a, const uint8_t* b, uint8_t* mask, size_t n);

void DevFillSkipPattern(const DeviceObject& device, uint8_t* buffer, size_t bytes);
// Only while the bad filler is on.
void DevFillBadPattern(const DeviceObject& device, uint8_t* buffer, size_t bytes);

}  // namespace zova
