#pragma once
// The panel window through which the user walks a volume: its directory
// tree, a folder's file list, or the results of a search in folders. It
// reads the volume's tree, listings and entry records, and never changes
// file-system data itself: marking, opening, searching and recovery are
// requests to the volume. The volume tells it about changes by broadcasting
// kCmdVolumeNotice.
#include <cstdint>
#include <vector>

#include "base/command_ids.h"
#include "ui/multi_panel.h"
#include "ui/panel_window.h"
#include "volume/file_panel.h"
#include "volume/item_ref_list.h"

namespace zova {

class VolumePanel;
class View;
struct Menu;

// Commands of the panels and their content views.
// To the content views.
constexpr uint16_t kViewRowsChanged = 513;
constexpr uint16_t kViewClear = 519;
constexpr uint16_t kViewToggleMark = 526;
constexpr uint16_t kViewExpand = 527;
constexpr uint16_t kViewCollapse = 528;

// A row whose record is read at idle.
struct PendingRow {
  int32_t row = 0;
  bool requested = false;
  bool loaded = false;
};

class FilePanelWindow : public ViewPanelWindow, public FilePanel {
 public:
  // A null host is found or made for the volume.
  FilePanelWindow(VolumePanel& owner, MultiPanelWindow* host, int32_t panelKind);
  ~FilePanelWindow() override;

  void Setup() override;
  intptr_t HandleCommand(uint16_t command, uintptr_t info) override;
  void GetTitle(char16_t* buffer, int maxChars) override;
  bool IsContentPanel() override;
  bool PanelIdle() override;
  uint32_t GetHintMask() override;
  void BeforeClose() override;

  void* HostWindow() const override { return host; }
  int32_t PanelCurrentItem() const override { return rows.listedNode; }
  bool PanelHasCurrentItem() const override;
  int32_t PanelItemKind(int32_t row) override;
  bool PanelItemRef(bool ask, VfsItemId item) override;
  void PanelGotoItem(VfsItemId item) override;
  bool PanelForEachItem(const std::function<bool(VfsItemId)>& visit) override;
  bool PanelFindNode(VfsItemId item) override;
  void PanelShowSearchResults(int32_t node, RecoveryOptions& options) override;
  bool PanelRefreshAfterScan(bool active) override;
  bool PanelCloseSearch(bool ask) override;
  void Raise() override;

  // Rows: the fixed rows (the up row) first, then the listed items.
  int32_t RowCount() const { return fixedRows + rows.rows.Count(); }
  VfsItemId RowItem(int32_t row) const;
  int32_t FindRow(VfsItemId item) const;
  // Lists the up folder again and focuses the item.
  void PanelNavigateToItem(VfsItemId target);
  void PanelSortBy(int32_t column, bool descending);
  int32_t PanelCellText(int32_t row, int32_t column, char16_t* out, int32_t capacity);
  // The glyph index of a row's item; -1 for none.
  int32_t RowGlyph(int32_t row);
  void PanelMarkRow(int32_t row, int mode);
  void PanelFocusChanged();
  // byKeys: opened from the keyboard, so some entry has to be current.
  void PanelContextMenu(bool onRow, Point at, bool byKeys);
  void ExpandBranch(bool askLevels);
  void PendingRowAdd(int32_t row);
  void UpdateBadge();
  void UpdateButtonRow();

  int32_t hostSlot = kSlotFiles;
  int32_t fixedRows = 0;
  int32_t upFolder = 0;
  ItemRefList rows;
  std::vector<uint8_t> upRecord;
  bool upRecordValid = false;
  ItemRefLookupRecord upLookup;
  bool building = false;
  bool notifying = false;
  bool refreshPending = false;
  bool buttonsStale = false;
  std::vector<uint8_t> rowRecord;
  bool rowRecordBusy = false;
  std::vector<uint8_t> currentRecord;
  bool currentRecordStale = false;
  bool currentIsSpecial = false;
  bool currentIsFolder = false;
  bool programmaticFocus = false;
  int32_t lastFocusRow = -1;
  int32_t rangeMarkMode = 2;
  bool rangeMarked = false;
  bool rowsUnsorted = false;
  bool sortChanged = false;
  int32_t sortColumn = 0;
  char16_t searchText[260] = {};
  Menu* contextMenu = nullptr;  // owned
  std::vector<PendingRow> pending;

 private:
  bool RunCommand(uint16_t command, uintptr_t info);
  bool VolumeNotice(int32_t code);
  void OpenItem(uint16_t command);
  void GoUp();
  void ListFolder();
  void ReinsertRows(const std::vector<uint8_t>& flat, int32_t count);
  void AddRow(ItemRefLookupRecord& lookup);
  void FinishOrder(bool sorted);
  void NotifyRowsChanged();
  void ResetRows();
  void SelectStartNode();
  void CreateContent();
  void ReloadCurrentRecord();
  void PrunePending();
  void MarkFilesOnly();
  void SearchPanelMarkAll(int mode, bool filesOnly);
  bool PositionCursor();
  const VfsEntryRecord* Record(int32_t row, std::vector<uint8_t>& buffer, ItemRefRequest request);
};

// The panel behind a panel window of the desktop, or null.
FilePanelWindow* AsFilePanel(PanelWindow* window);

// The option "Removed Items to End of List" (read by the row order).
void ToggleRemovedLast();

}  // namespace zova
