#pragma once
// The partitions' own change sets of a device's overlay: the table sectors
// the reader captured (set 513) saved as a rollback file, such a file loaded
// back as partition edits (set 512), and the edits dumped to a virtual RAID.
#include <cstdint>

#include "base/msgtext.h"
#include "partition/model.h"

namespace zova {

class PartDevice;
struct DeviceObject;

// The partition code's change sets run from the edit set (512) to here.
constexpr int32_t kLastPartitionChangeSet = 767;

// The newest undo level of the device is a partition edit.
bool PartEditIsCurrent(PartDevice& device);

// The bytes a table record occupies: its sector, with a GPT's entry array
// and an Apple map's entries. False for records that are not a readable,
// listed table (the device root counts as listed).
bool PartTableExtent(const PartitionModel& m, int32_t record, int64_t& start, int64_t& length);

// "Save Partitioning to File": the listed tables read afresh into the
// overlay and saved as rollback data. A table that cannot be read is
// reported and nothing is saved, so a saved file is always complete.
bool PartSaveToFile(PartitionList& list);

// "Load from File": a saved partitioning as held partition edits; refused
// (false) while the device has other changes pending.
bool PartLoadSaved(PartitionList& list);

// The dump of change sets to a virtual RAID, which lives above the
// partitions; the shell installs it at start-up.
using PartRaidDumpHook = bool (*)(DeviceObject& device, TextArg title, int32_t maxSet, int32_t minSet,
                                  bool includeUnconfirmed);
void SetPartRaidDumpHook(PartRaidDumpHook hook);
// "Dump to Virtual RAID": the partitioning sets; false without the hook.
bool PartDumpToVirtualRaid(PartitionList& list);

}  // namespace zova
