#include "volume/vfs_tree.h"

#include <algorithm>

#include "base/strings.h"
#include "volume/navigator.h"
#include "volume/reader.h"
#include "volume/vfs_content.h"
#include "volume/vfs_limits.h"

namespace zova {

namespace {

constexpr int64_t kNodeTableLimit = 0x7FFEFFF;

void FreeNodeLists(VfsTree& tree, int32_t node) {
  VfsNodeRow& row = tree.Row(node);
  tree.Names().VfsNameFree(row.node.name);
  VfsFreeEntryNames(tree, node);
  VfsEntryListFree(row.entries);
  row.children.Free();
}

}  // namespace

VfsTree::VfsTree(const VfsTreeSource& source, int32_t entryRecordSize)
    : fsType(source.fsType),
      device(source.device),
      reader(source.reader),
      editorFile(source.editorFile),
      entryRecordSize_(std::max<int32_t>(entryRecordSize, int32_t(sizeof(VfsEntryRecord)))) {
  WStrLCopy(volumeLongName, u"$Volume", kVfsVolumeNameUnits - 1);
  cache_ = std::make_unique<ItemCache>(this, entryRecordSize_);
}

// A base destructor cannot reach an override: classes that clear more than
// the tree's tables do so in their own destructors.
VfsTree::~VfsTree() { VfsTree::VfsClearTree(); }

uintptr_t VfsTree::VfsHandleCommand(View*, uint16_t, uintptr_t info) { return info; }

uintptr_t VfsTree::VfsHandleQuery(uint16_t, uintptr_t) { return 0; }

bool VfsTree::VfsDescribeVolume(VolumeDescription&) { return false; }

int64_t VfsTree::VfsVolumeStartLba() { return VfsReaderVolumeExtent(*this, false).start; }

void VfsTree::VfsEnableCommands(Menu* menu) {
  if (reader) reader->Navigator().AddNavigationMenuItems(menu);
}

ByteSpan VfsReaderVolumeExtent(VfsTree& tree, bool clamp) {
  return tree.reader ? tree.reader->FsReaderGetVolumeExtent(clamp) : ByteSpan{};
}

VfsReadResult VfsTree::VfsReadEntry(VfsItemId, VfsEntryRecord&, int32_t, intptr_t) { return VfsReadResult(); }

void VfsTree::VfsClearTree() {
  VfsUpdate update(*this);
  for (int32_t node = NodeCount() - 1; node >= 0; --node) FreeNodeLists(*this, node);
  rowChunks_.clear();
  rowChunks_.shrink_to_fit();
  nodeCount_ = 0;
  nodeCapacity_ = 0;
  groupCount_ = 0;
  mainKeyIndex_.Clear();
  aliasIndex_.Clear();
  cache_->ItemCacheClear();
}

void VfsTree::ReserveNodeRow() {
  if (nodeCount_ < nodeCapacity_) return;
  const int64_t next = VfsGrowthStep(nodeCapacity_);
  if (next >= kNodeTableLimit) throw VfsLimitError(kVfsMaxStructText);
  nodeCapacity_ = int32_t(next);
}

int32_t VfsTree::AppendNodeRow(const VfsNode& node, const VfsNodeAttr& attr) {
  ReserveNodeRow();
  if ((size_t(nodeCount_) & kRowChunkMask) == 0)
    rowChunks_.push_back(std::make_unique<VfsNodeRow[]>(kRowChunkMask + 1));
  VfsNodeRow& row = Row(nodeCount_++);
  row.node = node;
  row.node.parent = -1;
  row.attr = attr;
  if (attr.flags & kVfsGroups) ++groupCount_;
  return nodeCount_ - 1;
}

void VfsBeginUpdate(VfsTree& tree) { ++tree.updateDepth; }

void VfsEndUpdate(VfsTree& tree) {
  if (tree.updateDepth > 0) --tree.updateDepth;
}

void NameRecordSet(VfsTree& tree, const char16_t* longName, const char16_t* shortName) {
  if (longName) WStrLCopy(tree.volumeLongName, longName, kVfsVolumeNameUnits - 1);
  if (shortName) WStrLCopy(tree.volumeShortName, shortName, kVfsVolumeShortUnits - 1);
}

bool VfsIsBusy(const VfsTree& tree) { return tree.entriesUnavailable || tree.busyMode; }

namespace {

void ResumeReads(VfsTree& tree) {
  ItemCache& cache = tree.Cache();
  if (cache.suspendCount <= 0) return;
  if (--cache.suspendCount == 0 && cache.refused) {
    cache.refused = false;
    tree.VfsListingChanged();
  }
}

}  // namespace

bool VfsSetBusyMode(VfsTree& tree, bool on) {
  if (on == bool(tree.busyMode)) return false;
  if (on) {
    if (tree.entriesUnavailable) return false;
    tree.busyMode = 1;
    ++tree.Cache().suspendCount;
    return true;
  }
  tree.busyMode = 0;
  ResumeReads(tree);
  return true;
}

bool VfsSuspendRefresh(VfsTree& tree) {
  if (tree.Cache().suspendCount != 0) return false;
  tree.Cache().suspendCount = 1;
  return true;
}

void VfsResumeRefresh(VfsTree& tree) { ResumeReads(tree); }

void VfsNoteChange(VfsTree& tree, int32_t, int32_t, bool, bool content, bool marks) {
  if (content) tree.pendingContentChange = 1;
  if (marks) tree.pendingMarkChange = 1;
}

VfsChanges VfsTakeChanges(VfsTree& tree) {
  if (tree.busyMode) return VfsChanges();
  VfsChanges changes{tree.pendingContentChange != 0, tree.pendingMarkChange != 0};
  tree.pendingContentChange = 0;
  tree.pendingMarkChange = 0;
  return changes;
}

bool VfsNodeIsValid(const VfsTree& tree, int32_t node) {
  if (!tree.InRange(node) || (tree.Flags(node) & kVfsDetached)) return false;
  // Parent chains are acyclic by construction; the bound only guards a
  // damaged table.
  for (int32_t steps = 0; steps <= tree.NodeCount(); ++steps) {
    if (node == kVfsVolumeNode) return true;
    node = tree.Node(node).parent;
    if (!tree.InRange(node)) return false;
  }
  return false;
}

bool VfsEntryInRange(const VfsTree& tree, int32_t node, int32_t entry) {
  return tree.InRange(node) && entry >= 0 && entry < tree.Row(node).entries.Count();
}

bool VfsEntryIsValid(const VfsTree& tree, int32_t node, int32_t entry) {
  return VfsNodeIsValid(tree, node) && VfsEntryInRange(tree, node, entry) &&
         !(tree.Row(node).entries.At(entry).word & kVfsEntryInvalid);
}

bool VfsItemExists(const VfsTree& tree, VfsItemId id) {
  return VfsItemIsNode(id) ? VfsNodeIsValid(tree, id.node) : VfsEntryIsValid(tree, id.node, id.entry);
}

bool VfsItemIsValid(const VfsTree& tree, VfsItemId id) {
  return VfsItemIsNode(id) ? VfsNodeIsValid(tree, id.node) : VfsEntryInRange(tree, id.node, id.entry);
}

}  // namespace zova
