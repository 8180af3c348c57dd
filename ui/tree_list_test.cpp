#include "ui/tree_list.h"

#include <string>
#include <vector>

#include "ui/ui_test_support.h"

namespace zova {
namespace {

// A fixed tree: entry i has the name and the parent given; children are
// loaded when a node is first expanded.
struct Entry {
  const char* name;
  int parent;  // -1: top level
};
constexpr Entry kEntries[] = {
    {"a", -1}, {"a1", 0}, {"a2", 0}, {"a2x", 2}, {"a2y", 2}, {"b", -1}, {"empty", -1}, {"c", -1}, {"c1", 7},
};
constexpr int kEntryCount = int(std::size(kEntries));

bool HasChildren(int entry) {
  for (const Entry& e : kEntries)
    if (e.parent == entry) return true;
  return false;
}

class FolderTree : public TreeListView {
 public:
  FolderTree(View* owner, const Rect& r) : TreeListView(owner, 0, r) {}
  bool LoadChildren(bool, TreeNodeRecord& record) override {
    const int parent = record.node ? int(record.node->data) : -1;
    ++loads;
    for (int i = 0; i < kEntryCount; ++i) {
      if (kEntries[i].parent != parent) continue;
      TreeNodeRecord child;
      // "empty" claims children it does not have.
      child.flags = HasChildren(i) || i == 6 ? kNodeRecordExpandable : 0;
      child.expandable = 1;
      child.data = uint32_t(i);
      TreeAddChild(this, record.node, false, child);
    }
    return true;
  }
  bool GetNodeCell(TreeNode* node, ListCellInfo& info, uint32_t) override {
    const char* name = kEntries[node->data].name;
    int32_t n = 0;
    for (; name[n] && n < info.textSize - 1; ++n) info.textBuffer[n] = char16_t(name[n]);
    info.textLength = n;
    return true;
  }
  bool BeforeToggle(TreeToggleRequest& request) override {
    if (vetoData >= 0 && request.data == uint32_t(vetoData)) request.mode = kToggleCancelled;
    return true;
  }
  int loads = 0;
  int vetoData = -1;
};

class TreeListTest : public UiTest {
 protected:
  TreeListTest() {
    owner = new Probe("owner", MakeRect(0, 0, 40, 12), &log, ' ', kEventCommand);
    GroupAdd(ScreenRoot(), owner);
    tree = new FolderTree(owner, MakeRect(0, 0, 20, 8));
    GroupAdd(owner, tree);
    ViewFocusFront(tree);
    TreeRebuild(tree);
    Pump();
  }
  void Key(uint16_t key) {
    UiEvent e = KeyEvent(key);
    tree->OnEvent(e);
  }
  // The names of the visible rows, in order.
  std::string Rows() {
    std::string s;
    for (int32_t row = 0; row < tree->count; ++row) {
      TreeNode* n = TreeNodeAtRow(tree, row);
      EXPECT_EQ(TreeNodeRow(n), row);
      s += std::string(s.empty() ? "" : " ") + kEntries[n->data].name;
    }
    return s;
  }
  const char* FocusedName() { return tree->focusedNode ? kEntries[tree->focusedNode->data].name : "-"; }
  TreeNode* Top(int32_t k) { return TreeNodeChild(TreeRootNode(tree), k); }
  std::vector<Seen> log;
  Probe* owner;
  FolderTree* tree;
};

TEST_F(TreeListTest, ExpandingShowsChildrenAndCollapsingKeepsTheirState) {
  EXPECT_EQ(Rows(), "a b empty c");
  EXPECT_TRUE(TreeToggleNode(tree, Top(0), kToggleExpand));
  EXPECT_TRUE(TreeToggleNode(tree, TreeNodeChild(Top(0), 1), kToggleExpand));
  EXPECT_EQ(Rows(), "a a1 a2 a2x a2y b empty c");
  EXPECT_EQ(tree->root.rows, 8);
  EXPECT_TRUE(TreeToggleNode(tree, Top(0), kToggleCollapse));
  EXPECT_EQ(Rows(), "a b empty c");
  EXPECT_FALSE(TreeToggleNode(tree, Top(0), kToggleCollapse));  // already so
  const int loads = tree->loads;
  EXPECT_TRUE(TreeToggleNode(tree, Top(0), kToggleSwitch));
  EXPECT_EQ(Rows(), "a a1 a2 a2x a2y b empty c");  // a2 is still expanded
  EXPECT_EQ(tree->loads, loads);                   // and nothing was loaded again
  EXPECT_FALSE(TreeToggleNode(tree, TreeRootNode(tree), kToggleSwitch));
  EXPECT_EQ(tree->count, 8);
}

TEST_F(TreeListTest, RowsShowIndentationAndExpanderBoxes) {
  TreeToggleNode(tree, Top(0), kToggleExpand);
  TreeToggleNode(tree, TreeNodeChild(Top(0), 1), kToggleExpand);
  Pump();
  EXPECT_EQ(Row(0, 0, 6), "[-] a ");
  EXPECT_EQ(Row(1, 0, 8), "      a1");  // depth 2: two cells, three blanks for no box, one
  EXPECT_EQ(Row(2, 0, 8), "  [-] a2");
  EXPECT_EQ(Row(3, 0, 11), "        a2x");
  EXPECT_EQ(Row(5, 0, 6), "    b ");
  EXPECT_EQ(Row(6, 0, 10), "[+] empty ");
}

TEST_F(TreeListTest, ExpandingANodeWithoutChildrenRemovesItsExpander) {
  TreeNode* empty = Top(2);
  EXPECT_TRUE(empty->expandable);
  EXPECT_FALSE(TreeToggleNode(tree, empty, kToggleExpand));
  EXPECT_FALSE(empty->expandable);
  EXPECT_FALSE(empty->expanded);
  Pump();
  EXPECT_EQ(Row(2, 0, 10), "    empty ");
}

TEST_F(TreeListTest, KeysExpandStepInGoUpAndStopAtTheTopLevel) {
  Key(kKeyDown);  // focuses a
  EXPECT_STREQ(FocusedName(), "a");
  Key(kKeyRight);  // expands
  EXPECT_EQ(Rows(), "a a1 a2 b empty c");
  EXPECT_STREQ(FocusedName(), "a");
  Key(kKeyRight);  // into the first child
  EXPECT_STREQ(FocusedName(), "a1");
  Key(kKeyLeft);  // a1 is collapsed: up to the parent
  EXPECT_STREQ(FocusedName(), "a");
  Key(kKeyLeft);  // a is expanded: collapse
  EXPECT_EQ(Rows(), "a b empty c");
  Key(kKeyLeft);  // a top-level node does not go to the root
  EXPECT_STREQ(FocusedName(), "a");
  EXPECT_EQ(tree->focused, 0);
  Key(0x4F00);  // End: c
  Key(0x3900);  // Space toggles
  EXPECT_EQ(Rows(), "a b empty c c1");
  EXPECT_STREQ(FocusedName(), "c");
}

TEST_F(TreeListTest, TheFocusFollowsItsNodeOrFallsToTheCollapsedOne) {
  TreeToggleNode(tree, Top(3), kToggleExpand);  // c c1
  TreeFocusNode(tree, TreeNodeChild(Top(3), 0), false);
  EXPECT_EQ(tree->focused, 4);
  TreeToggleNode(tree, Top(0), kToggleExpand);  // two rows above it
  EXPECT_EQ(tree->focused, 6);
  EXPECT_STREQ(FocusedName(), "c1");
  log.clear();
  TreeToggleNode(tree, Top(3), kToggleCollapse);  // c1 goes out of sight
  EXPECT_EQ(tree->focused, 5);
  EXPECT_STREQ(FocusedName(), "c");
  int notes = 0;
  for (const Seen& s : log) notes += s.code == kCmdListFocusChanged;
  EXPECT_EQ(notes, 1);
}

TEST_F(TreeListTest, AVetoKeepsTheNodeUnchanged) {
  tree->vetoData = 0;
  EXPECT_FALSE(TreeToggleNode(tree, Top(0), kToggleSwitch));
  EXPECT_FALSE(Top(0)->expanded);
  EXPECT_EQ(Rows(), "a b empty c");
}

TEST_F(TreeListTest, ChildrenBeyondTheBlockAreSeparateRecords) {
  TreeNode* a = Top(0);
  TreeNode* b = Top(1);
  // The root's children were added one by one: only the first is in the block.
  EXPECT_EQ(tree->root.inlineCapacity, 1);
  EXPECT_EQ(tree->root.childCount, 4);
  EXPECT_EQ(a, &tree->root.children->block[0]);
  EXPECT_EQ(b, tree->root.children->overflow[0].get());
  TreeNodeSetCapacity(3, b);
  TreeNodeRecord r;
  for (int i = 0; i < 4; ++i) TreeAddChild(tree, b, false, r);
  EXPECT_EQ(b->inlineCapacity, 3);
  EXPECT_EQ(TreeNodeChild(b, 2), &b->children->block[2]);
  EXPECT_EQ(TreeNodeChild(b, 3), b->children->overflow[0].get());
  EXPECT_EQ(TreeNodeNextSibling(TreeNodeChild(b, 2)), TreeNodeChild(b, 3));
  EXPECT_EQ(TreeNodeChild(b, 3)->depth, 2);
  EXPECT_EQ(tree->count, 4);  // b is collapsed: its children take no rows
  TreeToggleNode(tree, b, kToggleCollapse | kToggleFreeChildren);  // nothing to collapse
  EXPECT_TRUE(TreeToggleNode(tree, b, kToggleExpand));
  EXPECT_EQ(tree->count, 8);
  EXPECT_TRUE(TreeToggleNode(tree, b, kToggleCollapse | kToggleFreeChildren));
  EXPECT_FALSE(TreeHasChildren(tree, b));
  EXPECT_EQ(tree->count, 4);
}

TEST_F(TreeListTest, AMouseDoubleClickTogglesTheFocusedNode) {
  Key(kKeyDown);
  EventPost(MouseEvent(kEventMouseUp, 5, 0, 0));
  UiEvent press = MouseEvent(kEventMouseDown, 5, 0);
  UiRouteEvent(press);
  UiEvent twice = MouseEvent(kEventMouseDown, 5, 0);
  twice.setMouse(1, 1, 0, 0, 5, 0);
  UiRouteEvent(twice);
  EXPECT_EQ(Rows(), "a a1 a2 b empty c");
  // A click on the box of c toggles it too.
  UiEvent box = MouseEvent(kEventMouseDown, 1, 5);
  UiRouteEvent(box);
  EXPECT_EQ(Rows(), "a a1 a2 b empty c c1");
}

}  // namespace
}  // namespace zova
