// The partitions dialog's files: saved partitioning loaded and saved, and
// the partitioning changes dumped to a file.
#include <algorithm>

#include "device/change_levels.h"
#include "device/change_questions.h"
#include "device/device.h"
#include "device/dump_write.h"
#include "partition/edit_rules.h"
#include "partition/part_device.h"
#include "partition/saved_partitioning.h"
#include "partition/ui/partitions_dialog.h"

namespace zova {
namespace {

constexpr char kDumpChangesTitle[] = "Dump Changes to File";

}  // namespace

void PartitionsDialog::LoadPartitioning() {
  DeviceObject* d = Device().Object();
  if (!d) return;
  ClearSelection();
  uint8_t abort = 0;
  if (DevHasUndoLevels(*d)) {
    if (!DevResetChangesAsk(*d, true)) return;
    Search(Model().requestedMode, false, abort, true);
  }
  const bool loaded = PartLoadSaved(*bound.list);
  Model().requestedMode = std::max(Model().requestedMode, 1);
  if (loaded && PartHasPartitioningChanges(Device())) Search(Model().requestedMode, false, abort, true);
  RefreshTexts();
  UpdateStaleState(true);
}

void PartitionsDialog::SavePartitioning() {
  PartSaveToFile(*bound.list);
  RefreshTexts();
}

void PartitionsDialog::DumpChangesToFile() {
  DeviceObject* d = Device().Object();
  if (!d) return;
  DumpPathRequest request;
  request.title = kDumpChangesTitle;
  request.defaultName = DumpDefaultName(false, true, kLastPartitionChangeSet, kEditChangeSet);
  char16_t path[kDumpPathUnits] = {};
  if (DumpAskPath(request, path))
    zova::DumpChangesToFile(*d, path, kLastPartitionChangeSet, kEditChangeSet, true, false, nullptr);
}

}  // namespace zova
