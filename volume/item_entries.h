#pragma once
// Describing items that exist only in the virtual file system (fixed
// folders, found-fragment folders, raw-results files), the entry reads of the
// panels, the raw-file verdicts shown as "+" or "-", and the opening of
// nodes: fixed nodes trigger actions, others have their children read from
// the medium under the device guard.
#include <cstdint>

#include "base/command_ids.h"
#include "volume/volume_panel.h"

namespace zova {

// Commands posted when fixed nodes are opened.

// Quick requests of the panels' drawing.
constexpr int32_t kRequestQuick = kVfsReadQuick;

bool VfsItemIsVirtual(const VolumePanel& volume, VfsItemId item);
// The default description of an item (VolumeReadItemDetails and
// VolumeReadItemEntry of the panel); false for an item it cannot describe
// or a folder node asked for data.
bool VolumeGetItemEntry(VolumePanel& volume, VfsItemId item, VfsEntryRecord* entry, ItemFileRecord* record,
                        FileRef* file);

struct ItemDetails {
  bool ok = false;
  FsStatus status = kFsOk;
  bool incomplete = false;
};
// The entry read of the item cache.
ItemDetails VolumeItemDetailsRead(VolumePanel& volume, VfsItemId item, VfsEntryRecord& entry, int32_t request,
                                  intptr_t context);

struct VerdictRecords {
  VfsEntryRecord* entry = nullptr;
  ItemFileRecord* record = nullptr;
  FileRef* file = nullptr;
};
RawVerdict VolumeRawVerdict(VolumePanel& volume, VfsItemId item, uint32_t mask, const VerdictRecords& records,
                            intptr_t context, int32_t readMode);

// True when the node has content afterwards.
bool VolumeOpenNode(VolumePanel& volume, int32_t node, intptr_t argument);
bool VolumeOpenNodeIfValid(VolumePanel& volume, int32_t node);
// VolumeOpenNodeData under the device guard.
bool VolumeRunItemOnDevice(VolumePanel& volume, intptr_t context, VfsItemId item, int32_t mode);

}  // namespace zova
