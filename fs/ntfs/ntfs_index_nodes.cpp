#include "fs/ntfs/ntfs_index_nodes.h"

#include <algorithm>
#include <cstring>

#include "base/endian.h"
#include "fs/common/ntfs_fixup.h"
#include "fs/common/ntfs_record.h"
#include "fs/ntfs/ntfs_attr_list.h"
#include "fs/ntfs/ntfs_attr_read.h"
#include "fs/ntfs/ntfs_dir_index.h"
#include "fs/ntfs/ntfs_index_node.h"
#include "fs/ntfs/ntfs_protect.h"
#include "fs/ntfs/ntfs_reader.h"
#include "fs/ntfs/ntfs_write_attr.h"
#include "fs/ntfs/ntfs_write_flush.h"

namespace zova {
namespace {

constexpr size_t kSubNodeBytes = 8;
constexpr size_t kEndBytes = 16;
constexpr int64_t kBitmapStep = 8;
constexpr int64_t kMaxBitmapBytes = int64_t(1) << 32;
constexpr uint32_t kNoParent = 0xFFFFFFFF;

size_t HeaderAt(const NtfsIndexNode& n) { return n.vcn < 0 ? kNtfsRootHeader : kNtfsIndxHeader; }

// The $INDEX_ALLOCATION and $BITMAP of a directory that has none yet.
FsStatus MakeAllocation(NtfsIndexEdit& edit) {
  NtfsAttrTable& dir = edit.dir;
  int32_t index = -1;
  FsStatus s = NtfsFileAddResidentAttr(dir, kNtfsAttrIndexAllocation, kNtfsNameI30, {}, index);
  if (s != kFsOk) return s;
  const std::vector<uint8_t> bits(kBitmapStep, 0);
  if ((s = NtfsFileAddResidentAttr(dir, kNtfsAttrBitmap, kNtfsNameI30, bits, index)) != kFsOk) return s;
  NtfsAttrEntry* alloc = NtfsIndexAttr(dir, kNtfsAttrIndexAllocation);
  if (!alloc) return kFsNotMapped;
  return NtfsAttrMakeNonResident(dir, *alloc, edit.blockSize);
}

// The first block number that is free in the bitmap and not avoided;
// behind the allocation's blocks, the next one after them.
int64_t FreeBlock(const std::vector<uint8_t>& bits, int64_t blocks, std::span<const int64_t> avoid) {
  for (int64_t k = 0; k < int64_t(bits.size()) * 8; ++k) {
    if (k >= blocks) break;
    if (!(bits[size_t(k / 8)] & (1u << (k % 8))) && !std::binary_search(avoid.begin(), avoid.end(), k)) return k;
  }
  int64_t k = blocks;
  while (std::binary_search(avoid.begin(), avoid.end(), k)) ++k;
  return k;
}

}  // namespace

NtfsAttrEntry* NtfsIndexAttr(NtfsAttrTable& dir, uint32_t type) {
  FsStatus s = kFsOk;
  return NtfsAttrOpen(dir, type, kNtfsNameI30, s, ReadOptions{});
}

NtfsIndexEdit::NtfsIndexEdit(NtfsAttrTable& directory) : dir(directory) {
  const NtfsReader& r = *dir.reader;
  blockSize = r.indexRecordSize;
  vcnsPerBlock = NtfsVolumeVcnsPerIndexBlock(r);
  NtfsIndexNode root;
  if (NtfsReadIndexRoot(*this, root) == kFsOk && root.bytes.size() > kNtfsRootVcnsPerBlockAt) {
    const uint32_t step = LoadLe32(root.bytes.data() + kNtfsRootVcnsPerBlockAt);
    if (step) vcnsPerBlock = step;
  }
}

size_t NtfsNodeFirst(const NtfsIndexNode& n) {
  const size_t h = HeaderAt(n);
  return h + LoadLe32(n.bytes.data() + h + kNtfsIndexFirstEntryAt);
}

size_t NtfsNodeUsed(const NtfsIndexNode& n) {
  const size_t h = HeaderAt(n);
  return h + LoadLe32(n.bytes.data() + h + kNtfsIndexLengthAt);
}

void NtfsNodeSetUsed(NtfsIndexNode& n, size_t used) {
  const size_t h = HeaderAt(n);
  StoreLe32(n.bytes.data() + h + kNtfsIndexLengthAt, uint32_t(used - h));
  if (n.vcn < 0) StoreLe32(n.bytes.data() + h + kNtfsIndexAllocatedAt, uint32_t(used - h));
}

bool NtfsNodeHasSubNodes(const NtfsIndexNode& n) {
  return n.bytes[HeaderAt(n) + kNtfsIndexFlagsAt] & kNtfsIndexHasSubNodes;
}

std::span<uint8_t> NtfsNodeEntry(NtfsIndexNode& n, size_t at) {
  return std::span<uint8_t>(n.bytes).subspan(at, LoadLe16(n.bytes.data() + at + kNtfsEntryLengthAt));
}

size_t NtfsNodeEntryBefore(NtfsIndexNode& n, size_t at) {
  size_t prev = NtfsNodeFirst(n);
  for (size_t e = prev; e < at; e += NtfsNodeEntry(n, e).size()) prev = e;
  return prev;
}

size_t NtfsNodeEndEntry(NtfsIndexNode& n) {
  size_t e = NtfsNodeFirst(n);
  while (NtfsIndexEntryNotLast(NtfsNodeEntry(n, e))) e += NtfsNodeEntry(n, e).size();
  return e;
}

bool NtfsNodeEmpty(NtfsIndexNode& n) {
  const std::span<uint8_t> first = NtfsNodeEntry(n, NtfsNodeFirst(n));
  return !NtfsIndexEntryNotLast(first) && !NtfsIndexEntryHasChild(first);
}

void NtfsNodeInsert(NtfsIndexNode& n, size_t at, std::span<const uint8_t> entry) {
  const size_t used = NtfsNodeUsed(n);
  if (n.bytes.size() < used + entry.size()) n.bytes.resize(used + entry.size(), 0);
  std::memmove(n.bytes.data() + at + entry.size(), n.bytes.data() + at, used - at);
  std::copy(entry.begin(), entry.end(), n.bytes.begin() + ptrdiff_t(at));
  NtfsNodeSetUsed(n, used + entry.size());
}

void NtfsNodeCut(NtfsIndexNode& n, size_t at) {
  const size_t used = NtfsNodeUsed(n);
  const size_t length = NtfsNodeEntry(n, at).size();
  std::memmove(n.bytes.data() + at, n.bytes.data() + at + length, used - at - length);
  std::fill(n.bytes.begin() + ptrdiff_t(used - length), n.bytes.begin() + ptrdiff_t(used), uint8_t(0));
  NtfsNodeSetUsed(n, used - length);
}

void NtfsNodeReplace(NtfsIndexNode& n, size_t at, std::span<const uint8_t> entry) {
  NtfsNodeCut(n, at);
  NtfsNodeInsert(n, at, entry);
}

void NtfsNodeSetLarge(NtfsIndexNode& n, bool large) {
  uint8_t& flags = n.bytes[HeaderAt(n) + kNtfsIndexFlagsAt];
  flags = uint8_t(large ? flags | kNtfsIndexHasSubNodes : flags & ~kNtfsIndexHasSubNodes);
}

void NtfsNodeFill(NtfsIndexNode& block, std::span<const uint8_t> entries) {
  const size_t first = NtfsNodeFirst(block);
  std::copy(entries.begin(), entries.end(), block.bytes.begin() + ptrdiff_t(first));
  NtfsNodeSetUsed(block, first + entries.size());
}

std::vector<uint8_t> NtfsIndexEndEntry(int64_t subNode) {
  std::vector<uint8_t> e(subNode >= 0 ? kEndBytes + kSubNodeBytes : kEndBytes, 0);
  StoreLe16(e.data() + kNtfsEntryLengthAt, uint16_t(e.size()));
  StoreLe16(e.data() + kNtfsEntryFlagsAt, uint16_t(kNtfsEntryLast | (subNode >= 0 ? kNtfsEntryHasSubNode : 0)));
  if (subNode >= 0) NtfsEntrySetSubNode(e, subNode);
  return e;
}

void NtfsEntrySetSubNode(std::span<uint8_t> entry, int64_t vcn) {
  StoreLe64(entry.data() + entry.size() - kSubNodeBytes, uint64_t(vcn));
}

std::vector<uint8_t> NtfsEntryWithSubNode(std::span<const uint8_t> entry, int64_t vcn) {
  std::vector<uint8_t> e(entry.begin(), entry.end());
  if (!NtfsIndexEntryHasChild(e)) {
    e.resize(e.size() + kSubNodeBytes, 0);
    StoreLe16(e.data() + kNtfsEntryLengthAt, uint16_t(e.size()));
    StoreLe16(e.data() + kNtfsEntryFlagsAt, uint16_t(LoadLe16(e.data() + kNtfsEntryFlagsAt) | kNtfsEntryHasSubNode));
  }
  NtfsEntrySetSubNode(e, vcn);
  return e;
}

std::vector<uint8_t> NtfsEntryWithoutSubNode(std::span<const uint8_t> entry) {
  std::vector<uint8_t> e(entry.begin(), entry.end());
  if (NtfsIndexEntryHasChild(e)) {
    e.resize(e.size() - kSubNodeBytes);
    StoreLe16(e.data() + kNtfsEntryLengthAt, uint16_t(e.size()));
    StoreLe16(e.data() + kNtfsEntryFlagsAt, uint16_t(LoadLe16(e.data() + kNtfsEntryFlagsAt) & ~kNtfsEntryHasSubNode));
  }
  return e;
}

uint64_t NtfsEntryFileRef(std::span<const uint8_t> entry) { return LoadLe64(entry.data()); }

FsStatus NtfsReadIndexRoot(NtfsIndexEdit& edit, NtfsIndexNode& node) {
  NtfsAttrEntry* root = NtfsIndexAttr(edit.dir, kNtfsAttrIndexRoot);
  if (!root || root->NonResident()) return kFsNoAttribute;
  node.vcn = -1;
  node.bytes.assign(size_t(root->DataSize()), 0);
  const FsStatus s = NtfsResidentRead(*root, 0, int32_t(node.bytes.size()), node.bytes.data());
  if (s != kFsOk) return s;
  uint32_t parent = kNoParent;
  return NtfsIndexNodeCheck(node.bytes, -1, parent) ? kFsOk : kFsNotMapped;
}

FsStatus NtfsReadIndexBlock(NtfsIndexEdit& edit, int64_t vcn, NtfsIndexNode& node) {
  NtfsAttrEntry* alloc = NtfsIndexAttr(edit.dir, kNtfsAttrIndexAllocation);
  if (!alloc || !alloc->NonResident() || vcn < 0 || vcn % edit.vcnsPerBlock) return kFsNotMapped;
  const int64_t pos = vcn / edit.vcnsPerBlock * edit.blockSize;
  if (pos + edit.blockSize > alloc->fields.allocatedSize) return kFsNotMapped;
  node.vcn = vcn;
  node.bytes.assign(edit.blockSize, 0);
  TransferCursor c{node.bytes.data(), int32_t(edit.blockSize), ReadOptions{}, 0, TransferMode::Read};
  const FsStatus s = NtfsAttrReadPlain(edit.dir.reader, alloc, c, pos);
  if (s != kFsOk) return s;
  uint32_t parent = kNoParent;
  if (c.count != int32_t(edit.blockSize) || !NtfsApplyFixups(node.bytes, kNtfsSigIndx, edit.blockSize) ||
      int64_t(LoadLe64(node.bytes.data() + kNtfsIndxVcn)) != vcn || !NtfsIndexNodeCheck(node.bytes, vcn, parent))
    return kFsNotMapped;
  return kFsOk;
}

FsStatus NtfsWriteIndexNode(NtfsIndexEdit& edit, NtfsIndexNode& node) {
  NtfsAttrTable& dir = edit.dir;
  if (node.vcn < 0) {
    NtfsAttrEntry* root = NtfsIndexAttr(dir, kNtfsAttrIndexRoot);
    if (!root) return kFsNotMapped;
    const size_t used = NtfsNodeUsed(node);
    node.bytes.resize(used);
    const FsStatus s = NtfsAttrSetSize(dir, *root, int64_t(used));
    return s != kFsOk ? s : NtfsAttrWriteAll(dir, *root, node.bytes, 0);
  }
  NtfsAttrEntry* alloc = NtfsIndexAttr(dir, kNtfsAttrIndexAllocation);
  if (!alloc || node.bytes.size() != edit.blockSize) return kFsNotMapped;
  std::vector<uint8_t> image = node.bytes;
  if (!NtfsProtectRecord(image)) return kFsNotMapped;
  const FsStatus s = NtfsAttrWriteAll(dir, *alloc, image, node.vcn / edit.vcnsPerBlock * edit.blockSize);
  if (s != kFsOk) return s;
  const size_t usa = LoadLe16(image.data() + kNtfsUsaOffset);
  std::copy_n(image.begin() + ptrdiff_t(usa), 2, node.bytes.begin() + ptrdiff_t(usa));
  return kFsOk;
}

FsStatus NtfsAllocIndexBlockAvoiding(NtfsIndexEdit& edit, NtfsIndexNode& node, std::span<const int64_t> avoid) {
  NtfsAttrTable& dir = edit.dir;
  if (NtfsAttrFind(&dir, kNtfsAttrIndexAllocation, kNtfsNameI30) < 0) {
    const FsStatus made = MakeAllocation(edit);
    if (made != kFsOk) return made;
  }
  NtfsAttrEntry* alloc = NtfsIndexAttr(dir, kNtfsAttrIndexAllocation);
  NtfsAttrEntry* bitmap = NtfsIndexAttr(dir, kNtfsAttrBitmap);
  if (!alloc || !bitmap) return kFsNotMapped;
  const int64_t blocks = (alloc->DataSize() + edit.blockSize - 1) / edit.blockSize;
  const int64_t size = bitmap->DataSize();
  if (size > kMaxBitmapBytes || size < (blocks + 7) / 8) return kFsNotMapped;
  std::vector<uint8_t> bits(size_t(size), 0);
  TransferCursor c{bits.data(), int32_t(size), ReadOptions{}, 0, TransferMode::Read};
  if (NtfsAttrRead(dir.reader, bitmap, c, 0) != kFsOk || c.count != int32_t(size)) return kFsNotMapped;
  const int64_t k = FreeBlock(bits, blocks, avoid);
  FsStatus s = kFsOk;
  if (k / 8 >= size) {
    if ((s = NtfsAttrSetSize(dir, *bitmap, (k / 8 + kBitmapStep) / kBitmapStep * kBitmapStep)) != kFsOk) return s;
    bitmap = NtfsIndexAttr(dir, kNtfsAttrBitmap);
    bits.resize(size_t(bitmap->DataSize()), 0);
  }
  uint8_t byte = uint8_t(bits[size_t(k / 8)] | (1u << (k % 8)));
  if ((s = NtfsAttrWriteAll(dir, *bitmap, std::span<const uint8_t>(&byte, 1), k / 8)) != kFsOk) return s;
  node.vcn = k * edit.vcnsPerBlock;
  node.bytes = NtfsInitIndexBlock(edit.blockSize, node.vcn);
  node.at = NtfsNodeFirst(node);
  return kFsOk;
}

FsStatus NtfsAllocIndexBlock(NtfsIndexEdit& edit, NtfsIndexNode& node) {
  return NtfsAllocIndexBlockAvoiding(edit, node, {});
}

FsStatus NtfsFreeIndexBlock(NtfsIndexEdit& edit, int64_t vcn) {
  NtfsAttrEntry* bitmap = NtfsIndexAttr(edit.dir, kNtfsAttrBitmap);
  const int64_t k = vcn / edit.vcnsPerBlock;
  if (!bitmap || k / 8 >= bitmap->DataSize()) return kFsNotMapped;
  uint8_t byte = 0;
  TransferCursor c{&byte, 1, ReadOptions{}, 0, TransferMode::Read};
  if (NtfsAttrRead(edit.dir.reader, bitmap, c, k / 8) != kFsOk || c.count != 1) return kFsNotMapped;
  byte = uint8_t(byte & ~(1u << (k % 8)));
  return NtfsAttrWriteAll(edit.dir, *bitmap, std::span<const uint8_t>(&byte, 1), k / 8);
}

FsStatus NtfsPathFromCursor(NtfsIndexEdit& edit, const NtfsIndexCursor& c, NtfsIndexPath& path) {
  path.clear();
  NtfsIndexNode root;
  const FsStatus s = NtfsReadIndexRoot(edit, root);
  if (s != kFsOk) return s;
  for (const NtfsIndexLevel& l : c.levels) {
    NtfsIndexNode n;
    n.vcn = l.vcn;
    n.bytes = l.vcn < 0 ? root.bytes : l.node;
    n.at = l.offset;
    path.push_back(std::move(n));
  }
  NtfsIndexNode current;
  current.vcn = c.vcn;
  current.bytes = c.vcn < 0 ? root.bytes : c.block;
  current.at = c.offset;
  path.push_back(std::move(current));
  return kFsOk;
}

FsStatus NtfsIndexSeek(NtfsIndexEdit& edit, std::u16string_view name, uint64_t ntfsRef, NtfsIndexPath& path) {
  NtfsDirIndexSource source(edit.dir);
  NtfsIndexCursor c;
  FsStatus s = kFsOk;
  if (!NtfsIndexOpenDir(c, source, ReadOptions{}, s, name)) return s != kFsOk ? s : kFsNameMissing;
  for (;;) {
    if (c.comparison < 0) return kFsNameMissing;
    if (c.comparison == 0) {
      const uint64_t ref = NtfsEntryFileRef(c.entry);
      const bool sameFile =
          ntfsRef == 0 || ((ref & kNtfsRecordNumberMask) == (ntfsRef & kNtfsRecordNumberMask) && (ref >> 48) == (ntfsRef >> 48));
      if (sameFile && NtfsIndexEntryName(c.entry) == std::u16string(name)) return NtfsPathFromCursor(edit, c, path);
    }
    if (!NtfsIndexNext(c, s)) return s != kFsOk ? s : kFsNameMissing;
  }
}

FsStatus NtfsIndexEditFinish(NtfsIndexEdit& edit) {
  FsStatus s = NtfsFileFlush(edit.dir);
  if (s != kFsOk || edit.released.empty()) return s;
  for (const int64_t vcn : edit.released)
    if ((s = NtfsFreeIndexBlock(edit, vcn)) != kFsOk) return s;
  edit.released.clear();
  return NtfsFileFlush(edit.dir);
}

}  // namespace zova
