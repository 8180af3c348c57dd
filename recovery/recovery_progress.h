#pragma once
// The progress window of a recovery run as the engine sees it; the user
// interface gives the run one around each guarded run (recovery/ui/).
// Without one nothing is shown and no abort comes from the user.
#include <cstdint>

#include "base/format.h"

namespace zova {

class RecoveryProgress {
 public:
  virtual ~RecoveryProgress() = default;
  // The message formatted with the arguments; the bar at percent (-1 none).
  virtual void SetText(uint16_t message, const ArgRecord& args, int32_t percent) = 0;
  // True when an abort is pending; the request is taken.
  virtual bool QueryAbort() = 0;
  virtual void RequestAbort() = 0;
};

}  // namespace zova
