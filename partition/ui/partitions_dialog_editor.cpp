// The selection of an embedded partitions dialog shown in the disk editor
// beside it: the shell opens the request in the dialog's window.
#include "base/command_ids.h"
#include "device/sector_open_request.h"
#include "partition/part_device.h"
#include "partition/rebuild.h"
#include "partition/ui/partitions_dialog.h"
#include "ui/app_commands.h"
#include "ui/multi_panel.h"
#include "ui/panel_window.h"

namespace zova {
namespace {

// Type 0 means there is nothing to show, and ShowInEditor gives up on it.
struct EditorObject {
  int32_t type = 0;
  int64_t position = 0;  // bytes from the device start
};

// The object of a table entry row: the sector of the table that lists it.
EditorObject EntryObject(const PartitionModel& m, const PartitionRecord& r) {
  EditorObject o;
  const int32_t parent = r.entry.parent;
  // A record that is no table entry, or whose parent is not a valid index, keeps type 0.
  if (!r.entry.isTableEntry || parent < 0 || parent >= int32_t(m.work.size())) return o;
  const PartitionRecord& table = m.work[size_t(parent)];
  // This is where the entry itself lies in its table, not where the partition it describes begins.
  o.position = r.entry.entryPosition;
  if (table.kind == kKindGpt)
    o.type = kObjectGptHeader;
  else if (table.kind == kKindAppleMap)
    o.type = kObjectAppleMap;
  else
    o.type = kObjectPartitionTable;
  return o;
}

}  // namespace

PanelWindow* PartitionsDialog::EditorPanel() {
  // The cast also gives null for a missing window or one of another kind, so callers need only
  // test the result.
  auto* panel = dynamic_cast<PanelWindow*>(linkedWindow);
  return panel && panel->host ? MultiPanelFindPanelByKind(panel->host, kPanelKindEditor) : nullptr;
}

void PartitionsDialog::ShowInEditor() {
  if (!bound.list || !Embedded()) return;
  const PartitionList& l = *bound.list;
  const PartitionModel& m = l.model;
  const int64_t deviceBytes = DeviceBytes();
  EditorObject o;
  const int32_t record = selection.record;
  // With no record selected the list's own object is shown, at position 0 of the device.
  if (record < 0 || record >= int32_t(m.work.size())) {
    o.type = PartListObjectType(l);
  } else {
    const PartitionRecord& r = m.work[size_t(record)];
    if (selection.subRow == kLineEntry)
      o = EntryObject(m, r);
    else
      o.type = PartRecordObjectAt(l, record == 0, r, o.position, selection.subRow);
  }
  // A position at or past the device's end is accepted only when the selection has a length.
  if (o.type == 0 || o.position < 0 || (o.position >= deviceBytes && selection.length <= 0)) return;
  const int64_t sectorBytes = Device().BlockSize();
  // The size divides the position below, so zero must not get through.
  if (sectorBytes <= 0) return;
  SectorOpenRequest request;
  request.device = Device().Object();
  if (!request.device) return;
  // Splits the byte position into a sector and a rest: with 512-byte sectors, position 1000 gives
  // sector 1 and offset 488.
  request.cursorLba = o.position / sectorBytes;
  request.offsetInSector = uint32_t(o.position % sectorBytes);
  request.viewMode = o.type;
  request.fromPartitions = true;
  request.embedded = true;
  // The request lives on this stack frame, so the receiver must not keep the pointer after the
  // call.
  AppSendMessage<kCmdOpenRequest2>(&request);
  editorShown = true;
}

// Flips the choice and stores it in the setting as well. Turning it off closes the editor panel if
// there is one.
void PartitionsDialog::SwitchShowEditor() {
  showEditor = !showEditor;
  PartShowEditorSetting = showEditor;
  if (showEditor) {
    ShowInEditor();
    return;
  }
  editorShown = false;
  if (PanelWindow* editor = EditorPanel()) editor->host->RequestClosePanel(editor, 0);
}

}  // namespace zova
