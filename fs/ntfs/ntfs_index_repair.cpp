#include "fs/ntfs/ntfs_index_repair.h"

#include <algorithm>
#include <set>

#include "base/endian.h"
#include "fs/common/ntfs_record.h"
#include "fs/ntfs/ntfs_attr_list.h"
#include "fs/ntfs/ntfs_attr_read.h"
#include "fs/ntfs/ntfs_dir_index.h"
#include "fs/ntfs/ntfs_index_edit.h"
#include "fs/ntfs/ntfs_index_node.h"
#include "fs/ntfs/ntfs_index_nodes.h"
#include "fs/ntfs/ntfs_mft.h"
#include "fs/ntfs/ntfs_reader.h"
#include "fs/ntfs/ntfs_write_attr.h"
#include "fs/ntfs/ntfs_write_flush.h"

namespace zova {
namespace {

constexpr size_t kEndBytes = 16;
constexpr size_t kSubNodeBytes = 8;
constexpr size_t kRootHeaderBytes = 32;  // the root's own header and its index header

using Entry = std::vector<uint8_t>;

std::u16string NameOf(const Entry& e) { return NtfsIndexEntryName(e).value_or(std::u16string()); }

// The names of one in-use base record that name the directory.
void CollectRecord(NtfsAttrTable& dir, NtfsAttrTable& file, std::vector<Entry>& entries, FsStatus& reported) {
  const std::vector<int32_t> names = NtfsFileNames(file);
  const uint16_t links = LoadLe16(file.record.data() + kNtfsFileLinkCount);
  if (names.size() != links && reported == kFsOk) reported = kFsNotMapped;
  const NtfsFileNameInfo info = NtfsFileInfo(file);
  const uint64_t parent = NtfsFileRef(dir.baseRecord.number, dir.baseSequence);
  for (const int32_t i : names) {
    const std::vector<uint8_t> value = NtfsFileNameValue(file, i);
    if (value.empty() || NtfsFileNameParent(value) != parent) continue;
    entries.push_back(NtfsMakeIndexEntry(file.baseRecord.number, file.baseSequence, value, &info));
  }
}

// The blocks the old index's tree names; false when its walk fails.
bool OldTreeBlocks(NtfsAttrTable& dir, std::set<int64_t>& blocks, uint32_t vcnsPerBlock) {
  NtfsDirIndexSource source(dir);
  NtfsIndexCursor c;
  FsStatus s = kFsOk;
  if (!NtfsIndexOpenDir(c, source, ReadOptions{}, s)) return s == kFsOk;
  do {
    if (c.vcn >= 0) blocks.insert(c.vcn / vcnsPerBlock);
    for (const NtfsIndexLevel& l : c.levels)
      if (l.vcn >= 0) blocks.insert(l.vcn / vcnsPerBlock);
  } while (NtfsIndexNext(c, s));
  return s == kFsOk;
}

// Block numbers the new index must not take: every block of the old tree;
// when that tree cannot be walked, every block of the allocation.
std::vector<int64_t> BlocksToAvoid(NtfsIndexEdit& edit) {
  std::set<int64_t> blocks;
  if (!OldTreeBlocks(edit.dir, blocks, edit.vcnsPerBlock)) {
    blocks.clear();
    const NtfsAttrEntry* alloc = NtfsIndexAttr(edit.dir, kNtfsAttrIndexAllocation);
    const int64_t count = alloc ? (alloc->fields.allocatedSize + edit.blockSize - 1) / edit.blockSize : 0;
    for (int64_t k = 0; k < count; ++k) blocks.insert(k);
  }
  return std::vector<int64_t>(blocks.begin(), blocks.end());
}

// One level of the new tree: its nodes' entries (each ending with its end
// entry), their block numbers, and the entries that go up between them.
struct Level {
  std::vector<Entry> items;      // in order, without sub-nodes
  std::vector<int64_t> children;  // inner levels: items.size() + 1 sub-node VCNs
};

// Writes the nodes of one level into new blocks; next receives the entries
// that go up and the blocks' VCNs.
FsStatus WriteLevel(NtfsIndexEdit& edit, const Level& level, const std::vector<int64_t>& avoid,
                    std::vector<int64_t>& taken, Level& next) {
  const bool inner = !level.children.empty();
  const size_t n = level.items.size();
  const size_t subBytes = inner ? kSubNodeBytes : 0;
  NtfsIndexNode probe{0, NtfsInitIndexBlock(edit.blockSize, 0), 0};
  const size_t room = edit.blockSize - NtfsNodeFirst(probe) - kEndBytes - subBytes;
  next = Level();
  for (size_t i = 0; i <= n;) {
    size_t j = i, bytes = 0;
    while (j < n && bytes + level.items[j].size() + subBytes <= room) bytes += level.items[j++].size() + subBytes;
    if (j < n && j == i) return kFsNotSupported;  // an entry larger than a block
    if (j + 1 == n) {
      if (j - i < 2) return kFsNotSupported;
      --j;  // the next node must hold an entry
    }
    std::vector<uint8_t> body;
    for (size_t k = i; k < j; ++k) {
      const Entry e = inner ? NtfsEntryWithSubNode(level.items[k], level.children[k]) : level.items[k];
      body.insert(body.end(), e.begin(), e.end());
    }
    const Entry end = NtfsIndexEndEntry(inner ? level.children[j] : -1);
    body.insert(body.end(), end.begin(), end.end());
    std::vector<int64_t> avoided = avoid;
    avoided.insert(avoided.end(), taken.begin(), taken.end());
    std::sort(avoided.begin(), avoided.end());
    NtfsIndexNode block;
    FsStatus s = NtfsAllocIndexBlockAvoiding(edit, block, avoided);
    if (s != kFsOk) return s;
    taken.push_back(block.vcn / edit.vcnsPerBlock);
    const size_t first = NtfsNodeFirst(block);
    std::copy(body.begin(), body.end(), block.bytes.begin() + ptrdiff_t(first));
    NtfsNodeSetUsed(block, first + body.size());
    if (inner) block.bytes[kNtfsIndxHeader + kNtfsIndexFlagsAt] |= kNtfsIndexHasSubNodes;
    if ((s = NtfsWriteIndexNode(edit, block)) != kFsOk) return s;
    next.children.push_back(block.vcn);
    if (j >= n) break;
    next.items.push_back(level.items[j]);
    i = j + 1;
  }
  return kFsOk;
}

// A root holding these entries and its end entry (with sub-node top, or
// none for -1).
std::vector<uint8_t> RootWith(const NtfsReader& reader, const std::vector<Entry>& entries, int64_t top) {
  std::vector<uint8_t> root = NtfsMakeEmptyIndexRoot(reader);
  root.resize(kRootHeaderBytes);
  for (const Entry& e : entries) root.insert(root.end(), e.begin(), e.end());
  const Entry end = NtfsIndexEndEntry(top);
  root.insert(root.end(), end.begin(), end.end());
  StoreLe32(root.data() + kNtfsRootHeader + kNtfsIndexLengthAt, uint32_t(root.size() - kNtfsRootHeader));
  StoreLe32(root.data() + kNtfsRootHeader + kNtfsIndexAllocatedAt, uint32_t(root.size() - kNtfsRootHeader));
  if (top >= 0) root[kNtfsRootHeader + kNtfsIndexFlagsAt] = kNtfsIndexHasSubNodes;
  return root;
}

FsStatus WriteRoot(NtfsAttrTable& dir, const std::vector<uint8_t>& root) {
  if (NtfsAttrFind(&dir, kNtfsAttrIndexRoot, kNtfsNameI30) < 0) {
    int32_t index = -1;
    const FsStatus s = NtfsFileAddResidentAttr(dir, kNtfsAttrIndexRoot, kNtfsNameI30, root, index);
    return s == kFsOk ? s : kFsNotMapped;
  }
  NtfsAttrEntry* e = NtfsIndexAttr(dir, kNtfsAttrIndexRoot);
  if (!e) return kFsNotMapped;
  FsStatus s = NtfsAttrSetSize(dir, *e, int64_t(root.size()));
  if (s != kFsOk) return s;
  return NtfsAttrWriteAll(dir, *e, root, 0);
}

// The whole new tree in new blocks; top is the VCN the root points to.
FsStatus WriteTree(NtfsIndexEdit& edit, const std::vector<Entry>& entries, std::vector<int64_t>& taken, int64_t& top) {
  const std::vector<int64_t> avoid = BlocksToAvoid(edit);
  Level level{entries, {}};
  for (;;) {
    Level next;
    const FsStatus s = WriteLevel(edit, level, avoid, taken, next);
    if (s != kFsOk) return s;
    if (next.items.empty()) {
      top = next.children.front();
      return kFsOk;
    }
    level = std::move(next);
  }
}

// The allocation keeps its whole blocks and reaches past the new ones.
void TrimAllocation(NtfsIndexEdit& edit, const std::vector<int64_t>& taken) {
  NtfsAttrEntry* alloc = NtfsIndexAttr(edit.dir, kNtfsAttrIndexAllocation);
  if (!alloc) return;
  const int64_t s = edit.blockSize;
  int64_t size = alloc->DataSize() / s * s;
  for (const int64_t k : taken) size = std::max(size, (k + 1) * s);
  if (size == alloc->DataSize()) return;
  alloc->fields.dataSize = size;
  alloc->fields.initializedSize = std::min(alloc->fields.initializedSize, size);
  alloc->state = NtfsEntryState::kChanged;
}

// The directory's $BITMAP with only these blocks marked.
FsStatus KeepOnly(NtfsIndexEdit& edit, const std::vector<int64_t>& taken) {
  NtfsAttrEntry* bitmap = NtfsIndexAttr(edit.dir, kNtfsAttrBitmap);
  if (!bitmap) return kFsOk;
  std::vector<uint8_t> bits(size_t(bitmap->DataSize()), 0);
  for (const int64_t k : taken)
    if (size_t(k / 8) < bits.size()) bits[size_t(k / 8)] |= uint8_t(1u << (k % 8));
  return NtfsAttrWriteAll(edit.dir, *bitmap, bits, 0);
}

FsStatus Rebuild(NtfsIndexEdit& edit, const std::vector<Entry>& entries, std::vector<int64_t>& taken) {
  NtfsAttrTable& dir = edit.dir;
  const NtfsReader& reader = *dir.reader;
  const bool hadAllocation = NtfsAttrFind(&dir, kNtfsAttrIndexAllocation, kNtfsNameI30) >= 0;
  if (entries.empty() || !hadAllocation) {
    const FsStatus s = WriteRoot(dir, RootWith(reader, entries, -1));
    if (s != kFsRecordFull) return s;
  }
  // A large index: the root points to the new tree.
  FsStatus s = WriteRoot(dir, RootWith(reader, {}, -1));
  if (s != kFsOk) return s;
  int64_t top = -1;
  if ((s = WriteTree(edit, entries, taken, top)) != kFsOk) return s;
  TrimAllocation(edit, taken);
  return WriteRoot(dir, RootWith(reader, {}, top));
}

}  // namespace

FsStatus NtfsReindexFromMft(NtfsAttrTable& dir, std::vector<Entry>& entries, FsStatus& reported) {
  NtfsReader& reader = *dir.reader;
  entries.clear();
  reported = kFsOk;
  std::vector<uint8_t> record(reader.mftRecordSize, 0);
  for (int64_t n = 0; n < reader.mftRecordCount; ++n) {
    FsStatus s = kFsOk;
    const bool usable = NtfsReadMftRecord(reader, n, record, s, ReadOptions{}, 0);
    if (s == kFsIoError || s == kFsAborted || s == kFsSkipped) return s;
    if (!usable || !NtfsRecordIsInUse(record) || !NtfsRecordIsBase(record)) continue;
    NtfsAttrTable file;
    if (!NtfsAttrTableOpen(file, reader, NtfsRecordRef{-1, uint32_t(n)}, s, ReadOptions{}, 0)) {
      if (reported == kFsOk) reported = s != kFsOk ? s : kFsNotMapped;
      continue;
    }
    CollectRecord(dir, file, entries, reported);
  }
  const std::span<const char16_t> upcase = reader.upcase;
  std::stable_sort(entries.begin(), entries.end(), [&](const Entry& a, const Entry& b) {
    const std::u16string na = NameOf(a), nb = NameOf(b);
    const int c = NtfsNameCompareUpcase(upcase, na, nb);
    return c != 0 ? c < 0 : Utf16NameCompare(na, nb) < 0;
  });
  return kFsOk;
}

FsStatus NtfsRepairDirectory(NtfsAttrTable& dir) {
  std::vector<Entry> entries;
  FsStatus reported = kFsOk;
  FsStatus s = NtfsReindexFromMft(dir, entries, reported);
  if (s != kFsOk) return s;
  const NtfsAttrTable saved = dir;
  NtfsIndexEdit edit(dir);
  std::vector<int64_t> taken;
  s = Rebuild(edit, entries, taken);
  if (s == kFsOk) {
    StoreLe16(dir.record.data() + kNtfsFileFlags, uint16_t(NtfsRecordFlags(dir.record) | kNtfsRecordDirectory));
    s = NtfsFileFlush(dir);
  }
  if (s != kFsOk) {
    dir = saved;
    return s;
  }
  // The record names the new index: the old blocks go.
  if ((s = KeepOnly(edit, taken)) == kFsOk) s = NtfsFileFlush(dir);
  return s != kFsOk ? s : reported;
}

}  // namespace zova
