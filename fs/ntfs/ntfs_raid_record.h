#pragma once
// An MFT record as the RAID calculation reads it: runs of FILE records
// numbered on across a stripe border tell which member follows which.
#include <cstdint>
#include <span>

#include "partition/fs_facts.h"

namespace zova {

// The FILE record at the start of the bytes: its own number and, when its
// header is long enough to hold that number, the size its update sequence
// covers; 0 when the record lies whole in the bytes but its fixups disagree.
FsFacts::NumberedRecord NtfsRaidRecord(std::span<const uint8_t> bytes);

}  // namespace zova
