#pragma once
// The first pass of a device request: answered from the last failed run
// where it overlaps it, jumped over or read back where an error zone is
// open, else one transfer, narrowed to its failing sector when it fails.
#include <cstdint>

#include "device/device.h"
#include "device/error_policy.h"
#include "device/io_flags.h"
#include "device/sector_try.h"

namespace zova {

// What the first pass did. done 0 with a failure: nothing was handed back.
struct PassResult {
  DevStatus status = kDevOk;
  uint32_t done = 0;  // sectors handed back; with a failure the last of them failed
  RetryCounters counters;
  DevErrorClass errorClass = DevErrorClass::IoError;
  bool attempted = false;
  bool stop = false;  // the transfer this request belongs to ends here
};

class RequestPass {
 public:
  RequestPass(DeviceObject& device, DevRequestBlock& block, const DevSingleRequest& request);
  RequestPass(const RequestPass&) = delete;
  RequestPass& operator=(const RequestPass&) = delete;

  PassResult Run();

 private:
  ErrorZone& Zone() const { return block_.descriptor->ioParams.errorZone; }
  bool Read() const { return block_.kind == kDevOpRead; }
  uint8_t* At(uint32_t i) const { return buffer_ + size_t(i) * block_.bytesPerSector; }

  // true: the request was answered here, out_ holds the answer.
  bool Replay();
  DevStatus ReplayGood(uint32_t cut);
  DevStatus ReplaySkip(uint32_t cut);
  DevStatus ReplayRetry(uint32_t cut, bool quiet);
  bool ZoneRead();
  bool SkipTo(int64_t to);
  DevStatus ReadBackFromFarSide(uint32_t n);
  DevStatus Transfer();
  uint32_t GoodBeforeFailure(bool zeroFilled);
  DevStatus RecordFailure(DevStatus status, uint32_t good);

  DeviceObject& device_;
  DevRequestBlock& block_;
  const int64_t first_;
  uint32_t count_;
  uint8_t* const buffer_;
  const bool noRetry_;
  const bool defer_;
  DevIoFlags flags_;
  PassResult out_;
};

}  // namespace zova
