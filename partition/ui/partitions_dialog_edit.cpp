// The partitions dialog's editing: the editing sequence, Apply, undo, the
// Tools menu and the action button.
#include "base/command_ids.h"
#include "device/change_levels.h"
#include "device/change_questions.h"
#include "device/device.h"
#include "partition/edit_ask.h"
#include "partition/edit_rules.h"
#include "partition/edit_sequence.h"
#include "partition/part_device.h"
#include "partition/part_types.h"
#include "partition/ui/edit_boxes.h"
#include "partition/ui/partitions_dialog.h"
#include "ui/button.h"
#include "ui/control_wrappers.h"
#include "ui/menu.h"
#include "ui/menu_view.h"
#include "ui/message_box.h"
#include "ui/view.h"

namespace zova {
namespace {

// An edit action arrives as the command of its menu row.
constexpr uint16_t PartEditCommand(PartAction action) { return uint16_t(kCmdPartEditBase + action); }
constexpr const char* kFsErrorsWarning = "A system may destroy user data if there are FS errors (see Help)";

// The box owner is the dialog while one of its edits runs.
class EditOwner {
 public:
  // The destructor clears the owner to null instead of putting an earlier one back, so two of
  // these must not be nested: the inner one would leave the rest of the outer edit without an
  // owner.
  explicit EditOwner(View* owner) { SetPartEditOwner(owner); }
  ~EditOwner() { SetPartEditOwner(nullptr); }
  EditOwner(const EditOwner&) = delete;
  EditOwner& operator=(const EditOwner&) = delete;
};

// Gives the action button's text for an edit command. Null means there is no text of its own for
// it, and UpdateActionButton then leaves the button's present text alone.
const char* ActionCaption(uint16_t command, bool volumeBoot) {
  switch (command) {
    case PartEditCommand(kActionInsert):
      return "&Insert";
    case PartEditCommand(kActionRemove):
      return "&Remove";
    case PartEditCommand(kActionCreate):
      return "C&reate";
    case PartEditCommand(kActionRestoreBoot):
      return "&Restore";
    case PartEditCommand(kActionBootSignature):
      // One command toggles the signature in both cases; only the wording tells a volume's boot
      // sector from the master boot record.
      return volumeBoot ? "V&BR On/Off" : "M&BR On/Off";
    case PartEditCommand(kActionGptOff):
      return "GPT Off";
    case PartEditCommand(kActionGptOn):
      return "GPT On";
    default:
      return nullptr;
  }
}

// The checks the sequence makes of the volume before an insert or a
// restore: a volume nobody verified yet, or one found damaged.
bool VolumeChecked(PartitionsDialog& dlg, uint16_t command) {
  const PartitionModel& m = dlg.Model();
  // The index comes from the copy RunEdit took, and it is checked against the present model before
  // it is used on the records.
  const int32_t record = dlg.saved.record;
  if (record < 0 || record >= m.RecordCount()) return false;
  const PartitionRecord& r = m.records[record];
  // Insert takes only a found volume. Any other record is refused here, before a question is
  // asked.
  if (command == PartEditCommand(kActionInsert) && !PartIsFoundVolume(r)) {
    MsgBoxId(&dlg, TextPtr("Cannot insert this partition."), kPartError);
    return false;
  }
  const bool validEntry = PartIsValidEntry(r);
  // The file system warning goes with each question about an insert, and with a restore on a valid
  // table entry. A restore elsewhere asks without it.
  const TextArg warning = command == PartEditCommand(kActionInsert) || validEntry ? TextPtr(kFsErrorsWarning) : 0;
  const int32_t v = dlg.saved.volume;
  // Without a volume entry there are no verified states to look at, so the user's Yes alone
  // decides.
  if (v < 0 || v >= int32_t(m.volumes.size())) {
    return MsgBoxFmt2(&dlg, TextPtr("File system is not supported so it cannot be verified.\nDo you wish to continue "
                                    "anyway?"),
                      0, warning, kPartQuestion, 0) == kPartAnswerYes;
  }
  // A restore on a record that is not a valid table entry needs no look at the verified states.
  if (!(command == PartEditCommand(kActionInsert) || validEntry)) return true;
  const VolumeEntry& e = m.volumes[size_t(v)];
  if (e.verified1 == kCopyAbsent && e.verified2 == kCopyAbsent) {
    // The custom labels take the places of Yes, No and Cancel, so Ignore comes back as Yes and
    // Open Volume as No. The text is a run of null-ended strings closed by an empty one, which the
    // literal's own terminator supplies.
    const int32_t answer =
        MsgBoxFmt2(&dlg,
                   TextPtr("The volume was not opened yet.\nIt is recommended to open the volume and try recovering "
                           "and opening some files to make sure the partition is properly selected."),
                   0, warning, kPartQuestion, TextPtr("&Ignore\0&Open Volume\0&Cancel\0"));
    // Opening the volume does not continue the edit: the function still returns false, and the
    // user has to start the command again afterwards.
    if (answer == kPartAnswerNo) dlg.OpenVolume(dlg.list->focused);
    return answer == kPartAnswerYes;
  }
  // One strictly good copy is enough to pass. The question comes only when both copies fail, for
  // example one absent and the other damaged.
  if (!CopyStateStrict(e.verified1) && !CopyStateStrict(e.verified2))
    return MsgBoxFmt2(&dlg, TextPtr("The file system is damaged.\nDo you wish to continue anyway?"), 0, warning,
                      kPartQuestion, 0) == kPartAnswerYes;
  return true;
}

}  // namespace

// True lets the caller go on. With no device or no partitioning changes there is nothing to ask
// about, so no box appears.
bool PartitionsDialog::ConfirmChanges() {
  DeviceObject* d = Device().Object();
  if (!d || !PartHasPartitioningChanges(Device())) return true;
  return DevConfirmChanges(*d, PartChangeLevel, false);
}

// Runs one edit, undo or redo from start to end: the guards, the questions, the change, then a new
// search and a refresh of the texts. A return before the change leaves the device's changes as
// they were.
void PartitionsDialog::RunEdit(uint16_t command) {
  if (!advanced || stale || !bound.list) return;
  // The action button's command stands for the one UpdateActionButton stored in it. Without a
  // button it becomes 0, which CommandEnabled refuses.
  if (command == kCmdPartAction) command = action ? action->command : 0;
  if (!CommandEnabled(command)) return;
  DeviceObject* d = Device().Object();
  if (!d) return;
  // The checks and the edit work from this copy, because the selection itself is cleared before
  // the search.
  saved = selection;
  const EditOwner owner(this);
  if ((command == PartEditCommand(kActionInsert) || command == PartEditCommand(kActionRestoreBoot)) && !VolumeChecked(*this, command)) return;
  // Asked once, ahead of the first edit, while pending changes can still be told from the edits
  // about to be added. With pending changes and no partitioning among them, the flag becomes true.
  // ApplyPartitioning reads it later.
  if (!otherChangesKnown) {
    otherChangesKnown = true;
    otherChanges = Device().HasPendingChanges() && !PartHasPartitioningChanges(Device());
  }
  uint8_t abort = 0;
  if (command == kCmdUndo || command == kCmdRedo) {
    DevUndoRedoTo(*d, PartChangeLevel, command == kCmdUndo);
    // The selection holds an index into the model's records, so it is dropped before the search
    // works on the model again.
    ClearSelection();
    Search(Model().requestedMode, false, abort, true);
  } else {
    // Subtracting the base undoes PartEditCommand and gives back the action number. The record
    // must come from the saved copy, the one VolumeChecked looked at.
    PartEditRun(*bound.list, int32_t(command - kCmdPartEditBase), saved.record);
    ClearSelection();
    Search(Model().requestedMode, false, abort, false);
  }
  RefreshTexts();
  UpdateStaleState(true);
}

// Writes the pending partitioning changes and searches again whether or not the writing succeeded,
// so the rows are looked up anew after a partial write too.
void PartitionsDialog::ApplyPartitioning() {
  uint8_t abort = 0;
  if (!PartHasPartitioningChanges(Device())) {
    RefreshTexts();
    return;
  }
  ClearSelection();
  const EditOwner owner(this);
  // Other changes count as present until RunEdit has found out. The argument is false only when
  // the answer is known and was no.
  const bool written = PartApplyChanges(*bound.list, !otherChangesKnown || otherChanges);
  Search(Model().requestedMode, false, abort, true);
  // Raises the mode to at least 1 once nothing is left to apply: 0 becomes 1, and 2 stays 2. This
  // comes after the search, so only a later search uses it.
  if (written && !PartHasPartitioningChanges(Device())) Model().requestedMode = std::max(Model().requestedMode, 1);
  RefreshTexts();
  UpdateStaleState(true);
}

// Steps back only while the device's current undo level is the partitioning one, the same test
// that enables the command. Unlike Undo in RunEdit, it does not need advanced mode.
void PartitionsDialog::UndoPartitioning() {
  DeviceObject* d = Device().Object();
  if (!d || !DevIsCurrentLevel(*d, PartChangeLevel)) return;
  DevUndoRedoTo(*d, PartChangeLevel, true);
  uint8_t abort = 0;
  ClearSelection();
  Search(Model().requestedMode, false, abort, true);
  RefreshTexts();
  UpdateStaleState(true);
}

void PartitionsDialog::ResetAllChanges() {
  DeviceObject* d = Device().Object();
  if (!d) return;
  ClearSelection();
  // The selection is already cleared at this point, so declining the question keeps the changes
  // but not the selection.
  if (!DevResetChangesAsk(*d, true)) return;
  uint8_t abort = 0;
  // Set before the search, unlike in ApplyPartitioning, so this very search runs with the raised
  // mode.
  Model().requestedMode = std::max(Model().requestedMode, 1);
  Search(Model().requestedMode, false, abort, true);
  RefreshTexts();
  UpdateStaleState(true);
}

// Builds the menu for two callers. The Tools button passes true and gets the change items even
// when they are disabled; the row menu passes false and gets only those that can be used. The
// result is null when no menu could be made, and otherwise belongs to the caller.
Menu* PartitionsDialog::ToolsMenu(bool all) {
  Menu* menu = MenuNew();
  if (!menu) return nullptr;
  // Each item takes its enabled state from CommandEnabled, so one added without a condition still
  // shows as disabled when its command cannot run.
  auto item = [&](const char* text, uint16_t command, const char* hint = nullptr) {
    MenuAddItemWithHint(menu, TextPtr(text), hint, int16_t(command));
    MenuEnableCommand(menu, int16_t(command), CommandEnabled(command));
  };
  const bool table = Model().style != kStyleNone;
  if (table) item("&Insert the Partition (Undelete)...", PartEditCommand(kActionInsert), "Ctrl+Ins");
  // On a disk without a table Remove appears only when the editing rules allow it, while Insert
  // and Create are left out altogether.
  if (table || CommandEnabled(PartEditCommand(kActionRemove))) item("&Remove the Partition...", PartEditCommand(kActionRemove), "Ctrl+Del");
  if (table && CommandEnabled(PartEditCommand(kActionCreate))) item("Create Raw Partition...", PartEditCommand(kActionCreate));
  if (CommandEnabled(PartEditCommand(kActionRestoreBoot))) item("Restore Boot Sector from the Copy...", PartEditCommand(kActionRestoreBoot));
  if (CommandEnabled(PartEditCommand(kActionBootable))) item("Toggle Bootable (Active) Partition Status...", PartEditCommand(kActionBootable));
  if (CommandEnabled(PartEditCommand(kActionBootSignature))) item("Toggle MBR/Boot Signature (On/Off)...", PartEditCommand(kActionBootSignature));
  if (CommandEnabled(PartEditCommand(kActionGptOff))) item("Reset GPT+MBR Signatures (GPT Off)...", PartEditCommand(kActionGptOff));
  if (CommandEnabled(PartEditCommand(kActionGptOn))) item("Set GPT+MBR Signatures (GPT On)...", PartEditCommand(kActionGptOn));
  item("Write Boot Sectors...", PartEditCommand(kActionBootCode));
  MenuAddSeparator(menu);
  // The three come as a group: when only Redo is possible, both undo items still show, disabled.
  if (all || CommandEnabled(kCmdUndo) || CommandEnabled(kCmdRedo) ||
      CommandEnabled(kCmdUndoPartitioning)) {
    item("Undo action", kCmdUndo, "Ctrl+Z");
    item("Redo action", kCmdRedo, "Ctrl+Y");
    item("Undo Partitioning Changes", kCmdUndoPartitioning);
  }
  item("Load from File...", kCmdPartLoadSaved);
  if (all || CommandEnabled(kCmdPartDumpChanges)) item("Dump Changes to File...", kCmdPartDumpChanges);
  if (all || CommandEnabled(kCmdPartApply)) item("&Apply Partitioning...", kCmdPartApply);
  if (all || CommandEnabled(kCmdResetChanges)) item("Reset All Changes...", kCmdResetChanges);
  if (all && stale) item("U&pdate", kCmdPartUpdate);
  return menu;
}

void PartitionsDialog::ToolsButton() {
  Menu* menu = ToolsMenu(true);
  if (!menu) return;
  Point at{0, 1};
  // Opens the menu one row below the button's top, converted to global coordinates. Without a
  // button the point stays at 0, 1.
  if (tools) ViewMakeGlobal(tools, Point{0, 1}, at);
  PopupMenuRun(this, at, menu, 0, uintptr_t(list->focused));
}

// Matches the button to the selected record. The command stored here is what RunEdit later runs
// for the button, so this has to be called after the selection changes.
void PartitionsDialog::UpdateActionButton() {
  if (!action) return;
  uint16_t command = 0;
  const char* caption = nullptr;
  const PartitionModel& m = Model();
  const int32_t record = selection.record;
  if (advanced && !stale && record >= 0 && record < m.RecordCount()) {
    // Passing no action asks the rules for the recommended one. CommandEnabled calls the same
    // function with a given action to learn whether it is allowed.
    const int32_t a = PartEditAction(*bound.list, record, kActionNone);
    const PartitionRecord& r = m.records[record];
    if (a != kActionNone) {
      command = uint16_t(kCmdPartEditBase + a);
      // Without a partition table a usable selection counts as a volume too, so its signature is
      // called VBR and not MBR.
      const bool volumeBoot = PartHasVolume(r) || (m.style == kStyleNone && usable);
      caption = ActionCaption(command, volumeBoot);
    } else if (PartHasVolume(r)) {
      // Only the caption is chosen here. The command stays 0, so the button names the edit but is
      // disabled.
      caption = PartIsValidEntry(r) ? "&Remove" : "&Insert";
    }
  }
  action->command = command;
  if (caption) action->SetText(TextPtr(caption), false);
  ControlSetEnabled(command != 0, action);
}

}  // namespace zova
