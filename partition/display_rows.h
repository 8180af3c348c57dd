#pragma once
// The rows the partitions list shows: records that would only clutter the
// list are hidden, partitions whose file system differs from them get a
// second line, and each line gets its indent.
#include <cstdint>

#include "partition/model.h"

namespace zova {

void PartBuildDisplayRows(PartitionModel& m);
int32_t PartDisplayIndent(const PartitionModel& m, int32_t index);
bool PartRowHidden(const PartitionModel& m, int32_t index);
bool PartParentRowHidden(const PartitionModel& m, int32_t index);
bool PartShowFsLine(const PartitionRecord& r, bool force);
bool PartTailHoldsVolume(const PartitionModel& m, const PartitionRecord& r);
bool PartFromTable(const PartitionModel& m, const PartitionRecord& r);
bool PartHasBrokenTwin(const PartitionModel& m, const PartitionRecord& r);
bool PartVolumeUsable(const PartitionModel& m, int32_t index);
// The same for a record of the model's own array (the search's).
bool PartRecordUsable(const PartitionModel& m, const PartitionRecord& r);
bool PartModuleUsable(const PartitionModel& m, const PartitionRecord& r);
void PartDisplayRowsFinish(PartitionModel& m);

// Tree drawing of the list: whether a later row continues the level of
// `depth` below `row`, and whether a row draws at a level.
bool DisplayRowSiblingFollows(const PartitionModel& m, int32_t depth, int32_t row);
bool DisplayRowAtDepth(const PartitionModel& m, int32_t depth, int32_t row);

}  // namespace zova
