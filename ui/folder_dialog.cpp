/*
 * Lets the user pick a folder from a tree that is filled one level at a time.
 * SelectDirectoryDialog runs the window modally; the window turns the caller's path into a start
 * folder, and once the dialog has opened, OpenPath expands the tree towards it. Each expansion
 * reads a directory and appends the folder names to a list that the nodes index. When the dialog
 * ends with OK, the focused node's path is saved before the tree goes away, then converted into
 * the caller's buffer.
 */
#include "ui/folder_dialog.h"

#include <algorithm>
#include <cctype>
#include <cstring>

#include "base/codepage_convert.h"
#include "base/dos_path.h"
#include "ui/button.h"
#include "ui/control_wrappers.h"
#include "ui/dialog_run.h"
#include "ui/events.h"
#include "ui/file_dialog.h"

namespace zova {
namespace {

constexpr int32_t kDialogWidth = 56;
constexpr int32_t kDialogHeight = 20;
constexpr int32_t kMarginX = 2;  // inside the frame
constexpr int32_t kOkFromRight = 25;
constexpr int32_t kCancelAfterOk = 14;
constexpr int32_t kButtonWidth = 11;

// The sizes are compared first because std::equal reads as many characters from b as a has.
bool SameName(const std::string& a, const std::string& b) {
  return a.size() == b.size() && std::equal(a.begin(), a.end(), b.begin(), [](char x, char y) {
           return std::toupper(uint8_t(x)) == std::toupper(uint8_t(y));
         });
}

std::vector<std::string> Components(const std::string& path) {
  std::vector<std::string> parts;
  std::string part;
  // The added backslash closes the last component, so "T:\sub" and "T:\sub\" both give "T:" and
  // "sub".
  for (char c : path + "\\") {
    if (c != '\\') {
      part += c;
    } else if (!part.empty()) {
      parts.push_back(part);
      part.clear();
    }
  }
  return parts;
}

}  // namespace

FolderTree::FolderTree(View* owner, const Rect& bounds) : TreeListView(owner, 0, bounds) {}

bool FolderTree::LoadChildren(bool, TreeNodeRecord& record) {
  // An empty path makes FileDirectoryRead return the drives, which become the top level.
  const std::string dir = record.node ? NodePath(record.node) : "";
  for (const FileEntry& e : FileDirectoryRead(dir, "")) {
    if (e.flags & kEntryParent) continue;
    if (!(e.flags & (kEntryDirectory | kEntryDrive))) continue;
    TreeNodeRecord child;
    child.flags = kNodeRecordExpandable;  // known to have no folders once expanded
    child.expandable = 1;
    // The index is taken before the push, so it is the position the name is about to get. Names
    // are only appended, which keeps the indexes of existing nodes valid.
    child.data = uint32_t(names.size());
    names.push_back(e.name);
    TreeAddChild(this, record.node, false, child);
  }
  return true;
}

bool FolderTree::GetNodeCell(TreeNode* node, ListCellInfo& info, uint32_t request) {
  if (node->data >= names.size()) return false;
  // A click asks for marks and indent only, with no text buffer.
  if (!(request & kCellText)) return true;
  const std::string& name = names[node->data];
  info.textLength = OemToWideN(name.c_str(), info.textBuffer, int(name.size()), info.textSize - 1);
  return true;
}

bool FolderTree::EnterItem() {
  if (!focusedNode) return false;
  TreeToggleNode(this, focusedNode, kToggleSwitch);
  return true;
}

// Walks up to the node that has no parent and leaves that one out, as it stands for no folder.
// Null therefore gives an empty path, and "sub" under "T:" gives "T:\sub\".
std::string FolderTree::NodePath(const TreeNode* node) const {
  std::vector<const std::string*> parts;
  for (const TreeNode* n = node; n && n->parent; n = n->parent) parts.push_back(&names[n->data]);
  std::string path;
  for (auto it = parts.rbegin(); it != parts.rend(); ++it) path += **it + "\\";
  return path;
}

// Searches just the children already in the tree, so parent has to be expanded first.
TreeNode* FolderTree::FindChild(TreeNode* parent, const std::string& name) {
  for (TreeNode* c = TreeNodeFirstChild(this, parent); c; c = TreeNodeNextSibling(c))
    if (SameName(names[c->data], name)) return c;
  return nullptr;
}

// ---- the dialog

FolderDialogWindow::FolderDialogWindow(const char16_t* path, TextArg title, TextArg prompt, uint32_t flags)
    : Dialog(MakeRect(0, 0, kDialogWidth, kDialogHeight), title, (flags & kFileDlgTitleWide) ? kDialogTitleWide : 0) {
  options2 |= kOpt2CentreX | kOpt2CentreY;
  Rect client;
  GetClientRect(client);
  const int32_t right = RectWidth(client) - kMarginX;
  const int32_t bottom = RectHeight(client);
  int32_t top = 0;
  if (prompt) {
    DlgAddStaticText(this, MakeRect(kMarginX, 0, right, 1), prompt);
    top = 2;
  }
  // The tree ends one row above the two rows of buttons. Its rectangle is converted by hand
  // because it is inserted directly, not through a DlgAdd call.
  tree = new FolderTree(this, DialogClientToOwn(this, MakeRect(kMarginX, top, right, bottom - 3)));
  DialogInsertControl(this, tree);
  const int32_t ok = RectWidth(client) + 1 - kOkFromRight;
  DlgAddButton(this, MakeRect(ok, bottom - 2, ok + kButtonWidth, bottom), TextPtr("OK"), kButtonDefaultStyle, kCmdOk);
  DlgAddButton(this, MakeRect(ok + kCancelAfterOk, bottom - 2, ok + kCancelAfterOk + kButtonWidth, bottom),
               TextPtr("Cancel"), 0, kCmdCancel);
  char oem[kFilePathMax + 1] = {};
  if (path) WideToOem(path, oem, kFilePathMax);
  // A path without a drive is taken from the current directory.
  char current[kDosCurrentDirBytes + 1] = {};
  if (!DosGetCurrentDir(0, current)) current[0] = 0;
  std::string dir = current;
  if (!dir.empty() && dir.back() != '\\') dir += '\\';
  // An empty or overlong path falls back to the current directory. A bare "t:" becomes "T:\".
  if (!oem[0] || !FilePathJoin(dir, oem, &start)) start = dir;
  DialogSetInitialFocus(this, tree);
}

// Stops at the deepest folder that exists: for "T:\sub\gone" the focus lands on "sub". If the
// drive itself is not found, no node is focused here.
void FolderDialogWindow::OpenPath(const std::string& path) {
  TreeRebuild(tree);
  std::vector<std::string> parts = Components(path);
  if (parts.empty()) return;
  TreeNode* node = tree->FindChild(nullptr, parts[0]);
  for (size_t i = 1; node && i < parts.size(); ++i) {
    // Expanding loads the node's children, which FindChild needs on the next line.
    TreeToggleNode(tree, node, kToggleExpand);
    TreeNode* child = tree->FindChild(node, parts[i]);
    if (!child) break;
    node = child;
  }
  if (node) TreeFocusNode(tree, node, true);
}

void FolderDialogWindow::OnEvent(UiEvent& event) {
  // Opening sets every control up afresh: the tree is built after that.
  if (event.kind == kEventCommand && event.code() == kCmdDialogOpened) OpenPath(start);
  // Closing frees the nodes: the choice is taken as the dialog ends.
  if (event.kind == kEventCommand && event.code() == kCmdEnding && event.info() == kCmdOk)
    chosen = tree->focusedNode ? tree->NodePath(tree->focusedNode) : "";
  // Taken before the base class sees the key, so the focused tree cannot act on it. The key is
  // used up even when OK is not allowed.
  if (event.kind == kEventKeyDown && event.keyWord() == kKeyCtrlEnter) {
    UiEventClear(event, this);
    if (CommandAllowed(kCmdOk)) EndModal(kCmdOk);
    return;
  }
  Dialog::OnEvent(event);
}

// The buffer must hold kFilePathMax + 1 units. It is written only on success, so Cancel, an empty
// choice or a path that is too long leaves it as it was.
bool SelectDirectoryDialog(View* owner, char16_t* path, TextArg title, TextArg prompt, uint32_t flags) {
  if (!path) return false;
  auto* dialog = new FolderDialogWindow(path, title, prompt, flags);
  bool ok = DialogExecute(owner, dialog, nullptr, 0) == kCmdOk && !dialog->chosen.empty();
  if (ok) {
    const std::string& chosen = dialog->chosen;
    std::u16string wide(chosen.size() + 1, 0);
    const int n = OemToWideN(chosen.c_str(), wide.data(), int(chosen.size()), kFilePathMax);
    ok = n > 0 && int32_t(chosen.size()) <= kFilePathMax;
    if (ok) {
      std::copy_n(wide.data(), n, path);
      path[n] = 0;
    }
  }
  // Must come after the copy, because chosen refers to a string inside the dialog.
  ViewDestroy(dialog);
  return ok;
}

}  // namespace zova
