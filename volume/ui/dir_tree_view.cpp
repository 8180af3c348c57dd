#include <algorithm>
#include <vector>

#include "base/codepage_case.h"
#include "base/command_ids.h"
#include "base/message_ids.h"
#include "base/strings.h"
#include "ui/events.h"
#include "ui/progress.h"
#include "ui/view_draw.h"
#include "volume/display_flags.h"
#include "volume/item_entries.h"
#include "volume/panel_commands.h"
#include "volume/row_texts.h"
#include "volume/vfs_content.h"
#include "volume/vfs_link.h"
#include "volume/vfs_marks.h"
#include "volume/vfs_node_text.h"
#include "volume/volume_views.h"
#include "volume/ui/file_list_view.h"
#include "volume/ui/file_panel_window.h"

namespace zova {

namespace {

constexpr uint16_t kDirTreeFlags = kListVBar | kListHBar;
constexpr uint32_t kTreeOptions = 2 | 8;
constexpr int32_t kTitleUnits = 260;
int32_t g_maxTreeChildItems = 2048;

uint32_t NodeOf(uint32_t data) { return data & kTreeRowNodeMask; }
bool IsSpecialRow(uint32_t data) { return data & kTreeRowSpecial; }
bool IsOverflowRow(uint32_t data) { return (data & kTreeRowOverflow) == kTreeRowOverflow; }

bool NameLess(VfsTree& tree, int32_t a, int32_t b) {
  char16_t na[kVfsEntryNameMax + 1], nb[kVfsEntryNameMax + 1];
  const int32_t la = VfsNodeName(tree, a, na, kVfsEntryNameMax);
  const int32_t lb = VfsNodeName(tree, b, nb, kVfsEntryNameMax);
  return WideCompareCollate(na, nb, la, lb) < 0;
}

bool IsFixedFolder(const VfsTree& tree, int32_t node) {
  return (tree.Flags(node) & kVfsVirtual) && tree.Node(node).key1 != kVfsKindAlias;
}

bool IsEmptyFolder(const VfsTree& tree, int32_t node) {
  const VfsNodeRow& row = tree.Row(node);
  return (row.attr.flags & 0x31) && row.children.Count() == 0 && row.entries.Count() == 0;
}

// Below the root: fixed folders first, then by name, nameless last; an empty
// child of a name already placed is dropped.
std::vector<int32_t> SortedChildren(VfsTree& tree, int32_t node) {
  const VfsChildArray& children = tree.Row(node).children;
  std::vector<int32_t> sorted;
  if (node == kVfsVolumeNode) {
    for (int32_t i = 0; i < children.Count(); ++i) sorted.push_back(children.At(i));
    return sorted;
  }
  std::vector<int32_t> nameless;
  for (int32_t i = 0; i < children.Count(); ++i) {
    const int32_t child = children.At(i);
    if (!tree.InRange(child)) continue;
    const int32_t named = tree.Node(child).key1 == kVfsKindAlias && tree.Node(child).name == 0
                              ? VfsResolveAlias(tree, child)
                              : child;
    if (!tree.InRange(named) || tree.Node(named).name == 0) {
      nameless.push_back(child);
      continue;
    }
    const auto at = std::upper_bound(sorted.begin(), sorted.end(), child, [&](int32_t c, int32_t placed) {
      if (IsFixedFolder(tree, placed)) return false;
      return NameLess(tree, c, placed);
    });
    if (IsEmptyFolder(tree, child) && at != sorted.begin() && !NameLess(tree, *(at - 1), child)) continue;
    sorted.insert(at, child);
  }
  sorted.insert(sorted.end(), nameless.begin(), nameless.end());
  return sorted;
}

}  // namespace

void SetMaxTreeChildItems(int32_t limit) { g_maxTreeChildItems = std::max(limit, 0); }

DirTreeView::DirTreeView(FilePanelWindow* owner)
    : TreeListView(owner, kDirTreeFlags, MakeRect(0, 0, 0, 0)), panel(owner), volume(owner->volume) {
  anchor = kAnchorFill;
  options2 |= kOpt2Selectable;
  loadOptions |= kTreeOptions;
}

intptr_t DirTreeView::HandleCommand(uint16_t command, uintptr_t info) {
  switch (command) {
    case kViewRowsChanged:
      cleared = false;
      Rebuild();
      return 1;
    case kViewClear:
      cleared = true;
      TreeRebuild(this);
      ViewRedraw(this);
      return 1;
    case 523:
    case 524:
    case 525: ViewRedraw(this); return 1;
    case kViewToggleMark:
      if (focused >= 0) SetItemMark(focused, kMarkToggle);
      return 1;
    case kViewExpand:
      if (focusedNode) TreeToggleNode(this, focusedNode, kToggleExpand);
      return 1;
    case kViewCollapse:
      if (focusedNode) TreeToggleNode(this, focusedNode, kToggleCollapse | kToggleFreeChildren);
      return 1;
    case kCmdTreeCurrentItem: {
      VfsItemId* out = PayloadOf<kCmdTreeCurrentItem>(info);
      bool special = false;
      return out && CurrentItem(*out, special) ? 1 : 0;
    }
    default: return TreeListView::HandleCommand(command, info);
  }
}

bool DirTreeView::CurrentItem(VfsItemId& item, bool& special) {
  if (!focusedNode || !(focusedNode->data & kTreeRowNode)) return false;
  item = {int32_t(NodeOf(focusedNode->data)), kNodeItself};
  special = IsSpecialRow(focusedNode->data);
  return true;
}

// A double click: with Ctrl the node opens in the disk editor; a plain one
// is left to the tree (expand or collapse) while the window has a list for
// the node, and opens the folder in a file panel when the tree is alone.
bool DirTreeView::ItemActivated(bool byMouse, bool ctrl, bool) {
  if (!byMouse) return false;
  if (ctrl) {
    ViewPostCommand(panel, kCmdPanelOpenEntry, 0);
    return true;
  }
  if (Views().FindPanel(*volume, panel, 0, false, false)) return false;
  ViewPostCommand(panel, kCmdPanelOpen, 0);
  return true;
}

bool DirTreeView::EnterItem() {
  ViewMessageOwner(this, kCmdPanelOpen, 0);
  return true;
}

bool DirTreeView::CtrlEnterItem() {
  ViewMessageOwner(this, kCmdPanelOpenEntry, 0);
  return true;
}

bool DirTreeView::MarkKey(int32_t item, uint16_t) {
  SetItemMark(item, kMarkToggle);
  return true;
}

bool DirTreeView::ContextMenu(const ListContextRequest& request) {
  panel->PanelContextMenu(request.hasItem, Point{request.x, request.y}, !request.byMouse);
  return true;
}

bool DirTreeView::GetNodeCell(TreeNode* row, ListCellInfo& info, uint32_t request) {
  const uint32_t data = row->data;
  const int32_t node = int32_t(NodeOf(data));
  if (cleared || !(data & kTreeRowNode) || !volume->InRange(node)) return false;
  VolumePanel& v = *volume;
  VfsUpdate update(v);
  if (IsSpecialRow(data)) {
    const VfsEntryList& entries = v.Row(node).entries;
    const bool entriesRow = !IsOverflowRow(data);
    int32_t glyph = 1;
    if (entriesRow && node != kVfsVolumeNode) glyph = entries.Count() >= 2 ? kGlyphManyEntries : kGlyphFileNormal;
    if (request & kCellMarks) {
      const char16_t* cells = zova::RowGlyph(glyph);
      for (int32_t i = 0; i < kGlyphChars; ++i) info.marks[i] = uint8_t(cells[i]);
      info.markCount = kGlyphChars;
    }
    if (request & kCellText) {
      const char16_t* caption = entries.Caption();
      int32_t n = 0;
      if (entriesRow && node != kVfsVolumeNode && caption[0]) {
        n = WStrLCopy(info.textBuffer, u"(", info.textSize - 1);
        n += WStrLCopy(info.textBuffer + n, caption, info.textSize - 1 - n);
        n += WStrLCopy(info.textBuffer + n, u")", info.textSize - 1 - n);
      } else {
        n = WStrLCopy(info.textBuffer, u"...", info.textSize - 1);
      }
      info.textLength = n;
    }
    return true;
  }
  const int32_t mark = VfsItemMarkKind(v, {node, kNodeItself});
  if (mark == kVfsWhollyMarked) info.state = kItemMarked | kItemMarkCellsLit;
  else if (mark == kVfsPartlyMarkedState) info.state = kItemMarkCellsLit;
  if (request & kCellMarks) {
    const char16_t* cells = zova::RowGlyph(VolumeItemGlyphIndex(v, {node, kNodeItself}).glyph);
    for (int32_t i = 0; i < kGlyphChars; ++i) info.marks[i] = uint8_t(cells[i]);
    info.markCount = kGlyphChars;
  }
  if (request & kCellColours) {
    const bool lit = TreeNodeRow(row) == focused;
    info.cellColour = info.textColour = ListItemColor(this, lit ? kListFocusedItem : kListItem, info.state);
    info.markColour = ListItemColor(this, kListMarkCells, info.state);
  }
  if (request & kCellText) {
    int32_t n = VfsNodeShownName(v, node, info.textBuffer, info.textSize - 1);
    if (!(v.Flags(node) & kVfsExpanded)) {
      char16_t title[kTitleUnits];
      const int32_t t = VolumeNodeTitle(v, node, title, kTitleUnits - 1);
      n += WStrLCopy(info.textBuffer + n, title, std::min(t, info.textSize - 1 - n));
    }
    info.textLength = n;
  }
  return true;
}

void DirTreeView::SetNodeMark(TreeNode* row, int mode) {
  if (!row || IsSpecialRow(row->data) || !(row->data & kTreeRowNode)) return;
  VolumeSelectSearchScope(*volume, panel, {int32_t(NodeOf(row->data)), kNodeItself},
                          mode == 0 ? 0 : mode == 1 ? 1 : 2);
  VfsNoteChange(*volume, int32_t(NodeOf(row->data)), 0, false, false, true);
  VolumeRefreshListing(*volume);
  ViewRedraw(this);
  panel->UpdateBadge();
}

bool DirTreeView::BeforeToggle(TreeToggleRequest& request) {
  if (!request.node) return false;
  if (cleared) return request.mode == kToggleCollapse;
  const uint32_t data = request.node->data;
  const int32_t node = int32_t(NodeOf(data));
  if (request.mode == kToggleExpand) {
    if (IsSpecialRow(data) || !(data & kTreeRowNode) || !volume->InRange(node)) return false;
    if (rebuilding) return VfsNodeHasContent(*volume, node);
    return VfsNodeHasContent(*volume, node) || VolumeOpenNodeIfValid(*volume, node);
  }
  return node != kVfsVolumeNode || IsSpecialRow(data);
}

void DirTreeView::AfterToggle(TreeToggleRequest& request) {
  if (cleared || !request.node) return;
  const uint32_t data = request.node->data;
  const int32_t node = int32_t(NodeOf(data));
  if (IsSpecialRow(data) || !volume->InRange(node) || volume->Node(node).key1 == kVfsKindAlias) return;
  if (request.mode == kToggleExpand)
    volume->Attr(node).flags |= kVfsExpanded;
  else
    volume->Attr(node).flags &= ~kVfsExpanded;
  TreeUpdateRows(this, request.node, true);
}

bool DirTreeView::NodeClicked(bool ctrl, bool) {
  if (ctrl || !panel->PanelHasCurrentItem()) return false;
  ViewMessageOwner(this, kCmdPanelShowFolder, 0);
  return true;
}

void DirTreeView::AddRow(TreeNode* parent, uint32_t data) {
  VolumePanel& v = *volume;
  const int32_t node = int32_t(NodeOf(data));
  TreeNodeRecord record;
  record.data = data;
  record.node = parent;
  const bool nodeRow = !IsSpecialRow(data);
  int32_t state = 0;
  if (nodeRow) {
    state = VfsNodeState(v, VfsResolveAlias(v, node));
    record.flags = kNodeRecordExpandable;
    record.expandable = state > 0 ? 1 : 0;
  }
  const bool expand = nodeRow && v.Node(node).key1 != kVfsKindAlias && state > 0 && (v.Flags(node) & kVfsExpanded);
  TreeNode* added = TreeAddChild(this, parent, expand, record);
  if (!targetFound && nodeRow && node == focusTarget) targetFound = added;
}

bool DirTreeView::LoadChildren(bool, TreeNodeRecord& request) {
  VolumePanel& v = *volume;
  if (cleared || v.NodeCount() == 0) return false;
  if (!request.node) {
    if (v.NodeCount() > 1) AddRow(nullptr, kTreeRowNode | kVfsOtherResultsNode);
    AddRow(nullptr, kTreeRowNode | kVfsVolumeNode);
    return true;
  }
  TreeNode* parent = request.node;
  const int32_t node = VfsResolveAlias(v, int32_t(NodeOf(parent->data)));
  if (!v.InRange(node)) return false;
  std::vector<int32_t> children;
  {
    VfsUpdate update(v);
    children = SortedChildren(v, node);
  }
  const bool overflow = g_maxTreeChildItems > 0 && int32_t(children.size()) > g_maxTreeChildItems;
  if (overflow) children.resize(size_t(g_maxTreeChildItems));
  const bool entries = v.Row(node).entries.Count() > 0;
  TreeNodeSetCapacity(int32_t(children.size()) + (overflow ? 1 : 0) + (entries ? 1 : 0), parent);
  if (entries) AddRow(parent, kTreeRowEntries | uint32_t(node));
  // The rows counted over the whole rebuild keep branches that were open
  // from all reopening at once in a large tree.
  for (size_t i = 0; i < children.size(); ++i) {
    const int32_t child = children[i];
    if (child == node || !v.InRange(child)) continue;
    ++rowsAdded;
    if (child > kVfsRootNode && g_maxTreeChildItems > 0 &&
        int32_t(children.size() - i) + rowsAdded >= g_maxTreeChildItems)
      v.Attr(child).flags &= ~kVfsExpanded;
    AddRow(parent, kTreeRowNode | uint32_t(child));
  }
  if (overflow) AddRow(parent, kTreeRowOverflow | uint32_t(node));
  return true;
}

// A folder row that expanding may open: not a special or overflow row, not
// a fixed folder, and not a virtual folder still to be assembled or one
// outside the tree.
bool DirTreeView::ExpandableRow(const TreeNode* row) const {
  const uint32_t data = row->data;
  if (!(data & kTreeRowNode) || IsSpecialRow(data) || IsOverflowRow(data)) return false;
  const int32_t node = int32_t(NodeOf(data));
  if (node <= kVfsAllFoundNode || !volume->InRange(node)) return false;
  const uint32_t flags = volume->Flags(node);
  const bool unassembled = (flags & kVfsVirtual) && (flags & kVfsNotLoaded);
  return !unassembled && !(flags & kVfsDetached);
}

// Depth first from start: each row expanded, its children visited while
// the depth allows, then its siblings; back at start the walk ends.
void DirTreeView::ExpandWalk(TreeNode* start, int32_t levels, Progress* progress) {
  TreeNode* row = start;
  int32_t depth = 1;
  for (;;) {
    ProgressSetText(progress, kMsgCompletingOperation, -1);
    if (ProgressQueryAbort(progress)) return;
    if (ExpandableRow(row)) TreeToggleNode(this, row, kToggleExpand);
    TreeNode* child = (levels == 0 || depth < levels) && TreeNodeExpanded(row) ? TreeNodeFirstChild(this, row) : nullptr;
    if (child) {
      row = child;
      ++depth;
      continue;
    }
    for (;;) {
      if (row == start) return;
      if (TreeNode* next = TreeNodeNextSibling(row)) {
        row = next;
        break;
      }
      row = TreeNodeParent(row);
      --depth;
    }
  }
}

void DirTreeView::ExpandLevels(int32_t levels) {
  if (!focusedNode || levels < 0) return;
  VolumePanel& v = *volume;
  const bool opened = !v.progressWindow;
  if (opened)
    v.progressWindow = ProgressOpen(kMsgCompletingOperation, nullptr);
  else
    ProgressEnableAbort(v.progressWindow);
  ExpandWalk(focusedNode, levels, v.progressWindow);
  if (opened) ProgressClose(v.progressWindow);
  ViewRedraw(this);
}

void DirTreeView::Rebuild() {
  rebuilding = true;
  targetFound = nullptr;
  rowsAdded = 0;
  TreeRebuild(this);
  rebuilding = false;
}

void DirTreeView::FocusNode(int32_t) {
  if (!targetFound) {
    if (focused < 0 && count > 0) ListFocusItem(this, count > 1 ? 1 : 0, true);
    return;
  }
  panel->programmaticFocus = true;
  TreeFocusNode(this, targetFound, true);
  panel->programmaticFocus = false;
  targetFound = nullptr;
}

}  // namespace zova
