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

// 0, kDevErrPartial (stopped short) or kDevErrAborted; status gets the
// error of the run.
DevStatus DevRequestSingle(uint8_t kind, DeviceObject& device, int32_t member, DeviceDescriptor& d, int64_t first,
                           uint32_t count, uint8_t* buffer, bool noRetry, bool defer, uint32_t& done,
                           DevStatus& status, bool& stop, bool& attempted, uint8_t& decision);

struct RetryCounters {
  uint32_t a = 0;  // tries that brought data back
  uint32_t b = 0;  // tries that brought nothing
};

DevStatus DevRetryEngine(DeviceObject& device, DevRequestBlock& block, uint32_t count, int64_t first,
                         uint8_t* buffer, bool noRetry, bool defer, uint32_t& done, RetryCounters& counters,
                         DevErrorClass& errorClass, bool& attempted, bool& stop);
// startMs: when the retries of the sector began (ClockMs).
DevStatus DevTrySector(DeviceObject& device, DevRequestBlock& block, uint32_t tryNumber, RetryCounters& counters,
                       bool& attempted, DevErrorClass& errorClass, uint8_t* buffer, int64_t sector, uint32_t startMs);
// The first step of a plain device's member request: an abort that waits in
// the progress slot ends it before any hardware access (true; done and
// status are set).
bool DevPendingAbort(uint8_t kind, DeviceObject& device, uint32_t count, uint8_t* buffer, uint32_t& done,
                     DevStatus& status);
// After every attempted transfer into a buffer.
void DevErrorZoneUpdate(DeviceObject& device, DevRequestBlock& block, uint32_t tryNumber, DevStatus status,
                        uint32_t count, int64_t first);

void ReadBackReset(ReadBackSamples& samples);
void ReadBackAddSample(DeviceObject& device, int32_t member, int64_t sector, const uint8_t* reading);
void ReadBackCompose(const DeviceObject& device, uint8_t* out);
// Equal bytes of a and b, with mask set to 1 where they agree.
uint32_t ReadBackCompareBytes(const uint8_t* a, const uint8_t* b, uint8_t* mask, size_t n);

void DevFillSkipPattern(const DeviceObject& device, uint8_t* buffer, size_t bytes);
// Only while the bad filler is on.
void DevFillBadPattern(const DeviceObject& device, uint8_t* buffer, size_t bytes);

}  // namespace zova
