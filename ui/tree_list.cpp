/*
 * Keeps a tree of nodes and the rows of the list that shows it in step. Each node stores how many
 * rows its subtree takes, so a row number is turned into a node, and back, by adding up siblings
 * at each level. Adding or toggling a node passes the difference up to the ancestors, then
 * SyncRows gives the list the root's total and settles the focus. Children are asked for through
 * LoadChildren, whose overrides call TreeAddChild; while loading is above zero, the list is not
 * updated for each child but once by the toggle that began the load.
 */
#include "ui/tree_list.h"

#include <algorithm>

#include "base/keyboard.h"
#include "ui/events.h"
#include "ui/view_draw.h"

namespace zova {
namespace {

constexpr uint16_t kTreeListFlags = 0x4003;
constexpr uint32_t kLoadOptionPassed = 0x10;  // the load option a load request carries
constexpr uint16_t kKeyGrayPlus = 0x4E00;
constexpr uint16_t kKeyEquals = 0x0D00;
constexpr uint16_t kKeyGrayMinus = 0x4A00;
constexpr uint16_t kKeyMinus = 0x0C00;
constexpr uint16_t kKeySpace = 0x3900;
constexpr uint16_t kKeyEight = 0x0900;
constexpr uint16_t kKeyGrayStar = 0x3700;

void FreeChildren(TreeNode* node) {
  node->children.reset();
  node->childCount = node->capacity = node->inlineCapacity = 0;
}

// Adds d to the rows of each ancestor from parent up while they are
// expanded (an expanded ancestor's rows include this subtree).
void AddToAncestorRows(TreeNode* parent, int32_t d) {
  // A collapsed ancestor ends the walk: its rows stay at 1 whatever lies below, and expanding it
  // later sums its children afresh.
  for (TreeNode* a = parent; a && a->expanded; a = a->parent) a->rows += d;
}

bool AncestorCollapsed(const TreeNode* node) {
  for (const TreeNode* a = node->parent; a; a = a->parent)
    if (!a->expanded) return true;
  return false;
}

// The node shown in a row, without the cached focused node.
TreeNode* FindNodeAtRow(TreeNode* root, int32_t row) {
  if (row < 0) return nullptr;
  TreeNode* n = root;
  int32_t rest = row;
  // Each pass skips whole sibling subtrees, then steps into the one holding the row. With rows a
  // a1 a2 b, row 2 is less than a's 3 rows, so a is entered with rest 1; a1 takes that one, and a2
  // is reached with rest 0.
  for (;;) {
    TreeNode* next = nullptr;
    for (int32_t k = 0; k < n->childCount; ++k) {
      TreeNode* c = TreeNodeChild(n, k);
      if (rest < c->rows) {
        next = c;
        break;
      }
      rest -= c->rows;
    }
    if (!next) return nullptr;
    if (rest == 0) return next;
    --rest;
    n = next;
  }
}

// After the rows changed at a node: the list takes the root's rows, the
// previously focused node keeps the focus at its new row, or, when it went
// out of sight, the fallback node takes it.
void SyncRows(TreeListView* tree, TreeNode* changed, TreeNode* fallback) {
  // Taken before the list is told anything, so the new row is worked out for the node that had the
  // focus even if focusedNode is replaced meanwhile.
  TreeNode* prev = tree->focusedNode;
  ListSetItemCountEx(tree, tree->root.rows, true);
  int32_t row = prev ? TreeNodeRow(prev) : -1;
  bool moved = false;
  // A toggle passes the toggled node as fallback, so collapsing c while c1 has the focus moves it
  // to c. TreeAddChild passes null, as adding a node hides nothing.
  if (prev && row < 0 && fallback) {
    row = TreeNodeRow(fallback);
    moved = true;
  }
  if (row != tree->focused) {
    if (moved)
      ListFocusItem(tree, row, false);
    else
      ListSetFocused(tree, row, false);
  }
  // Looked up from the row the list really settled on, which need not be the one asked for.
  tree->focusedNode = tree->focused >= 0 ? FindNodeAtRow(&tree->root, tree->focused) : nullptr;
  if (tree->redrawLock == 0) TreeUpdateRows(tree, changed, true);
}

}  // namespace

TreeListView::TreeListView(View* owner, uint16_t flags, const Rect& bounds)
    : ListView(owner, bounds, uint16_t((flags & kTreeListFlags) | kListRowFlow)) {
  expanders = 1;
  // The root has to count as expanded, because the row counting, AncestorCollapsed and TreeNodeRow
  // treat all below a collapsed ancestor as hidden. TreeToggleNode refuses the root, so this
  // holds.
  root.expanded = 1;
}

TreeListView::~TreeListView() = default;

TreeNode* TreeNodeChild(const TreeNode* node, int32_t k) {
  if (!node->children || k < 0 || k >= node->childCount) return nullptr;
  // With inlineCapacity 3, children 0 to 2 lie in the block and child 3 is overflow[0].
  if (k < node->inlineCapacity) return &node->children->block[size_t(k)];
  return node->children->overflow[size_t(k - node->inlineCapacity)].get();
}

void TreeNodeSetCapacity(int32_t capacity, TreeNode* node) {
  capacity = std::max(capacity, node->childCount);
  if (capacity == node->capacity) return;
  // The block can only be sized while there are no children. Later growth goes to the overflow
  // table, so existing nodes keep their addresses and the pointers to them (parent, focusedNode)
  // stay good.
  if (node->childCount == 0) {
    node->children = std::make_unique<TreeChildren>();
    node->children->block = std::make_unique<TreeNode[]>(size_t(capacity));
    node->inlineCapacity = capacity;
  } else {
    node->children->overflow.reserve(size_t(std::max(capacity - node->inlineCapacity, 0)));
  }
  node->capacity = capacity;
}

TreeNode* TreeAddChild(TreeListView* tree, TreeNode* parent, bool expand, const TreeNodeRecord& record) {
  if (!parent) parent = &tree->root;
  // Without a capacity set beforehand the first child gets a block of one and each later one its
  // own record; callers that know the count can call TreeNodeSetCapacity first.
  if (parent->childCount >= parent->capacity) TreeNodeSetCapacity(parent->childCount + 1, parent);
  TreeNode* node;
  if (parent->childCount < parent->inlineCapacity) {
    node = &parent->children->block[size_t(parent->childCount)];
  } else {
    parent->children->overflow.push_back(std::make_unique<TreeNode>());
    node = parent->children->overflow.back().get();
  }
  node->index = parent->childCount++;
  node->parent = parent;
  node->data = record.data;
  node->depth = uint16_t(parent->depth + 1);
  node->expanded = 0;
  node->expandable = (record.flags & kNodeRecordExpandable) && record.expandable == 1 ? 1 : 0;
  node->rows = 1;
  AddToAncestorRows(parent, 1);
  // A hidden node changes nothing on screen, and the expand request is dropped for it as well.
  if (AncestorCollapsed(node)) return node;
  if (expand) {
    TreeToggleNode(tree, node, kToggleExpand);
    return node;
  }
  if (tree->loading > 0) return node;
  SyncRows(tree, node, nullptr);
  return node;
}

bool TreeToggleNode(TreeListView* tree, TreeNode* node, int mode) {
  if (!node || node == &tree->root) return false;
  const bool freeChildren = mode & kToggleFreeChildren;
  mode &= ~kToggleFreeChildren;
  // The switch is resolved to a real direction before the request is built. This matters because
  // kToggleCancelled has the same value, 3, as kToggleSwitch.
  if (mode == kToggleSwitch) mode = node->expanded ? kToggleCollapse : kToggleExpand;
  if ((mode == kToggleExpand) == bool(node->expanded)) return false;
  TreeToggleRequest request{mode, node, node->data};
  // BeforeToggle can refuse by returning false or by setting the mode to cancelled. Other changes
  // to the request's mode have no effect here, since the local mode decides what follows.
  if (!tree->BeforeToggle(request) || request.mode == kToggleCancelled) return false;
  if (mode == kToggleExpand) {
    // Set before loading, so that TreeAddChild sees an open parent and counts the new children in
    // this node and its ancestors.
    node->expanded = 1;
    if (node->childCount == 0) {
      TreeNodeRecord record;
      record.flags = tree->loadOptions & kLoadOptionPassed;
      record.node = node;
      // A counter rather than a flag, since a load may itself expand nodes and so start further
      // loads.
      ++tree->loading;
      tree->LoadChildren(true, record);
      --tree->loading;
    }
    if (node->childCount == 0) {
      // The node turned out to be empty, whatever LoadChildren returned: it loses its expander for
      // good measure of later keys, its row is redrawn, and AfterToggle is not called.
      node->expanded = node->expandable = 0;
      const int32_t row = TreeNodeRow(node);
      if (row >= 0) {
        ListRedrawItem(tree, row);
        tree->MakeItemVisible(row, false);
      }
      return false;
    }
    // Children loaded just now have already been counted in the ancestors
    // as they were added; only the difference is passed up.
    int32_t rows = 1;
    // If a was collapsed with a1 (1 row) and an expanded a2 (3 rows), rows becomes 1 + 1 + 3 = 5
    // and the ancestors gain 4. For children loaded just now the difference is 0.
    for (int32_t k = 0; k < node->childCount; ++k) rows += TreeNodeChild(node, k)->rows;
    AddToAncestorRows(node->parent, rows - node->rows);
    node->rows = rows;
  } else {
    AddToAncestorRows(node->parent, -(node->rows - 1));
    node->rows = 1;
    node->expanded = 0;
    if (freeChildren) FreeChildren(node);
  }
  // Inside a load, or below a collapsed ancestor, the list is left alone; the stored counts are
  // already right for when the node comes into view.
  if (tree->loading <= 0 && !AncestorCollapsed(node)) SyncRows(tree, node, node);
  tree->AfterToggle(request);
  return true;
}

void TreeRebuild(TreeListView* tree) {
  ViewLockRedraw(tree, true);
  ListSetItemCount(tree, 0);
  tree->focusedNode = nullptr;
  FreeChildren(&tree->root);
  tree->root.rows = 0;
  TreeNodeRecord record;
  // The record's node is null, which asks for the top level. loading is not raised here, so
  // top-level nodes added now can update the list's count one by one.
  tree->LoadChildren(true, record);
  ViewLockRedraw(tree, false);
}

int32_t TreeNodeRow(const TreeNode* node) {
  if (!node || !node->parent) return -1;
  int32_t row = 0;
  // Climbs to the root, adding the rows of earlier siblings at each level and one for each parent
  // that has a row itself. For a2x under a, a1, a2: 1 for a2, then 1 for a and 1 for a1, giving
  // row 3.
  for (const TreeNode* n = node; n->parent; n = n->parent) {
    const TreeNode* p = n->parent;
    if (!p->expanded) return -1;
    if (p->parent) ++row;
    for (int32_t k = 0; k < n->index; ++k) row += TreeNodeChild(p, k)->rows;
  }
  return row;
}

TreeNode* TreeNodeAtRow(TreeListView* tree, int32_t row) {
  if (row >= 0 && row == tree->focused && tree->focusedNode) return tree->focusedNode;
  return FindNodeAtRow(&tree->root, row);
}

void TreeFocusNode(TreeListView* tree, TreeNode* node, bool scroll) {
  const int32_t row = TreeNodeRow(node);
  if (row < 0) return;
  ListFocusItem(tree, row, scroll);
  tree->focusedNode = node;
}

void TreeUpdateRows(TreeListView* tree, TreeNode* node, bool all) {
  if (tree->redrawLock > 0) return;
  // Null and the root stand for the whole tree and start at row 0; a hidden node gives -1 and
  // nothing is drawn.
  const int32_t row = node && node != &tree->root ? TreeNodeRow(node) : 0;
  if (row < 0) return;
  if (all)
    ListRedrawItems(tree, row, tree->count - row);
  else
    tree->MakeItemVisible(row, false);
}

TreeNode* TreeNodeFirstChild(TreeListView* tree, TreeNode* node) {
  return TreeNodeChild(node ? node : &tree->root, 0);
}

TreeNode* TreeNodeNextSibling(const TreeNode* node) {
  return node->parent ? TreeNodeChild(node->parent, node->index + 1) : nullptr;
}

bool TreeHasChildren(TreeListView* tree, const TreeNode* node) {
  return (node ? node : &tree->root)->childCount > 0;
}

// ---- the list's operations

void TreeListView::Setup() {
  ListView::Setup();
  focusedNode = nullptr;
  FreeChildren(&root);
  root.rows = 0;
  root.expanded = 1;
}

void TreeListView::AfterClose() {
  ListView::AfterClose();
  focusedNode = nullptr;
  FreeChildren(&root);
  root.rows = 0;
}

void TreeListView::FillCellInfo(ListCellInfo& info) {
  const bool focusedRow = info.item == focused;
  info.state = 0;
  info.textLength = 0;
  info.markCount = 0;
  info.indent = 0;
  info.expander = kExpanderNone;
  if (info.request & (kCellColours | kCellMarks)) {
    info.cellColour = info.textColour = ListItemColor(this, focusedRow ? kListFocusedItem : kListItem, 0);
    info.markColour = ListItemColor(this, kListMarkCells, 0);
  }
  if (info.request & kCellSelectedText) info.textColour = ListItemColor(this, kListItem, kItemSelected);
  TreeNode* node = TreeNodeAtRow(this, info.item);
  // The defaults above remain for a row without a node or one the subclass declines to fill.
  if (!node || !GetNodeCell(node, info, info.request)) return;
  info.indent = node->depth - 1;
  // Read before the expander is overwritten: a subclass can only ask for a blank box, and only a
  // node that is neither expanded nor expandable gets it.
  const bool askedBox = info.expander == kExpanderBlankBox;
  if (node->expanded)
    info.expander = kExpanderExpanded;
  else if (node->expandable)
    info.expander = kExpanderCollapsed;
  else
    info.expander = askedBox ? kExpanderBlankBox : kExpanderNone;
}

// TreeNodeAtRow would not do here: focused has already moved, so its shortcut would hand back the
// node focused before.
void TreeListView::FocusMoved() { focusedNode = focused >= 0 ? FindNodeAtRow(&root, focused) : nullptr; }
void TreeListView::FocusChanged() { FocusChangedHook(0); }

bool TreeListView::ItemReleased(int32_t item, bool onItem, bool ctrl, bool shift) {
  if (item < 0 || item != focused || !onItem) return false;
  return NodeClicked(ctrl, shift);
}

bool TreeListView::ItemDoubleClicked(bool byMouse, bool ctrl, bool shift) {
  // A subclass that handles the activation keeps the node from being toggled.
  if (ItemActivated(byMouse, ctrl, shift)) return true;
  if (byMouse && focusedNode) TreeToggleNode(this, focusedNode, kToggleSwitch);
  return byMouse;
}

void TreeListView::SetItemMark(int32_t item, int mode) {
  if (TreeNode* node = TreeNodeAtRow(this, item)) SetNodeMark(node, mode);
}

bool TreeListView::MarkKey(int32_t, uint16_t key) {
  if (!focusedNode) return false;
  if (key == kKeySpace) {
    TreeToggleNode(this, focusedNode, kToggleSwitch);
    return true;
  }
  if (key == kKeyEight || key == kKeyGrayStar) {
    SetNodeMark(focusedNode, kMarkToggle);
    return true;
  }
  return false;
}

bool TreeListView::ExpandItem(int32_t item, int mode) {
  // Indexed by the list's own mode numbers, 0 to 2, which differ from the toggle modes; the range
  // check must come before the lookup.
  static constexpr int kModes[] = {kToggleExpand, kToggleCollapse, kToggleSwitch};
  if (mode < 0 || mode > 2) return false;
  return TreeToggleNode(this, TreeNodeAtRow(this, item), kModes[mode]);
}

bool TreeListView::ItemActivated(bool, bool, bool) { return false; }
bool TreeListView::EnterItem() { return false; }
bool TreeListView::CtrlEnterItem() { return false; }

bool TreeListView::GetNodeCell(TreeNode*, ListCellInfo&, uint32_t) { return false; }
void TreeListView::SetNodeMark(TreeNode*, int) {}
bool TreeListView::BeforeToggle(TreeToggleRequest&) { return true; }
void TreeListView::AfterToggle(TreeToggleRequest&) {}
void TreeListView::NodeFocusChanged(int, bool) { ViewNotifyOwner(this, kCmdListFocusChanged); }
bool TreeListView::NodeClicked(bool, bool) { return false; }
// Adds nothing, so without an override an expanded node is found empty and loses its expander.
bool TreeListView::LoadChildren(bool, TreeNodeRecord&) { return false; }
void TreeListView::FocusChangedHook(int flag) { NodeFocusChanged(flag, KbdShiftByte & kShiftCtrl); }

// Right and plus expand (Right then steps into the node), Left and minus
// collapse (Left then goes up to the parent).
bool TreeListView::TreeKey(uint16_t key) {
  TreeNode* node = focusedNode;
  if (!node) return false;
  if (key == kKeyRight || key == kKeyGrayPlus || key == kKeyEquals) {
    // A node without an expander leaves the key to the list.
    if (!node->expandable && !node->expanded) return false;
    if (!node->expanded)
      TreeToggleNode(this, node, kToggleExpand);
    else if (key == kKeyRight && node->childCount > 0)
      TreeFocusNode(this, TreeNodeChild(node, 0), true);
    return true;
  }
  if (key == kKeyLeft || key == kKeyGrayMinus || key == kKeyMinus) {
    if (node->expanded)
      TreeToggleNode(this, node, kToggleCollapse);
    else if (key == kKeyLeft && delta.x != 0)
      return false;  // the list scrolls back first
    else if (key == kKeyLeft && node->parent != &root)
      TreeFocusNode(this, node->parent, true);
    // The key counts as handled even when nothing moved, as with Left on a collapsed top-level
    // node.
    return true;
  }
  return false;
}

void TreeListView::OnEvent(UiEvent& event) {
  const uint16_t key = event.keyWord();
  // An arrow code that carries a character is a digit typed on the keypad, so it goes to the list
  // instead of toggling.
  const bool keypadDigit = (key == kKeyRight || key == kKeyLeft) && event.character() != 0;
  if (event.kind == kEventKeyDown && !keypadDigit && TreeKey(key)) {
    UiEventClear(event, this);
    return;
  }
  ListView::OnEvent(event);
}

}  // namespace zova
