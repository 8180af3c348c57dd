#pragma once
// Writing pending changes to the device: the list of runs to write, an
// optional test pass that proves the device still holds what the overlay
// believes and can be written, the write itself and a read-back that
// confirms what reached the device.
#include <cstdint>
#include <vector>

#include "device/change_overlay.h"
#include "device/device.h"

namespace zova {

// The runs with unconfirmed edits and, with a min set other than 0, every
// change of the sets in [minSet, maxSet]. For a write list a run whose data
// could never be read is asked about; declining gives an empty list.
std::vector<ChangeListItem> ChangeListCollect(DeviceObject& device, bool rollback, int32_t maxSet, int32_t minSet,
                                              bool includeUnconfirmed, int32_t* unconfirmedCount);

// True when every change was written; failed tells whether writing was tried
// and some change is still unconfirmed, or the device was busy. With
// rollback the device contents under the changes are saved to a dump file
// first; nothing is written, and nothing failed, when the list is empty or
// the rollback file was not saved.
bool ApplyChanges(DeviceObject& device, bool rollback, bool* failed, int32_t setId);

// One word per direct-write operation, for what the range steps keep.
struct WriteRangeContext {
  uint32_t word = 0;
};
void WriteRangeContextInit(DeviceObject& device, WriteRangeContext& context);
// Whether a direct write of the byte range may go ahead: checked on the
// device's descriptor, or on each member's of a composite device. A range
// would be refused where a drive letter of the host sits on it; no disk
// has one here, so every range may be written.
bool WriteRangeCheck(DeviceObject& device, WriteRangeContext& context, int64_t start, int64_t length);

// The byte ranges a direct write will touch, checked before it starts
// (context null: a fresh one).
bool WriteRangePrepare(WriteRangeContext* context, DeviceObject& device, int64_t start, int64_t length);
void WriteRangeFinish(DeviceObject& device);

}  // namespace zova
