#pragma once
// The seam of a start guess: a file system whose boot record (or its copy)
// does not fix where the volume begins tries candidate starts, each handed
// to the search's add-volume operation, until one gives a volume the model
// rates usable. The file system's facts give the guess (FsFacts::startGuess).
#include <cstdint>
#include <functional>

#include "partition/copy_state.h"

namespace zova {

struct PartitionList;
struct VolumeProbe;

struct StartGuessInput {
  bool fixedStart = false;  // the boot record was read at the volume's start
  const uint8_t* boot = nullptr;
  uint32_t bootBytes = 0;
  CopyState primary = kCopyAbsent;  // ratings of the boot record and its copy
  CopyState backup = kCopyAbsent;
  int64_t start = 0;  // bytes
  int64_t size = 0;
  int64_t backupPosition = 0;
};

// What the add-volume operation did with a candidate: the record index or
// -1, and whether the candidate was a volume the model knew already (it then
// merged into it, and the series ends there).
struct StartGuessAdded {
  int32_t record = -1;
  bool known = false;
};
// Adds the candidate to the list. onlyWhenUsable: add a volume the model
// does not know only when the module verifies it (the guess offers every
// candidate so, and adds the first one unconditionally when none verifies,
// so that failed candidates are not all left in the list).
using StartGuessAddFn = std::function<StartGuessAdded(const VolumeProbe& probe, const void* params, uint32_t paramsSize,
                                                      bool onlyWhenUsable)>;

// The record index of the volume added, or -1. A set abort flag ends the
// series at once.
using StartGuessFn = int32_t (*)(PartitionList& list, const StartGuessInput& in, const StartGuessAddFn& add,
                                 uint8_t& abort);

}  // namespace zova
