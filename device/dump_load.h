#pragma once
// Loading a dump file back as changes: one held change set and one undo
// level, which the user then writes or discards like any other change.
#include <cstdint>
#include <functional>

#include "device/device.h"

namespace zova {

// The whole file is checked before anything is stored: its header must fit
// the device (or the user agrees), every record must be whole sectors
// inside the device, and the CRC must match (or the user agrees). Records
// that hold what a failed read returned are skipped and reported. True when
// the dump was loaded and kept.
//
// progress is told the share of the work done (0 to 100) between records;
// false from it is a confirmed abort, which drops everything stored.
using DumpLoadProgress = std::function<bool(int32_t percent)>;
bool LoadSavedDump(DeviceObject& device, const char16_t* path, int32_t setId, const DumpLoadProgress& progress = {});

}  // namespace zova
