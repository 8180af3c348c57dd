#include "volume/vfs_node_text.h"

#include <algorithm>
#include <cstring>
#include <vector>

#include "base/format.h"
#include "base/msgtext.h"
#include "base/name_controls.h"
#include "base/strings.h"

namespace zova {

namespace {

constexpr int32_t kWideNumberNodes = 100000;  // from here node numbers take 6 digits
constexpr int32_t kNarrowDigits = 5;
constexpr int32_t kWideDigits = 6;
constexpr uint32_t kNamedContent = kVfsGroupNormal | kVfsGroupFound;
constexpr char16_t kEllipsis[] = u"...";
constexpr int32_t kEllipsisChars = 3;

int32_t Terminate(char16_t* out, int32_t capacity) {
  if (capacity >= 0) out[0] = 0;
  return 0;
}

// Appends at most what fits below capacity; returns the new length.
int32_t Append(char16_t* out, int32_t len, const char16_t* text, int32_t capacity) {
  if (len >= capacity) return len;
  return len + WStrLCopy(out + len, text, capacity - len);
}

int32_t CopyName(const VfsName& name, char16_t* out, int32_t capacity) {
  const int32_t n = std::clamp<int32_t>(name.length, 0, std::max(capacity, 0));
  std::memcpy(out, name.chars, size_t(n) * sizeof(char16_t));
  out[n] = 0;
  for (int32_t i = 0; i < n && out[i] == 0; ++i) out[i] = u'_';
  return n;
}

int32_t VolumeCaption(const VfsTree& tree, char16_t* out, int32_t capacity) {
  int32_t len = Append(out, 0, tree.volumeLongName, capacity);
  if (tree.volumeShortName[0] != 0) {
    len = Append(out, len, u" - ", capacity);
    len = Append(out, len, tree.volumeShortName, capacity);
  }
  return len;
}

}  // namespace

int32_t VfsTree::VfsSyntheticName(int32_t node, char16_t* out, int32_t capacity) {
  if (!InRange(node)) return Terminate(out, capacity);
  ArgRecord args;
  if (Flags(node) & kVfsDetached) {
    args.i32(Node(node).key1).u32(uint32_t(Node(node).key2) & 0xFFFF);
    return FormatWide(out, "[file%l-%l]", args, capacity);
  }
  args.i32(NodeCount() >= kWideNumberNodes ? kWideDigits : kNarrowDigits).i32(node);
  return FormatWide(out, (Flags(node) & kNamedContent) ? "$F%0*ld" : "$R%0*ld", args, capacity);
}

void VfsSetNodeName(VfsTree& tree, int32_t node, const VfsName* name) {
  if (!tree.InRange(node)) return;
  VfsUpdate update(tree);
  VfsNameRef& ref = tree.Node(node).name;
  tree.Names().VfsNameFree(ref);
  if (name) ref = tree.Names().VfsNameAdd(*name);
}

void VfsSwapNodes(VfsTree& tree, int32_t a, int32_t b, bool withDates) {
  if (!tree.InRange(a) || !tree.InRange(b)) return;
  VfsUpdate update(tree);
  std::swap(tree.Node(a).name, tree.Node(b).name);
  if (withDates) std::swap(tree.Attr(a).dates, tree.Attr(b).dates);
}

int32_t VfsNodeCaption(VfsTree& tree, int32_t node, char16_t* out, VfsDatePair* dates, int32_t capacity) {
  if (capacity < 0) return 0;
  if (dates) *dates = VfsDatePair();
  switch (node) {
    case kVfsVolumeNode: return VolumeCaption(tree, out, capacity);
    case kVfsRootNode: return Append(out, Terminate(out, capacity), u"$Root", capacity);
    case kVfsAllFoundNode: return TextCopyWide(out, kMsgAllFoundFolder, capacity);
    case kVfsOtherResultsNode: return TextCopyWide(out, kMsgOtherResultsFolder, capacity);
    default: break;
  }
  VfsUpdate update(tree);
  if (tree.InRange(node) && tree.Node(node).key1 == kVfsKindAlias && tree.Node(node).name == 0)
    node = tree.Node(node).key2;
  if (!tree.InRange(node) || node == kVfsVolumeNode) return Terminate(out, capacity);
  if (dates) *dates = tree.Attr(node).dates;
  if (tree.Node(node).name != 0) return CopyName(tree.Names().VfsNameAt(tree.Node(node).name), out, capacity);
  return tree.VfsSyntheticName(node, out, capacity);
}

int32_t VfsNodeName(VfsTree& tree, int32_t node, char16_t* out, int32_t capacity) {
  return VfsNodeCaption(tree, node, out, nullptr, capacity);
}

int32_t VfsEntryName(const VfsTree& tree, VfsItemId id, char16_t* out, int32_t* value, int32_t capacity) {
  *value = -1;
  Terminate(out, capacity);
  if (VfsItemIsNode(id) || id.node < 1 || !VfsEntryInRange(tree, id.node, id.entry)) return 0;
  const VfsListEntry& e = tree.Row(id.node).entries.At(id.entry);
  if (VfsCodeOf(int32_t(e.word)) != kVfsCodeNamedEntry) return 0;
  *value = e.value;
  if (e.name == 0) return 0;
  return CopyName(tree.Names().VfsNameAt(e.name), out, capacity);
}

int32_t VfsNodeShownName(VfsTree& tree, int32_t node, char16_t* out, int32_t capacity) {
  return ShowNameControls(out, VfsNodeName(tree, node, out, capacity), capacity);
}

int32_t VfsNodePath(VfsTree& tree, int32_t node, char16_t* out, bool includeNode, int32_t capacity) {
  if (capacity <= 0) return Terminate(out, capacity);
  int32_t n = includeNode ? node : (tree.InRange(node) ? tree.Node(node).parent : -1);
  std::vector<int32_t> chain;
  while (tree.InRange(n) && n != kVfsVolumeNode && int32_t(chain.size()) < kVfsPathMaxLevels) {
    chain.push_back(n);
    n = tree.Node(n).parent;
  }
  if (chain.empty()) return Append(out, Terminate(out, capacity), u"\\", capacity);
  int32_t len = Terminate(out, capacity);
  if (tree.InRange(n) && n != kVfsVolumeNode) len = Append(out, len, kEllipsis, capacity);
  for (auto it = chain.rbegin(); it != chain.rend() && len < capacity; ++it) {
    len = Append(out, len, u"\\", capacity);
    if (len < capacity) len += VfsNodeShownName(tree, *it, out + len, capacity - len);
  }
  if (len >= capacity && capacity >= kEllipsisChars) WStrLCopy(out + len - kEllipsisChars, kEllipsis, kEllipsisChars);
  return len;
}

int32_t VfsItemPath(VfsTree& tree, VfsItemId id, char16_t* out, bool includeNode, int32_t capacity) {
  if (!VfsNodeIsValid(tree, id.node)) return Terminate(out, capacity);
  return VfsNodePath(tree, id.node, out, VfsItemIsNode(id) ? includeNode : true, capacity);
}

void VfsDefaultItemEntry(VfsTree& tree, VfsItemId id, VfsEntryRecord* record, int32_t recordSize) {
  std::memset(static_cast<void*>(record), 0, size_t(std::max<int32_t>(recordSize, int32_t(sizeof(VfsEntryRecord)))));
  record->id = id;
  if (!VfsItemIsNode(id)) {
    WStrLCopy(record->name, u"?", kVfsEntryNameMax);
    return;
  }
  record->attributes = kVfsAttrFolder;
  VfsDatePair dates;
  VfsNodeCaption(tree, id.node, record->name, &dates, kVfsEntryNameMax);
  record->firstDate = dates.first;
  record->lastDate = dates.last;
}

}  // namespace zova
