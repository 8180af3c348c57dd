// The partitions dialog's row menu and the rule that enables its commands.
#include "base/command_ids.h"
#include "base/format_settings.h"
#include "device/change_levels.h"
#include "partition/edit_rules.h"
#include "partition/part_device.h"
#include "partition/part_types.h"
#include "partition/partition_settings.h"
#include "partition/row_text.h"
#include "partition/ui/partitions_dialog.h"
#include "ui/menu.h"
#include "ui/menu_view.h"
#include "ui/window.h"

namespace zova {
namespace {

// One item of the menu being built, enabled and ticked as given.
class RowMenuBuilder {
 public:
  // The builder only borrows the menu and never frees it.
  explicit RowMenuBuilder(Menu* menu) : menu_(menu) {}
  void Item(const char* text, uint16_t command, bool enabled = true, bool ticked = false, const char* hint = nullptr) {
    const int16_t c = int16_t(command);
    MenuAddItemWithHint(menu_, TextPtr(text), hint, c);
    MenuEnableCommand(menu_, c, enabled);
    // An unticked item is left as it was added; a tick is set here but never cleared.
    if (ticked) MenuCheckCommand(menu_, c, true);
  }
  void Default(uint16_t command) { MenuMarkCommand(menu_, int16_t(command)); }
  void Separator() { MenuAddSeparator(menu_); }
  Menu* menu() { return menu_; }

 private:
  Menu* menu_;
};

}  // namespace

// The one rule for whether a command can run, used by the menus and by RunEdit. The tests go from
// general to particular: no list refuses everything, a stale list nearly everything, then the edit
// commands are judged by the editing rules and the rest one by one.
bool PartitionsDialog::CommandEnabled(uint16_t command) {
  if (!bound.list) return false;
  // These are exempt from the stale test only. They still have to pass their own case below.
  const bool always = command == kCmdOk || command == kCmdPartOpenVolume || command == kCmdPartOpenVolumeParams ||
                      command == kCmdPartKilobyte || command == kCmdResetChanges;
  // While the list is stale, Update is the only other command enabled. Once it is fresh, Update
  // falls to the default and is off.
  if (stale && !always) return command == kCmdPartUpdate;
  PartDevice& d = Device();
  const DeviceObject* object = d.Object();
  // The edit commands run from one above the base up to the boot code action; the base itself is
  // not an edit. Each needs the full dialog, a selected record and the consent of the editing
  // rules.
  if (command > kCmdPartEditBase && command <= kCmdPartEditBase + kActionBootCode)
    return full && selection.record >= 0 &&
           PartEditAction(*bound.list, selection.record, int32_t(command - kCmdPartEditBase)) != kActionNone;
  switch (command) {
    case kCmdOk:
    case kCmdPartOpenVolume:
    case kCmdPartOpenVolumeParams:
      // The full dialog needs something it can open, while the picker accepts any selection with a
      // length, free space included.
      return full ? usable : selection.length > 0;
    case kCmdUndoPartitioning:
      return object && DevIsCurrentLevel(*object, PartChangeLevel);
    case kCmdUndo:
      return full && advanced && object && DevIsCurrentLevel(*object, PartChangeLevel);
    case kCmdRedo:
      return full && advanced && object && DevIsNextLevel(*object, PartChangeLevel);
    case kCmdPartApply:
      return full && PartHasPartitioningChanges(d);
    case kCmdResetChanges:
      return object && DevHasUndoLevels(*object);
    case kCmdPartFullScanButton:
    case kCmdPartScanDevice:
    case kCmdPartCopyDevice:
    case kCmdPartCopyRange:
    case kCmdPartLoadScan:
      return full;
    case kCmdPartScanRange:
      // Record 0 stands for the device as a whole, so a range scan starts from record 1.
      return full && selection.record > 0;
    case kCmdShowLetters:
      return !d.IsComposite() && !DescIsImageFile(d.Descriptor());
    case kCmdPartDetailed:
    case kCmdPartKilobyte:
      return true;
    case kCmdPartLoadSaved:
      return full && advanced;
    case kCmdPartSaveToFile:
      // Saving needs a partition table and no pending changes of any kind, not just partitioning
      // ones.
      return full && Model().style >= kStyleMbr && !d.HasPendingChanges();
    case kCmdPartDumpChanges:
      return full && PartHasPartitioningChanges(d);
    default:
      // The action command stands for another.
      return false;
  }
}

// Builds the menu anew for each request, from the dialog's mode and from whether the click was on
// a row. The picker gets a selecting item where the full dialog gets opening, scanning and
// copying.
void PartitionsDialog::RowMenu(const ListContextRequest& at) {
  Menu* menu = MenuNew();
  if (!menu || !bound.list) {
    MenuFree(menu);
    return;
  }
  const bool onRow = at.hasItem != 0;
  RowMenuBuilder b(menu);
  if (!full) {
    b.Item(onRow ? "Select" : "Select Entire Drive", kCmdOk, CommandEnabled(kCmdOk));
    b.Default(kCmdOk);
  }
  if (full && onRow && CommandEnabled(kCmdPartOpenVolume)) {
    b.Item("&Open Volume", kCmdPartOpenVolume);
    b.Item("Open Volume Parameters...", kCmdPartOpenVolumeParams);
    b.Default(kCmdPartOpenVolume);
  }
  if (full) {
    Menu* scan = MenuNew();
    RowMenuBuilder s(scan);
    s.Item("Scan the entire disk", kCmdPartScanDevice, CommandEnabled(kCmdPartScanDevice));
    if (onRow) s.Item("Scan the selected partition", kCmdPartScanRange, CommandEnabled(kCmdPartScanRange));
    s.Item("&Load...", kCmdPartLoadScan, CommandEnabled(kCmdPartLoadScan));
    MenuAddSubmenu(menu, scan, TextPtr("&Full Scan..."));
    // A row with a length is copied as a range. Empty space in the list, or a row of length 0,
    // means the whole device.
    const uint16_t copy = onRow && selection.length > 0 ? kCmdPartCopyRange : kCmdPartCopyDevice;
    b.Item("Create Image/Clone...", copy, CommandEnabled(copy));
  }
  b.Separator();
  b.Item("Show Volume Letters", kCmdShowLetters, CommandEnabled(kCmdShowLetters));
  b.Item("Find More Partitions", kCmdPartFindMore);
  b.Item("G&iB", kCmdPartKilobyte, true, KilobyteSetting() == kKilobyteBinary);
  const PartitionModel& m = Model();
  // Advanced mode cannot be switched off while partitioning changes are pending, but it can always
  // be switched on.
  if (full)
    b.Item("Advanced Mode", kCmdPartAdvancedMode, !(advanced && PartHasPartitioningChanges(Device())), advanced);
  if (advanced && Embedded()) b.Item("Show Disk Editor", kCmdShowEditor, true, showEditor);
  // Outside advanced mode the item stays as long as the detailed display is on, so that it can
  // still be turned off. The highlight item below follows the same rule.
  if (advanced || m.expandedDisplay) b.Item("&Detailed", kCmdPartDetailed, true, m.expandedDisplay != 0);
  if (advanced || HighlightPastErrors)
    b.Item("Highlight in red irrelevant/past errors", kCmdPartHighlight, true, HighlightPastErrors);
  b.Item("Screenshot to Text File...", kCmdScreenshot);
  // Outside advanced mode the submenu appears only when there are partitioning changes to apply.
  if (full && (advanced || CommandEnabled(kCmdPartApply))) {
    b.Separator();
    Menu* tools = ToolsMenu(false);
    if (tools) MenuAddSubmenu(menu, tools, TextPtr("Too&ls"));
  }
  if (full) b.Item("&Save Current Partitioning to File...", kCmdPartSaveToFile, CommandEnabled(kCmdPartSaveToFile));
  if (full && PartSettings().expertMode) b.Item("Dump to Virtual RAID...", kCmdPartDumpToRaid);
  if (full) {
    b.Separator();
    b.Item("Help Instructions", kCmdHelp, true, false, "F1");
  }
  PopupMenuRun(this, Point{at.x, at.y}, menu, 0, uintptr_t(list->focused));
}

}  // namespace zova
