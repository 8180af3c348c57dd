#pragma once
// The two content views of a file panel: the file list (the panel's rows in
// columns) and the directory tree (the volume's folders). Both are thin:
// every text, mark and action comes from the panel and its volume.
#include <cstdint>

#include "ui/list_view.h"
#include "ui/tree_list.h"
#include "volume/vfs_types.h"

namespace zova {

class Progress;

class FilePanelWindow;
class VolumePanel;

class FileListView : public ListView {
 public:
  explicit FileListView(FilePanelWindow* panel);

  intptr_t HandleCommand(uint16_t command, uintptr_t info) override;
  void Setup() override;
  bool ItemReleased(int32_t item, bool onItem, bool ctrl, bool shift) override;
  bool ItemDoubleClicked(bool byMouse, bool ctrl, bool shift) override;
  bool EnterItem() override;
  bool CtrlEnterItem() override;
  void SetItemMark(int32_t item, int mode) override;
  bool MarkCellsClicked(int32_t item) override;
  int32_t GetMarkChars(int32_t item, uint8_t* buffer, int32_t max) override;
  uint32_t GetItemState(int32_t item) override;
  int32_t GetCellText(int32_t item, int32_t column, char16_t* buffer, int32_t max) override;
  bool ContextMenu(const ListContextRequest& request) override;
  void HeaderClicked(int32_t column) override;

  // The columns of the volume's listing (with Path in search mode).
  void SetupColumns();

  FilePanelWindow* panel;
};

// Tree row data: the folder node, the node's own entries, more children.
constexpr uint32_t kTreeRowNode = 0x80000000;
constexpr uint32_t kTreeRowEntries = 0xC0000000;
constexpr uint32_t kTreeRowOverflow = 0xE0000000;
constexpr uint32_t kTreeRowNodeMask = 0x1FFFFFFF;
constexpr uint32_t kTreeRowSpecial = 0x40000000;

class DirTreeView : public TreeListView {
 public:
  explicit DirTreeView(FilePanelWindow* panel);

  intptr_t HandleCommand(uint16_t command, uintptr_t info) override;
  bool ItemActivated(bool byMouse, bool ctrl, bool shift) override;
  bool EnterItem() override;
  bool CtrlEnterItem() override;
  bool MarkKey(int32_t item, uint16_t key) override;
  bool ContextMenu(const ListContextRequest& request) override;
  bool GetNodeCell(TreeNode* node, ListCellInfo& info, uint32_t request) override;
  void SetNodeMark(TreeNode* node, int mode) override;
  bool BeforeToggle(TreeToggleRequest& request) override;
  void AfterToggle(TreeToggleRequest& request) override;
  bool NodeClicked(bool ctrl, bool shift) override;
  bool LoadChildren(bool expand, TreeNodeRecord& record) override;

  // The current row's item; false without one.
  bool CurrentItem(VfsItemId& item, bool& special);
  void Rebuild();
  // Focuses the node's row once the tree shows it.
  void FocusNode(int32_t node);
  // Expands the focused node's branch, levels deep (the focused node is the
  // first; 0 = all), under the volume's progress; an abort stops it.
  void ExpandLevels(int32_t levels);

  FilePanelWindow* panel;
  VolumePanel* volume;
  bool cleared = true;
  bool rebuilding = false;
  int32_t focusTarget = 0;
  TreeNode* targetFound = nullptr;
  int32_t rowsAdded = 0;  // child rows since the last rebuild

 private:
  void AddRow(TreeNode* parent, uint32_t data);
  bool ExpandableRow(const TreeNode* row) const;
  void ExpandWalk(TreeNode* start, int32_t levels, Progress* progress);
};

// The children a folder shows in the tree ("maxtreechilditems=", which the
// shell reads); 0 shows all.
void SetMaxTreeChildItems(int32_t limit);

}  // namespace zova
