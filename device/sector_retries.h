#pragma once
// The failing sector of a request after its first pass: its retries within
// the limits, the questions that extend them or end the request, and what
// the buffer holds for it when it stays unread.
#include <cstdint>

#include "device/device.h"
#include "device/error_policy.h"
#include "device/io_flags.h"
#include "device/request_pass.h"
#include "device/sector_try.h"

namespace zova {

class SectorRetries {
 public:
  // pass.done > 0: the last sector it handed back is the failing one.
  SectorRetries(DeviceObject& device, DevRequestBlock& block, const DevSingleRequest& request,
                const PassResult& pass);
  SectorRetries(const SectorRetries&) = delete;
  SectorRetries& operator=(const SectorRetries&) = delete;

  DevRequestOutcome Run();

 private:
  enum class RoundEnd { Spent, Finished, Read };

  bool Read() const { return request_.kind == kDevOpRead; }
  // true: the answer ends the request.
  bool TakeAnswer(uint16_t answer);
  bool QuietReadDue() const;
  bool QuietRead();
  bool Retry(bool answeredBefore);
  RoundEnd Round(uint32_t startMs);
  bool AskAgain(bool answeredBefore);
  DevRequestOutcome Succeeded();
  DevRequestOutcome Failed();

  DeviceObject& device_;
  DevRequestBlock& block_;
  const DevSingleRequest& request_;
  const DevIoFlags flags_;
  const IoParams& policy_;
  const uint32_t done_;
  const int64_t sector_;
  uint8_t* const at_;
  RetryCounters counters_;
  DevErrorClass errorClass_;
  uint32_t limitRetries_;
  uint32_t limitSeeks_;
  bool aborted_ = false;
  bool retry_ = false;
  DevRequestOutcome out_;
};

}  // namespace zova
