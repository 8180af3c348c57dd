#pragma once
// A tree of nodes shown as the rows of a list: each visible node is one
// row, indented by its depth, with an expander box; collapsed subtrees take
// no rows. The tree owns its nodes; a subclass loads the children of a node
// when it is first expanded.
#include <cstdint>
#include <memory>
#include <vector>

#include "ui/list_view.h"

namespace zova {

struct TreeNode;

// The children of a node: the first ones share one block, later ones are
// separate records reached through the overflow table.
struct TreeChildren {
  std::unique_ptr<TreeNode[]> block;
  std::vector<std::unique_ptr<TreeNode>> overflow;
};

struct TreeNode {
  TreeNode* parent = nullptr;  // null for the root
  std::unique_ptr<TreeChildren> children;
  uint32_t data = 0;
  int32_t index = 0;  // among its siblings
  uint16_t depth = 0;
  uint8_t expanded = 0;
  uint8_t expandable = 0;
  int32_t inlineCapacity = 0;
  int32_t childCount = 0;
  int32_t capacity = 0;
  // Visible rows of the subtree: the node and its expanded children; the
  // root counts only its descendants.
  int32_t rows = 0;
};

// The record a subclass passes: flags, the node whose children are asked
// for (null: the root), free words, the new node's expander and data.
constexpr uint32_t kNodeRecordExpandable = 0x40;
struct TreeNodeRecord {
  uint32_t flags = 0;
  TreeNode* node = nullptr;
  uint32_t user[11] = {};
  uint32_t expandable = 0;  // 1 with kNodeRecordExpandable: the node gets an expander
  uint32_t data = 0;
  uint32_t spare = 0;
};

// Toggle modes; kToggleFreeChildren added to a collapse frees the children.
constexpr int kToggleCollapse = 1;
constexpr int kToggleExpand = 2;
constexpr int kToggleSwitch = 3;
constexpr int kToggleCancelled = 3;
constexpr int kToggleFreeChildren = 0x2000;

struct TreeToggleRequest {
  int32_t mode = 0;
  TreeNode* node = nullptr;
  uint32_t data = 0;
};

class TreeListView : public ListView {
 public:
  // flags are cut to the bars and the style bits; row flow with expanders.
  TreeListView(View* owner, uint16_t flags, const Rect& bounds);
  ~TreeListView() override;

  void OnEvent(UiEvent& event) override;
  void Setup() override;
  void AfterClose() override;
  void FillCellInfo(ListCellInfo& info) override;
  void FocusMoved() override;
  void FocusChanged() override;
  bool ItemReleased(int32_t item, bool onItem, bool ctrl, bool shift) override;
  bool ItemDoubleClicked(bool byMouse, bool ctrl, bool shift) override;
  void SetItemMark(int32_t item, int mode) override;
  bool MarkKey(int32_t item, uint16_t key) override;
  bool ExpandItem(int32_t item, int mode) override;
  bool ItemActivated(bool byMouse, bool ctrl, bool shift) override;
  bool EnterItem() override;
  bool CtrlEnterItem() override;

  virtual bool GetNodeCell(TreeNode* node, ListCellInfo& info, uint32_t request);
  virtual void SetNodeMark(TreeNode* node, int mode);
  virtual bool BeforeToggle(TreeToggleRequest& request);
  virtual void AfterToggle(TreeToggleRequest& request);
  virtual void NodeFocusChanged(int flag, bool ctrl);
  virtual bool NodeClicked(bool ctrl, bool shift);
  virtual bool LoadChildren(bool expand, TreeNodeRecord& record);
  virtual void FocusChangedHook(int flag);

  TreeNode* focusedNode = nullptr;
  int32_t loading = 0;
  uint32_t loadOptions = 5;
  TreeNode root;

 private:
  bool TreeKey(uint16_t key);
};

TreeNode* TreeAddChild(TreeListView* tree, TreeNode* parent, bool expand, const TreeNodeRecord& record);
void TreeNodeSetCapacity(int32_t capacity, TreeNode* node);
bool TreeToggleNode(TreeListView* tree, TreeNode* node, int mode);
void TreeRebuild(TreeListView* tree);
int32_t TreeNodeRow(const TreeNode* node);
TreeNode* TreeNodeAtRow(TreeListView* tree, int32_t row);
void TreeFocusNode(TreeListView* tree, TreeNode* node, bool scroll);
void TreeUpdateRows(TreeListView* tree, TreeNode* node, bool all);

TreeNode* TreeNodeChild(const TreeNode* node, int32_t k);
inline TreeNode* TreeRootNode(TreeListView* tree) { return &tree->root; }
inline TreeNode* TreeNodeParent(const TreeNode* node) { return node->parent; }
inline uint32_t TreeNodeData(const TreeNode* node) { return node->data; }
inline bool TreeNodeExpanded(const TreeNode* node) { return node->expanded; }
TreeNode* TreeNodeFirstChild(TreeListView* tree, TreeNode* node);
TreeNode* TreeNodeNextSibling(const TreeNode* node);
bool TreeHasChildren(TreeListView* tree, const TreeNode* node);

}  // namespace zova
