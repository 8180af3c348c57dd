#pragma once
// The file handle of the Btrfs reader: one inode of one file-system tree,
// with the leaves that hold its INODE_ITEM, the entry that names it and
// its inline data, and the extents its EXTENT_DATA items describe. Leaves
// are shared, read-only blocks; a handle keeps those it needs and never
// re-reads them.
#include <cstdint>
#include <vector>

#include "fs/btrfs/btrfs_block_source.h"
#include "fs/btrfs/btrfs_mapper.h"
#include "fs/btrfs/btrfs_node.h"
#include "fs/btrfs/btrfs_params.h"
#include "volume/extent_list.h"
#include "volume/reader.h"

namespace zova {

// How the bytes of one extent are had.
enum class BtrfsExtentKind : uint8_t {
  kPlain,        // stored as they are, at physical
  kZero,         // a hole or a preallocated extent: zeros
  kCompressed,   // the whole extent decoded, then the file's part of it
  kUnsupported,  // encrypted or otherwise encoded: zeros, 0x8003
  kUnmapped,     // no device position: zeros and the status
};

struct BtrfsDataExtent {
  int64_t fileOffset = 0;
  int64_t length = 0;  // bytes of the file
  BtrfsExtentKind kind = BtrfsExtentKind::kZero;
  uint8_t compression = 0;
  int64_t physical = 0;       // relative to the volume start: kPlain of the first byte, kCompressed of the extent
  uint32_t diskBytes = 0;     // kCompressed: stored
  uint32_t ramBytes = 0;      // kCompressed: decoded
  uint32_t extentOffset = 0;  // kCompressed: of the file's bytes in the decoded extent
  FsStatus status = kFsOk;    // of the mapping, or of the leaf that held the item

  int64_t End() const { return fileOffset + length; }
};

class BtrfsHandle : public FsHandle {
 public:
  int32_t foundNodeIndex = -1;  // of the scan's found leaf that named the inode; -1 from the tree walk
  bool searchTree = true;       // missing parts are looked up in the tree
  uint64_t inode = 0;
  uint8_t fileType = 0;  // of the directory entry; 0 unknown
  int64_t size = 0;
  int64_t allocated = 0;
  bool extentsComplete = false;
  bool extentsShort = false;  // extents end before the allocated bytes, or leave gaps
  BtrfsNodeRef inodeLeaf;
  BtrfsNodeRef referenceLeaf;  // INODE_REF, DIR_ITEM or DIR_INDEX
  BtrfsNodeRef inlineLeaf;
  int32_t inlineOffset = 0;  // of the inline bytes in the inline leaf's block
  int32_t inodeSlot = 0;
  int32_t referenceSlot = 0;
  int32_t entryIndex = 0;  // of the entry in a DIR_ITEM/DIR_INDEX item
  int32_t inodeDataOffset = 0;
  ExtentList runs;  // of the non-inline data, in the reader's blocks
  int32_t blockSize = 0;

  BtrfsNodeRef treeRoot;                 // of the tree the inode lives in
  std::vector<BtrfsDataExtent> extents;  // sorted, not overlapping
  uint32_t inlineBytes = 0;              // as stored in the inline item
  uint32_t inlineRamBytes = 0;
  uint8_t inlineCompression = 0;
  bool inlineEncoded = false;
  int64_t highestEnd = 0;
  FsStatus loadStatus = kFsOk;  // damage met while the extents were looked for
  bool sizeDamaged = false;     // the INODE_ITEM's size lay past what the data and the volume back

  // The extent decoded last: sequential reads decode each extent once.
  int32_t decodedFor = -1;  // extent index, or kDecodedInline
  std::vector<uint8_t> decoded;
  FsStatus decodedStatus = kFsOk;
  static constexpr int32_t kDecodedInline = -2;

  bool IsInline() const { return inlineLeaf != nullptr; }
};

BtrfsHandle* AsBtrfsHandle(FsHandle* handle);

// What loading a handle reads with: the bytes, the parameters, the mapper
// of the volume's addresses, the reader's block unit (of the runs) and the
// block size its handles report.
struct BtrfsHandleContext {
  BtrfsBlockSource& source;
  const BtrfsParams& params;
  BtrfsChunkMapper* mapper;
  uint32_t unit;
  uint32_t blockSize;
};

struct BtrfsOpenRequest {
  BtrfsNodeRef treeRoot;
  uint64_t inode = 0;  // 0: from the naming entry
  BtrfsNodeRef inodeLeaf;
  int32_t inodeSlot = 0;
  BtrfsNodeRef referenceLeaf;
  int32_t referenceSlot = 0;
  int32_t entryIndex = 0;
  int32_t foundNodeIndex = -1;
  bool searchTree = true;
  bool wantExtents = true;
  bool wantName = false;
};

// Fills the handle from what the request holds and what the tree gives;
// the length of the name written into name (maxUnits + 1 units), 0 without.
// The status: 0, 0x8005 for an inode that cannot be found, 0x8013 on abort.
int32_t BtrfsHandleOpen(BtrfsHandle& h, const BtrfsHandleContext& c, const BtrfsOpenRequest& r, char16_t* name,
                        int32_t maxUnits, FsStatus& status);
// The extents only, looked up in the tree where the held leaves end.
void BtrfsHandleLoadExtents(BtrfsHandle& h, const BtrfsHandleContext& c);
// The name from the naming entry; with fallback "$F_<inode in hex>" when
// none fits. Takes the inode and file type from a directory entry.
int32_t BtrfsHandleName(BtrfsHandle& h, char16_t* buffer, int32_t maxUnits, bool fallback);
// "$F_<inode in hex>", the name of an inode no entry names; buffer holds
// maxUnits + 1 units.
int32_t BtrfsLostName(uint64_t inode, char16_t* buffer, int32_t maxUnits);
void BtrfsHandleRelease(BtrfsHandle& h);

}  // namespace zova
