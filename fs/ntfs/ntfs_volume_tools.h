#pragma once
// The NTFS write tools as the opened volume offers them: the file panel's
// folder and items resolved to MFT records, the tool run, the new record
// put into the tree and the view refreshed from the changed MFT.
#include <cstdint>
#include <vector>

#include "base/command_ids.h"
#include "fs/ntfs/ntfs_tools.h"
#include "fs/ntfs/ntfs_volume.h"

namespace zova {

// The panel the tools work in and the folder it lists; false when the
// tools may not run (no file panel, search results, no folder listed,
// the volume's other views not closed).
bool NtfsToolWriteCheck(NtfsVolume& volume, View* owner, FilePanel* given, FilePanel*& panel, int32_t& node);

// One item of the tree as a record to delete: false when it stands for no
// record of its own (a fixed folder, an alternate stream).
bool NtfsVolumeItemRecord(NtfsVolume& volume, FilePanel& panel, VfsItemId item, NtfsDeleteItem& out);
// What Delete works on: the panel's current item, or else its marked
// items; empty after a refusal.
std::vector<NtfsDeleteItem> NtfsDeleteItems(NtfsVolume& volume, FilePanel& panel);

// Runs tool command (4801-4803, 4805); true when it changed the volume.
bool NtfsVolumeToolRun(NtfsVolume& volume, View* owner, uint16_t command, FilePanel* given);

// Create Attribute List (4804) for the file object the panel lists in an
// assembled view: the records found for it. False when it does not apply.
bool NtfsVolumeCreateAttrList(NtfsVolume& volume, FilePanel* given);

void NtfsToolAddRecordToTree(NtfsVolume& volume, int64_t record);
void NtfsToolRefreshView(NtfsVolume& volume, FilePanel* panel, int32_t node);

}  // namespace zova
