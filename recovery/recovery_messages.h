#pragma once
// The message ids of the recovery's texts (the language table holds them).
#include <cstdint>

#include "base/message_ids.h"

namespace zova {

// The report, the file list and the summary boxes.
// Offsets in the seven labels after the incomplete directories.
enum RecoveryTotalsLabel : uint16_t {
  kTotalsIncomplete,
  kTotalsDirectoriesSkipped,
  kTotalsFilesSkipped,
  kTotalsBadFilesSkipped,
  kTotalsBadFilesRecovered,
  kTotalsFilesRecovered,
  kTotalsVolumeRecovered,
};

}  // namespace zova
