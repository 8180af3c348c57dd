#pragma once
// HFS+ B-tree access over caller buffers: the node classification the
// volume and the scanner use, the walk over one leaf's records, the search
// in a node and down the tree, and the step to the next record of a catalog
// folder or of a file's extents. Nothing here allocates or keeps state;
// defects become status words and "not found".
#include <cstdint>
#include <functional>
#include <span>

#include "fs/hfs/hfs_format.h"
#include "volume/coarse_date.h"
#include "volume/fs_status.h"
#include "volume/vfs_types.h"

namespace zova {

// 0x8005 of the file system's status words: a structure is damaged.
constexpr FsStatus kHfsBadStructure = kFsNotMapped;

// Classes of HfsCheckBtreeNode.
constexpr int kHfsNodeNone = -1;
constexpr int kHfsNodeOther = 0;  // a map node or an unused (all-zero) node
constexpr int kHfsNodeHeader = 1;
constexpr int kHfsNodeCatalogIndex = 2;
constexpr int kHfsNodeCatalogLeaf = 3;

// nodeSize: 0 on entry when unknown; the size found on return.
int HfsCheckBtreeNode(const uint8_t* node, size_t length, uint32_t& nodeSize);

// The fields of a header node that the tree walks use.
struct HfsBtreeHeader {
  uint32_t root = 0;
  uint32_t firstLeaf = 0;
  uint32_t lastLeaf = 0;
  uint16_t nodeSize = 0;
  uint16_t maxKeyLength = 0;
  uint32_t totalNodes = 0;
  uint8_t type = 0;
  uint8_t compareType = 0;
};
// From the first bytes of node 0 (at least 52 of them, else all zero).
HfsBtreeHeader HfsParseBtreeHeader(std::span<const uint8_t> node0);

struct HfsLeafIter {
  const uint8_t* node = nullptr;
  uint32_t nodeSize = 0;
  bool extents = false;
  uint16_t count = 0;
  uint16_t index = 0;
  uint32_t lowest = 0;     // a record may not start below this
  uint32_t tablePos = 0;   // of the current record's offset-table entry
  uint32_t offset = 0;     // of the current record
};
bool HfsLeafIterInit(const uint8_t* node, uint32_t nodeSize, bool extents, HfsLeafIter& it);
bool HfsLeafIterValid(HfsLeafIter& it);
bool HfsLeafIterNext(HfsLeafIter& it);

// Offset of record number `record` (0 when absent); length: the bytes from
// it to its offset-table entry.
uint32_t HfsLeafRecordAt(const uint8_t* node, uint32_t nodeSize, bool extents, uint32_t& length, uint32_t record);
uint32_t HfsLeafFindFolder(const uint8_t* node, uint32_t nodeSize, uint32_t parent, uint32_t& length,
                           uint32_t folder);

// Units copied (byte-swapped, at most 255, never past the key); no NUL.
int32_t HfsUnpackKeyName(std::span<const uint8_t> key, char16_t* out);
// The coarse dates of a folder or file record's data.
VfsDatePair HfsRecordDateRange(std::span<const uint8_t> data);
int64_t HfsDateToFileTime(uint32_t seconds);

struct HfsExtentSearchKey {
  uint8_t forkType = kHfsForkData;
  uint32_t cnid = 0;
  uint32_t startBlock = 0;  // 0: the file's first record of that fork
};

// Record offset or 0; record is -1 unless an exact leaf match was found.
uint32_t HfsNodeSearchExtentKey(const uint8_t* node, uint32_t nodeSize, const HfsExtentSearchKey& key,
                                int32_t& record, FsStatus& status);
uint32_t HfsNodeSearchParent(const uint8_t* node, uint32_t nodeSize, uint32_t parent, int32_t& record,
                             FsStatus& status, uint32_t wanted);

// Reads node n of the tree's file into the buffer (node size bytes).
using HfsNodeReader = std::function<FsStatus(uint32_t node, std::span<uint8_t> buffer)>;

// Where a walk stands: the node in the buffer and the record in it.
struct HfsTreePos {
  uint32_t node = 0;
  int32_t record = -1;
  uint32_t visited = 0;  // nodes stepped into by HfsBtreeNextRecord
};

// The first leaf record of the catalog parent, or with an extents key the
// first record of the file and fork whose start block is at least the
// key's; its offset in the buffer, or 0.
uint32_t HfsBtreeSearch(const HfsNodeReader& read, const HfsBtreeHeader& header, std::span<uint8_t> buffer,
                        uint32_t parent, const HfsExtentSearchKey* key, HfsTreePos& pos, FsStatus& status);
// The next record of the same parent (or file and fork, start block at
// least the key's), following forward links for at most the tree's node
// count; its offset, or 0.
uint32_t HfsBtreeNextRecord(const HfsNodeReader& read, const HfsBtreeHeader& header, std::span<uint8_t> buffer,
                            uint32_t parent, const HfsExtentSearchKey* key, HfsTreePos& pos, FsStatus& status);

}  // namespace zova
