#include "base/format.h"
#include "base/message_ids.h"
#include "base/path_shorten.h"
#include "base/strings.h"
#include "ui/desktop.h"
#include "ui/menu.h"
#include "ui/menu_view.h"
#include "volume/item_entries.h"
#include "volume/panel_commands.h"
#include "volume/row_texts.h"
#include "volume/vfs_marks.h"
#include "volume/vfs_node_text.h"
#include "volume/volume_menu.h"
#include "volume/volume_settings.h"
#include "volume/ui/file_panel_window.h"

namespace zova {

namespace {

constexpr int32_t kRecoverNameChars = 30;
constexpr int32_t kRecoverTextUnits = 66;

// The volume's items go into the panel's menu.
class MenuSink : public VolumeMenu {
 public:
  explicit MenuSink(Menu* menu) : menu_(menu) {}
  void AddItem(TextArg text, TextArg hint, uint16_t command) override {
    if (hint)
      MenuAddItemWithHint(menu_, text, reinterpret_cast<const char*>(hint), int16_t(command));
    else
      MenuAddItem(menu_, text, int16_t(command));
  }

 private:
  Menu* menu_;
};

struct MenuEntry {
  TextArg text;
  uint16_t command;
};

// The default entry of the current item.
MenuEntry OpenEntry(const FilePanelWindow& panel) {
  const VfsItemId item = panel.currentItem;
  if (VfsItemIsNode(item)) {
    if (item.node == kVfsOtherResultsNode) return {kMsgFullScanItem, kCmdPanelOpenFolder};
    if (item.node == kVfsAllFoundNode) return {kMsgVfsOptions, kCmdPanelVfsOptions};
    if (item.node == kVfsVolumeNode) return {0, 0};
  }
  return panel.currentIsFolder ? MenuEntry{kMsgOpen, kCmdPanelOpenFolder} : MenuEntry{kMsgOpenHex, kCmdPanelOpenHex};
}

// Without a row's default entry a menu opened from the keyboard would start
// with nothing current, and Enter would do nothing.
void MarkFirstEntry(Menu* menu) {
  for (MenuItem* item = menu->first; item; item = item->next)
    if (item->IsCommand() && item->Enabled()) {
      MenuSetMarkedItem(menu, item);
      return;
    }
}

}  // namespace

void FilePanelWindow::PanelContextMenu(bool onRow, Point at, bool byKeys) {
  VolumePanel& v = *volume;
  if (v.entriesUnavailable) return;
  MenuFree(contextMenu);
  contextMenu = nullptr;
  if (!DesktopCurrentIdleCheck()) return;
  Menu* menu = MenuNew();
  contextMenu = menu;
  MenuSink sink(menu);
  if (currentRecordStale) ReloadCurrentRecord();
  const bool item = onRow && currentState == kPanelItemCurrent && !currentIsSpecial;
  const bool node = VfsItemIsNode(currentItem);
  if (item) {
    const MenuEntry open = OpenEntry(*this);
    if (open.command) {
      MenuAddItem(menu, open.text, int16_t(open.command));
      MenuMarkCommand(menu, int16_t(open.command));
    }
    if (VfsItemExists(v, currentItem)) {
      if (!isTree)
        MenuAddItemWithHint(menu, kMsgMarkItem, "Space", int16_t(kCmdPanelMarkRow));
      else if (currentIsFolder)
        MenuAddItem(menu, kMsgMarkItem, int16_t(kCmdPanelMarkRow));
    }
    if (VfsItemIsValid(v, currentItem) &&
        (VfsNodeMarkKind(v, kVfsVolumeNode) <= 0 || VfsItemMarkKind(v, currentItem) > 0)) {
      char16_t name[kVfsEntryNameMax + 1] = {};
      const VfsEntryRecord* record = reinterpret_cast<const VfsEntryRecord*>(currentRecord.data());
      if (!currentRecord.empty() && !node)
        WStrLCopy(name, record->name, kVfsEntryNameMax);
      else
        VfsNodeName(v, currentItem.node, name, kVfsEntryNameMax);
      char16_t text[kRecoverTextUnits + 1];
      int32_t n = TextCopyWide(text, kMsgRecoverItem, kRecoverTextUnits);
      n += WStrLCopy(text + n, u" \"", kRecoverTextUnits - n);
      n += ShortenPathText(name, -1, text + n, true, std::min(kRecoverNameChars, kRecoverTextUnits - n - 4));
      WStrLCopy(text + n, u"\"...", kRecoverTextUnits - n);
      MenuAppend(menu, TextPtr(text), nullptr, kCmdRecoverListing, false, true);
    }
    if (!VfsItemIsVirtual(v, currentItem))
      v.VolumeContextMenu(this, sink, !isTree);
    else if (!node && (currentItem.node == kVfsFragmentsNode || v.Node(currentItem.node).key1 == kVfsKindRawType))
      MenuAddItemWithHint(menu, 1880, "Ctrl+Enter", int16_t(kCmdOpenEntryHex));
    MenuAddSeparator(menu);
  } else if (onRow && currentIsSpecial) {
    MenuAddItem(menu, kMsgOpen, int16_t(kCmdPanelOpenFolder));
    MenuMarkCommand(menu, int16_t(kCmdPanelOpenFolder));
  }
  if (isTree && onRow && node && currentItem.node != kVfsOtherResultsNode && currentItem.node != kVfsAllFoundNode &&
      !currentIsSpecial) {
    MenuAddItem(menu, kMsgExpandBranch, int16_t(kCmdPanelExpandBranch));
    MenuAddItem(menu, kMsgCollapseBranch, int16_t(kCmdPanelCollapseBranch));
    MenuAddItem(menu, kMsgExpandLevels, int16_t(kCmdPanelExpandLevels));
    MenuAddSeparator(menu);
  }
  const bool searching = v.search.running;
  if (!isTree && !searching) {
    const TextArg sorts[] = {kMsgSortName, kMsgSortSize, kMsgSortDate, kMsgSortId};
    for (int32_t c = 0; c < 4; ++c) MenuAddItem(menu, sorts[c], int16_t(kCmdPanelSortFirst + c));
    if (!rowsUnsorted) MenuCheckCommand(menu, int16_t(kCmdPanelSortFirst + sortColumn), true);
    MenuAddItem(menu, kMsgRemovedLast, int16_t(kCmdPanelRemovedLast));
    MenuCheckCommand(menu, int16_t(kCmdPanelRemovedLast), VolSettings().removedItemsLast);
    MenuAddSeparator(menu);
  }
  if (!searching && fixedRows > 0) {
    if (onRow && currentState == kPanelUpRowCurrent) {
      MenuAddItem(menu, kMsgMarkPanel, int16_t(kCmdPanelMarkRow));
      if (!searchMode && rows.listedNode > kVfsRawSubNode && !(v.Flags(rows.listedNode) & kVfsVirtual))
        v.VolumeContextMenu(this, sink, false);
      MenuAddSeparator(menu);
    }
    MenuAddItem(menu, kMsgOneLevelUp, int16_t(kCmdPanelUp));
    if (onRow && currentState == kPanelUpRowCurrent) MenuMarkCommand(menu, int16_t(kCmdPanelUp));
  }
  const bool allowed = VolumeSearchAllowed(v);
  const int32_t root = VfsNodeMarkKind(v, kVfsVolumeNode);
  MenuAddItem(menu, kMsgMarkAll, int16_t(kCmdPanelMarkAll));
  MenuEnableCommand(menu, int16_t(kCmdPanelMarkAll), allowed && root != kVfsWhollyMarked);
  MenuAddItem(menu, kMsgUnmarkAll, int16_t(kCmdPanelUnmarkAll));
  MenuEnableCommand(menu, int16_t(kCmdPanelUnmarkAll), allowed && root > 0);
  if (!isTree && !searching && allowed) MenuAddItem(menu, kMsgMarkFiles, int16_t(kCmdPanelMarkFiles));
  MenuAddSeparator(menu);
  if (!(item && node && currentItem.node == kVfsAllFoundNode)) MenuAddItem(menu, kMsgVfsOptions, int16_t(kCmdPanelVfsOptions));
  if (searching)
    MenuAddItem(menu, kMsgStopFileSearchItem, int16_t(kCmdStopFileSearch));
  else
    MenuAddItem(menu, kMsgFindFiles, int16_t(kCmdSearchInFolders));
  MenuAddItemWithHint(menu, kMsgRecoverList, "Ctrl+U", int16_t(kCmdRecover));
  MenuAddItem(menu, kMsgHelp, int16_t(kCmdHelp));
  if (byKeys && !MenuMarkedItem(menu)) MarkFirstEntry(menu);
  PopupMenuRun(this, at, menu, kPopupKeepMenu, 0);
}

}  // namespace zova
