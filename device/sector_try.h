#pragma once
// One try of one sector, and what the parts of a request share: the answers
// of the error dialog, the tally of tries, the policy and switches of the
// device.
#include <algorithm>
#include <cstddef>
#include <cstdint>

#include "device/bios_backend.h"
#include "device/device.h"
#include "device/io_flags.h"
#include "device/error_questions.h"

namespace zova {

// Answers of the error dialog.
constexpr uint16_t kAnswerAbort = kActionAbort;
constexpr uint16_t kAnswerRetryMore = kActionRetry;
constexpr uint16_t kAnswerGiveUp = kActionIgnore;
constexpr uint16_t kAnswerRetry = kActionRetrySame;

struct RetryCounters {
  uint32_t a = 0;  // tries that brought data back
  uint32_t b = 0;  // tries that brought nothing
};

struct SectorTry {
  DevStatus status = kDevOk;
  bool attempted = false;  // the hardware was asked (or the buffer was cleared for it)
};

inline const IoParams& DevPolicy(const DeviceObject& device) { return device.descriptor.ioParams; }

inline DevIoFlags DevFlags(const DeviceObject& device) { return device.request.flags; }

inline bool DevAnyNonZero(const uint8_t* p, size_t n) {
  return std::any_of(p, p + n, [](uint8_t b) { return b != 0; });
}

// The answer waiting in the progress slot; a Retry is taken once.
uint16_t DevPollPendingAnswer(DeviceObject& device, DevErrorClass errorClass);

// Reads or writes one sector at buffer; counters and errorClass take what
// the try brought. startMs: when the retries of the sector began (ClockMs).
SectorTry DevTrySector(DeviceObject& device, DevRequestBlock& block, uint32_t tryNumber, RetryCounters& counters,
                       DevErrorClass& errorClass, uint8_t* buffer, int64_t sector, uint32_t startMs);

}  // namespace zova
