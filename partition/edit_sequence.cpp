/*
 * Runs a partition edit as one undo step: PartEditRun opens the held change set, RunAction
 * dispatches the action, and the tables are read again after every pass. Inserting and restoring a
 * boot sector can ask for another pass through repeat, with firstPass telling them which pass it
 * is.
 */
#include "partition/edit_sequence.h"

#include "device/change_levels.h"
#include "partition/boot_code.h"
#include "partition/edit_boot.h"
#include "partition/edit_place.h"
#include "partition/edit_remove.h"
#include "partition/edit_rules.h"
#include "partition/part_device.h"
#include "partition/rebuild.h"
#include "partition/row_text.h"
#include "partition/search.h"

namespace zova {
namespace {

bool RunAction(PartitionList& list, int32_t action, int32_t record, bool& repeat, bool firstPass) {
  switch (action) {
    case kActionInsert:
      return PartInsertCommand(list, record, repeat, firstPass);
    case kActionCreate:
      return PartCreateCommand(list, record);
    case kActionRemove:
      return PartRemoveCommand(list, record);
    case kActionRestoreBoot:
      return PartRestoreBootSector(list, record, repeat, firstPass);
    case kActionBootSignature:
      return PartToggleBootSignature(list, record);
    case kActionBootable:
      return PartToggleBootable(list, record);
    case kActionGptOff:
      return PartSetGpt(list, false);
    case kActionGptOn:
      return PartSetGpt(list, true);
    case kActionBootCode:
      return PartWriteBootCode(list, record);
    default:
      return false;
  }
}

}  // namespace

void PartReadTablesAgain(PartitionList& list) {
  // Taken before the rebuild, so that the searches below go up to the level reached earlier.
  const int32_t level = list.model.completedLevel;
  list.tablesRead = 0;
  uint8_t abort = 0;
  PartListRebuild(list, false, abort);
  for (int32_t l = kSearchBasic; l <= level && !abort; ++l) PartListSearch(list, l, false, abort);
}

bool PartEditRun(PartitionList& list, int32_t action, int32_t record) {
  DeviceObject* d = list.device->Object();
  if (!d || record < 0 || record >= list.model.RecordCount()) return false;
  bool merge = false;
  if (!DevStartHeldChanges(*d, PartChangeLevel, &merge, true)) return false;
  bool firstPass = true;
  for (;;) {
    // A copy, because the tables are read again before its start and size are needed.
    const PartitionRecord saved = list.model.records[record];
    bool repeat = false;
    const bool changed = RunAction(list, action, record, repeat, firstPass);
    if (!changed) {
      // Cancelled before the tables are read, so that the list shows them without the edit.
      DevHeldChangesCancel(*d, PartChangeLevel);
      PartReadTablesAgain(list);
      return false;
    }
    PartReadTablesAgain(list);
    // The record's index may differ after the rebuild, so it is looked up by position; when it is
    // gone, the edit ends as a success.
    if (repeat) record = PartRecordAt(*list.device, saved.start, saved.size);
    if (!repeat || record < 0) {
      DevOverlayHoldEnd(*d, PartChangeLevel, true);
      return true;
    }
    firstPass = false;
  }
}

}  // namespace zova
