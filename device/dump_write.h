#pragma once
// Saving changes held in a device's overlay to a dump file: rollback data
// (what the device holds under the changes, saved before a write) or the
// changes themselves. The file is closed by its record count and CRC only
// when every record was written; one stopped early keeps count 0.
#include <cstdint>
#include <vector>

#include "device/change_overlay.h"
#include "device/device.h"

namespace zova {

constexpr int kDumpPathUnits = 260;

// CRC-32 of the device's description line (with its NUL); false for a
// device that has none.
bool DevIdentityCrc(const DeviceObject& device, uint32_t* crc);

// The file name a dump of these sets is offered under.
const char16_t* DumpDefaultName(bool rollback, bool includeUnconfirmed, int32_t maxSet, int32_t minSet);

// The file for a dump, asked of the user with the default name in the folder
// of the last dump. False when cancelled or when no user interface asks.
struct DumpPathRequest {
  const char* title = nullptr;
  const char16_t* defaultName = nullptr;
  bool save = true;
  const char* masks = "*.dat";
};
using DumpPathHook = bool (*)(const DumpPathRequest& request, char16_t* path);  // path: kDumpPathUnits
void SetDumpPathHook(DumpPathHook hook);
bool DumpAskPath(const DumpPathRequest& request, char16_t* path);
// The last dump file chosen in this run ("" before any).
const char16_t* DumpLastPath();
void DumpRememberPath(const char16_t* path);

// Writes the dump to path. Without a list one is collected from the sets
// [minSet, maxSet] (ChangeListCollect). False when the file could not be
// made or written, or the user stopped at a read error.
bool DumpChangesToFile(DeviceObject& device, const char16_t* path, int32_t maxSet, int32_t minSet,
                       bool includeUnconfirmed, bool rollback, const std::vector<ChangeListItem>* list);

// Before Apply Changes writes: the rollback file of what the write will
// overwrite, saved where the user says. False: nothing may be written.
bool DumpRollbackBeforeWrite(DeviceObject& device, const std::vector<ChangeListItem>& items);

}  // namespace zova
