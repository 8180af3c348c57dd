#pragma once
// The nodes of a directory's $I30 index as the write tools change them:
// the root (the $INDEX_ROOT value, held by the directory's attribute table
// and written with its record) and the INDX blocks of $INDEX_ALLOCATION
// (written at once, with their update sequence), the path from the root
// to an entry, and the blocks taken from and given back to $BITMAP.
#include <cstdint>
#include <span>
#include <string_view>
#include <vector>

#include "fs/ntfs/ntfs_attr_table.h"
#include "fs/ntfs/ntfs_index.h"

namespace zova {

struct NtfsIndexNode {
  int64_t vcn = -1;            // -1: the root
  std::vector<uint8_t> bytes;  // the root's value, or the whole block, fixups applied
  size_t at = 0;               // the entry of this node an operation works on
};
// From the root down to the node an operation works in; every parent's
// entry at `at` leads down to the next node.
using NtfsIndexPath = std::vector<NtfsIndexNode>;

// One operation on one directory's index.
struct NtfsIndexEdit {
  explicit NtfsIndexEdit(NtfsAttrTable& directory);
  NtfsAttrTable& dir;
  uint32_t blockSize = 0;
  uint32_t vcnsPerBlock = 0;
  // Blocks given back once no written node names them any more.
  std::vector<int64_t> released;
  bool flushed = false;  // the directory's record was written during the operation
};

// Node layout.
size_t NtfsNodeFirst(const NtfsIndexNode& n);  // where the first entry starts
size_t NtfsNodeUsed(const NtfsIndexNode& n);   // where the used part ends
void NtfsNodeSetUsed(NtfsIndexNode& n, size_t used);
bool NtfsNodeHasSubNodes(const NtfsIndexNode& n);
std::span<uint8_t> NtfsNodeEntry(NtfsIndexNode& n, size_t at);
// The offset of the entry before the one at `at`; at itself when it is the
// first.
size_t NtfsNodeEntryBefore(NtfsIndexNode& n, size_t at);
size_t NtfsNodeEndEntry(NtfsIndexNode& n);
// Only the end entry, without a sub-node.
bool NtfsNodeEmpty(NtfsIndexNode& n);
void NtfsNodeInsert(NtfsIndexNode& n, size_t at, std::span<const uint8_t> entry);
void NtfsNodeCut(NtfsIndexNode& n, size_t at);
void NtfsNodeReplace(NtfsIndexNode& n, size_t at, std::span<const uint8_t> entry);
// The index header's flag: entries have sub-nodes (of a root: a large index).
void NtfsNodeSetLarge(NtfsIndexNode& n, bool large);
// A fresh block's entries: these bytes, which end with an end entry.
void NtfsNodeFill(NtfsIndexNode& block, std::span<const uint8_t> entries);

// Entries.
// An end entry, with a sub-node (its VCN) or without (-1).
std::vector<uint8_t> NtfsIndexEndEntry(int64_t subNode);
void NtfsEntrySetSubNode(std::span<uint8_t> entry, int64_t vcn);
std::vector<uint8_t> NtfsEntryWithSubNode(std::span<const uint8_t> entry, int64_t vcn);
std::vector<uint8_t> NtfsEntryWithoutSubNode(std::span<const uint8_t> entry);
uint64_t NtfsEntryFileRef(std::span<const uint8_t> entry);

// The directory's attribute of this type named $I30, loaded; null when it
// has none.
NtfsAttrEntry* NtfsIndexAttr(NtfsAttrTable& dir, uint32_t type);

// The root as the directory's table holds it; block vcn from the disk,
// checked.
FsStatus NtfsReadIndexRoot(NtfsIndexEdit& edit, NtfsIndexNode& node);
FsStatus NtfsReadIndexBlock(NtfsIndexEdit& edit, int64_t vcn, NtfsIndexNode& node);
// The root into the table (its size follows), a block to its place.
FsStatus NtfsWriteIndexNode(NtfsIndexEdit& edit, NtfsIndexNode& node);
// A free block of the allocation (which is made when the directory has
// none), marked used; node becomes its empty image, not written yet.
FsStatus NtfsAllocIndexBlock(NtfsIndexEdit& edit, NtfsIndexNode& node);
// The same, taking none of the block numbers in avoid (sorted).
FsStatus NtfsAllocIndexBlockAvoiding(NtfsIndexEdit& edit, NtfsIndexNode& node, std::span<const int64_t> avoid);
FsStatus NtfsFreeIndexBlock(NtfsIndexEdit& edit, int64_t vcn);

// The path of the entry the cursor stands on.
FsStatus NtfsPathFromCursor(NtfsIndexEdit& edit, const NtfsIndexCursor& c, NtfsIndexPath& path);
// The path of the entry named name of file ref (48-bit record number and
// sequence in ntfsRef; 0 matches any): kFsNameMissing when there is none.
constexpr FsStatus kFsNameMissing = 0x8011;
FsStatus NtfsIndexSeek(NtfsIndexEdit& edit, std::u16string_view name, uint64_t ntfsRef, NtfsIndexPath& path);

// Ends an operation: the directory's record written, then the released
// blocks given back.
FsStatus NtfsIndexEditFinish(NtfsIndexEdit& edit);

}  // namespace zova
