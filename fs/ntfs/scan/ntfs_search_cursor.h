#pragma once
// Where the NTFS Search stands: its bisecting cursor over the range, its
// run phase and its read buffer. Kept in the scan state so that a scan log
// saves the position and a later run continues from it.
#include <cstdint>
#include <vector>

#include "scan/bisect_cursor.h"

namespace zova {

enum class NtfsSearchPhase : uint8_t { kIdle = 0, kPaused = 1, kFinished = 2, kRunning = 3 };

struct NtfsSearchCursor {
  BisectCursor grid;
  bool set = false;  // the range changed: the start candidates are resolved at the next step
  NtfsSearchPhase phase = NtfsSearchPhase::kIdle;
  int32_t holds = 0;  // pauses to release before the search runs again
  int32_t steps = 0;  // since the last start
  bool inStep = false;
  bool resumePending = false;  // a start left its resume for the first loop step
  bool deviceOp = false;       // the device operation begun by a start, ended by a stop
  std::vector<uint8_t> readBuffer;  // bytes read ahead; the unscanned ones at its head
  uint32_t buffered = 0;
};

}  // namespace zova
