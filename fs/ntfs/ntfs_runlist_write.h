#pragma once
// Changes to the mapping pairs of a non-resident attribute header copy, and
// the building of new headers, for the write tools. The header copy is a
// byte vector that these may grow; its length field says how much of it is
// the attribute.
#include <cstdint>
#include <span>
#include <vector>

#include "volume/fs_status.h"

namespace zova {

// The fewest bytes (1 to 8) that hold value as a signed little-endian number.
int NtfsRunFieldBytes(int64_t value);

// Appends one run (lcn -1: sparse) after the run that ends at the last VCN.
// kFsNotMapped when the runs do not end exactly there.
FsStatus NtfsWriteRuns(std::vector<uint8_t>& attr, int64_t length, int64_t lcn);
// Lengthens the last run, which must not be sparse.
FsStatus NtfsExtendLastRun(std::vector<uint8_t>& attr, int64_t clusters);
// Cuts the runs so that vcn is the first VCN not mapped; runsKept is the
// number of runs left. kFsNotMapped for a cut outside the segment.
FsStatus NtfsTruncateRuns(std::vector<uint8_t>& attr, int32_t& runsKept, int64_t vcn);

// A non-resident header with an empty run list for a resident attribute
// (type, flags, id and name kept); empty when the source is not a valid
// resident header.
std::vector<uint8_t> NtfsMakeNonResidentAttr(std::span<const uint8_t> attr);
// A resident copy whose value has valueLength bytes (the old value kept as
// far as it goes, the rest zeros); empty when the source is not a valid
// resident header or the value could not fit a record.
std::vector<uint8_t> NtfsResizeResidentAttr(std::span<const uint8_t> attr, uint32_t valueLength);
// An empty resident copy of a non-resident header (type, flags, id and
// name kept); empty when the source is not a valid non-resident header.
std::vector<uint8_t> NtfsMakeEmptyResidentAttr(std::span<const uint8_t> attr);

}  // namespace zova
