#include "fs/ntfs/ntfs_index_insert.h"

#include <optional>

#include "base/endian.h"
#include "fs/common/ntfs_record.h"
#include "fs/ntfs/ntfs_attr_table.h"
#include "fs/ntfs/ntfs_dir_index.h"
#include "fs/ntfs/ntfs_index_node.h"
#include "fs/ntfs/ntfs_reader.h"
#include "fs/ntfs/ntfs_write_attr.h"
#include "fs/ntfs/ntfs_write_flush.h"

namespace zova {
namespace {

constexpr size_t kEndWithSubNodeBytes = 24;

bool HasAllocation(NtfsAttrTable& dir) { return NtfsAttrFind(&dir, kNtfsAttrIndexAllocation, kNtfsNameI30) >= 0; }

// The root's entries all move to a new block; the root keeps one end entry
// that points to it.
FsStatus SplitRoot(NtfsIndexEdit& edit, NtfsIndexNode& root) {
  NtfsAttrTable& dir = edit.dir;
  const size_t first = NtfsNodeFirst(root), used = NtfsNodeUsed(root);
  const std::vector<uint8_t> moved(root.bytes.begin() + ptrdiff_t(first), root.bytes.begin() + ptrdiff_t(used));
  NtfsIndexNode probe{0, NtfsInitIndexBlock(edit.blockSize, 0), 0};
  if (moved.size() > edit.blockSize - NtfsNodeFirst(probe)) return kFsNotSupported;
  // The record makes room for $INDEX_ALLOCATION and $BITMAP first.
  const int32_t r = NtfsAttrFind(&dir, kNtfsAttrIndexRoot, kNtfsNameI30);
  FsStatus s = r < 0 ? kFsNotMapped : NtfsAttrSetSize(dir, dir.entries[size_t(r)], int64_t(first + kEndWithSubNodeBytes));
  if (s != kFsOk) return s;
  NtfsIndexNode block;
  if ((s = NtfsAllocIndexBlock(edit, block)) != kFsOk) return s;
  NtfsNodeFill(block, moved);
  NtfsNodeSetLarge(block, NtfsNodeHasSubNodes(root));
  if ((s = NtfsWriteIndexNode(edit, block)) != kFsOk) return s;
  root.bytes.resize(first);
  root.bytes.resize(first + kEndWithSubNodeBytes, 0);
  const std::vector<uint8_t> end = NtfsIndexEndEntry(block.vcn);
  std::copy(end.begin(), end.end(), root.bytes.begin() + ptrdiff_t(first));
  NtfsNodeSetUsed(root, first + end.size());
  NtfsNodeSetLarge(root, true);
  return NtfsWriteIndexNode(edit, root);
}

struct Split {
  std::vector<uint8_t> promoted;
  int64_t vcn = -1;  // the new block; -1 when the node did not split
};

// The upper half of an overfull block moves to a new block (written); the
// entry before it goes up with the node as its sub-node, and the node, now
// the lower half, waits to be written after its parent.
FsStatus NtfsSplitIndexNode(NtfsIndexEdit& edit, NtfsIndexNode& node, Split& split) {
  const size_t used = NtfsNodeUsed(node);
  std::vector<size_t> at;
  for (size_t e = NtfsNodeFirst(node);; e += NtfsNodeEntry(node, e).size()) {
    at.push_back(e);
    if (!NtfsIndexEntryNotLast(NtfsNodeEntry(node, e))) break;
  }
  size_t k = 1;
  while (k + 1 < at.size() && at[k] < used / 2) ++k;
  if (k + 1 >= at.size()) --k;  // the new block holds a real entry
  if (k < 1) return kFsNotMapped;
  NtfsIndexNode block;
  FsStatus s = NtfsAllocIndexBlock(edit, block);
  if (s != kFsOk) return s;
  const size_t moved = used - at[k];
  if (moved > edit.blockSize - NtfsNodeFirst(block)) return kFsNotMapped;
  NtfsNodeFill(block, std::span<const uint8_t>(node.bytes).subspan(at[k], moved));
  NtfsNodeSetLarge(block, NtfsNodeHasSubNodes(node));
  if ((s = NtfsWriteIndexNode(edit, block)) != kFsOk) return s;
  const std::span<uint8_t> up = NtfsNodeEntry(node, at[k - 1]);
  const int64_t oldSub = NtfsIndexEntryHasChild(up) ? NtfsIndexEntrySubNode(up) : -1;
  split.promoted = NtfsEntryWithSubNode(up, node.vcn);
  split.vcn = block.vcn;
  const std::vector<uint8_t> end = NtfsIndexEndEntry(oldSub);
  std::fill(node.bytes.begin() + ptrdiff_t(at[k - 1]), node.bytes.end(), uint8_t(0));
  node.bytes.resize(edit.blockSize, 0);
  std::copy(end.begin(), end.end(), node.bytes.begin() + ptrdiff_t(at[k - 1]));
  NtfsNodeSetUsed(node, at[k - 1] + end.size());
  return kFsOk;
}

FsStatus NtfsInsertIntoNode(NtfsIndexEdit& edit, NtfsIndexNode& node, std::span<const uint8_t> entry, Split& split) {
  NtfsNodeInsert(node, node.at, entry);
  const size_t used = NtfsNodeUsed(node);
  if (node.vcn >= 0) return used <= edit.blockSize ? NtfsWriteIndexNode(edit, node) : NtfsSplitIndexNode(edit, node, split);
  if (!HasAllocation(edit.dir)) {
    const FsStatus s = NtfsWriteIndexNode(edit, node);
    if (s != kFsRecordFull) return s;
  }
  return SplitRoot(edit, node);
}

}  // namespace

// Inserts entry at the path's last node and carries splits up; nodes that
// were split are written after the parent that names their new halves.
FsStatus NtfsInsertEntryUp(NtfsIndexEdit& edit, NtfsIndexPath& path, std::vector<uint8_t> entry) {
  size_t level = path.size() - 1;
  std::vector<size_t> waiting;
  for (;;) {
    Split split;
    FsStatus s = NtfsInsertIntoNode(edit, path[level], entry, split);
    if (s != kFsOk) return s;
    if (split.vcn < 0) break;
    waiting.push_back(level);
    if (level == 0) return kFsNotMapped;
    --level;
    NtfsIndexNode& parent = path[level];
    NtfsEntrySetSubNode(NtfsNodeEntry(parent, parent.at), split.vcn);
    entry = std::move(split.promoted);
  }
  if (waiting.empty()) return kFsOk;
  if (path[level].vcn < 0) {
    const FsStatus s = NtfsFileFlush(edit.dir);
    if (s != kFsOk) return s;
    edit.flushed = true;
  }
  for (auto it = waiting.rbegin(); it != waiting.rend(); ++it) {
    const FsStatus s = NtfsWriteIndexNode(edit, path[*it]);
    if (s != kFsOk) return s;
  }
  return kFsOk;
}

FsStatus NtfsInsertAtCursor(NtfsIndexEdit& edit, NtfsIndexCursor& c, std::vector<uint8_t> entry) {
  FsStatus s = kFsOk;
  while (c.comparison == 1)
    if (!NtfsIndexNext(c, s)) return s != kFsOk ? s : kFsNotMapped;
  if (c.comparison == 0) return kFsExists;
  NtfsIndexPath path;
  if ((s = NtfsPathFromCursor(edit, c, path)) != kFsOk) return s;
  return NtfsInsertEntryUp(edit, path, std::move(entry));
}

FsStatus NtfsInsertByKey(NtfsIndexEdit& edit, std::vector<uint8_t> entry) {
  const std::optional<std::u16string> name = NtfsIndexEntryName(entry);
  if (!name || name->empty()) return kFsNotMapped;
  NtfsDirIndexSource source(edit.dir);
  NtfsIndexCursor c;
  FsStatus s = kFsOk;
  if (!NtfsIndexOpenDir(c, source, ReadOptions{}, s, *name)) return s != kFsOk ? s : kFsNotMapped;
  return NtfsInsertAtCursor(edit, c, std::move(entry));
}

}  // namespace zova
