#pragma once
// The Select Directory dialog: a tree of the drives and their folders, read
// through DOS as nodes are expanded. Paths inside are OEM bytes; the
// caller's buffer is UTF-16.
#include <cstdint>
#include <string>
#include <vector>

#include "ui/dialog.h"
#include "ui/tree_list.h"

namespace zova {

constexpr uint16_t kKeyCtrlEnter = 0x1C04;

// Nodes are drives at the top and directories below; a node's data indexes
// the names.
class FolderTree : public TreeListView {
 public:
  FolderTree(View* owner, const Rect& bounds);
  bool LoadChildren(bool expand, TreeNodeRecord& record) override;
  bool GetNodeCell(TreeNode* node, ListCellInfo& info, uint32_t request) override;
  // Enter opens or closes the focused folder; Ctrl+Enter is the dialog's.
  bool EnterItem() override;
  // "C:\DIR\SUB\" for a node.
  std::string NodePath(const TreeNode* node) const;
  // The child of parent (null: the top) with that name, ignoring case.
  TreeNode* FindChild(TreeNode* parent, const std::string& name);

  std::vector<std::string> names;
};

class FolderDialogWindow : public Dialog {
 public:
  FolderDialogWindow(const char16_t* path, TextArg title, TextArg prompt, uint32_t flags);
  void OnEvent(UiEvent& event) override;
  // Expands the tree down to the path and focuses its last folder found.
  void OpenPath(const std::string& path);

  FolderTree* tree = nullptr;
  std::string start;
  std::string chosen;  // the folder confirmed
};

// True when confirmed; the buffer then holds the folder with a trailing
// backslash (at most 259 characters).
bool SelectDirectoryDialog(View* owner, char16_t* path, TextArg title, TextArg prompt, uint32_t flags);

}  // namespace zova
