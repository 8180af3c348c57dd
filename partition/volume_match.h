/*
 * Declares the matching calls and gives the two size rules they share, under which a size of 0
 * fits any other.
 */
#pragma once
// Whether a volume reading (a VolumeMatch) is one the model already knows:
// as a record, or as a volume entry; the tests merge on success.
#include <cstdint>

#include "partition/model.h"

namespace zova {

// Not transitive: 800 matches 0 and 0 matches 900, but 800 does not match 900.
constexpr bool SizesMatch(int64_t a, int64_t b) { return a == b || a == 0 || b == 0; }
// The order of the arguments counts: 1000 against 800 holds, 800 against 1000 does not.
constexpr bool SizeNotBelow(int64_t a, int64_t b) { return a >= b || a == 0 || b == 0; }

bool PartAcceptsFsType(const PartitionModel& m, const PartitionRecord& r, FsTypeCode type);
bool PartSizeFits(const PartitionRecord& r, int64_t size);
bool PartMatchesVolume(const PartitionModel& m, const PartitionRecord& r, const VolumeMatch& match);
bool VolumeEntryMatches(const VolumeEntry& e, const VolumeMatch& match, bool compareSizes);
bool VolumeEntryMatchAt(const PartitionModel& m, int32_t entry, const VolumeMatch& match, CopyState v1, CopyState v2,
                        const void* params);
int32_t VolumeEntryFindByParams(const PartitionModel& m, const VolumeMatch& match, const void* params, CopyState v1,
                                CopyState v2);
int32_t VolumeEntryFind(const PartitionModel& m, const VolumeMatch& match, CopyState v1, CopyState v2,
                        const void* params);
// The index must be that of an existing record, as it is not checked; VolumeEntryMatchAt answers
// false to a bad entry index.
bool PartMergeMatch(PartitionModel& m, int32_t index, bool skipEntries, const VolumeMatch& match, int32_t kind);
int32_t PartFindByKind(PartitionModel& m, int32_t kind, const VolumeMatch& match, bool skipEntries);
int32_t PartFindByKindArgs(PartitionModel& m, int32_t kind, FsTypeCode fsType, int32_t sectorSize, CopyState primary,
                           CopyState backup, int64_t start, int64_t size, int64_t copyPosition);
// alsoByCopyPosition lets a record qualify by an equal copy position too, but a valid primary then
// counts only together with a valid backup.
int32_t PartFindForMatch(PartitionModel& m, const VolumeMatch& match, bool alsoByCopyPosition);
void VolumeEntryMergeStates(VolumeEntry& e, const VolumeMatch& match, CopyState v1, CopyState v2);

}  // namespace zova
