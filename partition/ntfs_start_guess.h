#pragma once
// Where an NTFS volume found by its boot sector (or the copy at its end)
// starts: a short series of candidate starts (the estimate, cylinder
// boundaries under a few guessed CHS geometries, the alignment unit) and,
// when the boot sector's own geometry leads nowhere, two default parameter
// sets. Each candidate goes to the search's add-volume operation until one
// gives a volume the model rates usable.
#include <cstdint>
#include <functional>
#include <vector>

#include "partition/copy_state.h"
#include "partition/fs_module.h"
#include "partition/model.h"

namespace zova {

struct NtfsGuessInput {
  bool fixedStart = false;  // the boot sector was read at the volume's start
  const uint8_t* boot = nullptr;
  uint32_t bootBytes = 0;
  CopyState primary = kCopyAbsent;  // ratings of the boot sector and its copy
  CopyState backup = kCopyAbsent;
  int64_t start = 0;  // bytes
  int64_t size = 0;
  int64_t backupPosition = 0;
};

// What the add-volume operation did with a candidate: the record index or
// -1, and whether the candidate was a volume the model knew already (it then
// merged into it, and the series ends there).
struct NtfsAddResult {
  int32_t record = -1;
  bool known = false;
};
// Adds the candidate to the list. onlyWhenUsable: add a volume the model
// does not know only when the module verifies it (the guess offers every
// candidate so, and adds the first one unconditionally when none verifies,
// so that failed candidates are not all left in the list).
using NtfsAddVolumeFn = std::function<NtfsAddResult(const VolumeProbe& probe, const void* params,
                                                    uint32_t paramsSize, bool onlyWhenUsable)>;

constexpr int kNtfsGuessMaxTries = 55;

// The record index of the volume added, or -1. A set abort flag ends the
// series at once.
int32_t NtfsVolumeStartGuess(PartitionList& list, const NtfsGuessInput& in, const NtfsAddVolumeFn& add,
                             uint8_t& abort);

// A usable NTFS volume of the model's volume table that starts at most
// 1 MiB before position and whose parameters agree with the boot sector's
// when read at its start; its index, or -1.
int32_t FindNtfsVolumeNear(const PartitionModel& m, const NtfsGuessInput& in, std::vector<uint8_t>& scratch,
                           int64_t position);

}  // namespace zova
