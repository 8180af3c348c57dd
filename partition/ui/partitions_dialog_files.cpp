// The partitions dialog's files: saved partitioning loaded and saved, the
// partitioning changes dumped to a file, and the rows as a text file.
#include <algorithm>

#include "base/message_ids.h"
#include "base/strings.h"
#include "device/change_levels.h"
#include "device/change_questions.h"
#include "device/device.h"
#include "device/dump_write.h"
#include "partition/edit_rules.h"
#include "partition/part_device.h"
#include "partition/partitions_file.h"
#include "partition/saved_partitioning.h"
#include "partition/ui/partitions_dialog.h"
#include "ui/file_dialog.h"
#include "ui/item_dialog.h"
#include "ui/message_box.h"

namespace zova {
namespace {

constexpr char kDumpChangesTitle[] = "Dump Changes to File";
constexpr char kRowsFileTitle[] = "Save to Text File";
constexpr char kRowsFileMask[] = "*.txt";
constexpr uint32_t kFileErrorBox = kDlgOk | 0x2 | kDlgArgumentWide;

}  // namespace

// Loads saved partitioning as changes on the device. Existing undo levels have to be reset first,
// and a declined question ends the load with the selection already cleared.
void PartitionsDialog::LoadPartitioning() {
  DeviceObject* d = Device().Object();
  if (!d) return;
  ClearSelection();
  uint8_t abort = 0;
  if (DevHasUndoLevels(*d)) {
    if (!DevResetChangesAsk(*d, true)) return;
    // Searches again after the reset, so the load does not start from a model that still shows the
    // dropped changes.
    Search(Model().requestedMode, false, abort, true);
  }
  const bool loaded = PartLoadSaved(*bound.list);
  // The mode is raised even when nothing was loaded; the search below runs only when the load left
  // partitioning changes.
  Model().requestedMode = std::max(Model().requestedMode, 1);
  if (loaded && PartHasPartitioningChanges(Device())) Search(Model().requestedMode, false, abort, true);
  RefreshTexts();
  UpdateStaleState(true);
}

// Pending changes are not tested here. CommandEnabled keeps the command off while there are some.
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
  // The namespace must be spelled out: inside this method the plain name finds the member, which
  // hides the free function. An unanswered path request writes nothing.
  if (DumpAskPath(request, path))
    zova::DumpChangesToFile(*d, path, kLastPartitionChangeSet, kEditChangeSet, true, false, nullptr);
}

void PartitionsDialog::SaveRowsText() {
  // One unit more than the longest path leaves room for the terminator.
  char16_t path[kFilePathMax + 1] = {};
  // The buffer goes in with the suggested name and comes back with the chosen path, which the
  // error boxes then name.
  WStrLCopy(path, kPartitionsFileName, kFilePathMax);
  if (!FileDialogRun(this, path, kRowsFileMask, TextPtr(kRowsFileTitle), kFileDlgSave)) return;
  switch (PartWriteRowsText(Model(), path)) {
    case RowsFileResult::kCreateFailed:
      MsgBoxIdArg(this, TextArg(kMsgCouldNotCreate), TextPtr(path), kFileErrorBox);
      break;
    case RowsFileResult::kWriteFailed:
      MsgBoxIdArg(this, TextArg(kMsgCouldNotWriteTo), TextPtr(path), kFileErrorBox);
      break;
    case RowsFileResult::kWritten:
      break;
  }
}

}  // namespace zova
