#pragma once
// Where an NTFS volume found by its boot sector (or the copy at its end)
// starts: a short series of candidate starts (the estimate, cylinder
// boundaries under a few guessed CHS geometries, the alignment unit) and,
// when the boot sector's own geometry leads nowhere, two default parameter
// sets. Each candidate goes to the search's add-volume operation until one
// gives a volume the model rates usable. The NTFS facts give it to the
// partition search as their start guess.
#include <cstdint>
#include <vector>

#include "partition/model.h"
#include "partition/start_guess.h"

namespace zova {

constexpr int kNtfsGuessMaxTries = 55;

// The record index of the volume added, or -1. A set abort flag ends the
// series at once.
int32_t NtfsVolumeStartGuess(PartitionList& list, const StartGuessInput& in, const StartGuessAddFn& add,
                             uint8_t& abort);

// A usable NTFS volume of the model's volume table that starts at most
// 1 MiB before position and whose parameters agree with the boot sector's
// when read at its start; its index, or -1.
int32_t FindNtfsVolumeNear(const PartitionModel& m, const StartGuessInput& in, std::vector<uint8_t>& scratch,
                           int64_t position);

}  // namespace zova
