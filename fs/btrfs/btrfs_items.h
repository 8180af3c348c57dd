#pragma once
// The items that carry names and sizes: DIR_ITEM and DIR_INDEX entries
// (several may share one item after a name-hash collision), INODE_REF,
// INODE_ITEM and the root reference of a ROOT_ITEM. Each is checked
// against the bytes of its item before any field is read.
#include <cstdint>

#include "fs/btrfs/btrfs_key.h"
#include "fs/btrfs/btrfs_params.h"

namespace zova {

constexpr uint32_t kBtrfsDirEntryHead = 30;
constexpr uint32_t kBtrfsInodeRefHead = 10;
constexpr uint32_t kBtrfsInodeItemBytes = 160;
constexpr uint32_t kBtrfsRootItemMinBytes = 239;

struct BtrfsDirEntry {
  uint32_t length = 0;  // 30 + name + data; 0 when the entry does not fit its bytes
  BtrfsKey location;    // objectid: the inode, or the tree id of a subvolume (type ROOT_ITEM)
  uint8_t fileType = 0;
  uint16_t nameBytes = 0;
  const uint8_t* name = nullptr;
  int nameUnits = 0;  // written into the buffer given
};

// The entry at the start of bytesLeft bytes; with a buffer (maxUnits + 1
// units) its name in UTF-16, "_" when nothing converts.
BtrfsDirEntry BtrfsDirEntryParse(const uint8_t* entry, uint32_t bytesLeft, char16_t* buffer = nullptr,
                                 int maxUnits = 0);

// Walks the entries of one item: index n is the n-th entry, which must
// name inode (0: any); index -1 asks for the entry naming inode and gives
// back its index. bytesLeft in: the item's bytes; out: the entry's length.
const uint8_t* BtrfsDirEntryFind(const uint8_t* first, int32_t& index, uint32_t& bytesLeft, uint64_t inode);

struct BtrfsInodeRef {
  bool fits = false;
  uint64_t index = 0;  // in the parent directory
  uint16_t nameBytes = 0;
  const uint8_t* name = nullptr;
  int nameUnits = 0;
};

// The first reference of an INODE_REF item.
BtrfsInodeRef BtrfsInodeRefParse(const uint8_t* item, uint32_t size, char16_t* buffer = nullptr, int maxUnits = 0);

// Size and nbytes of an INODE_ITEM of at least 160 bytes.
bool BtrfsInodeItemSizes(const uint8_t* item, uint32_t size, int64_t* fileSize, int64_t* nbytes);

// The root block of a ROOT_ITEM: false for an item shorter than 239 bytes
// or without a bytenr.
bool BtrfsRootItemRef(const uint8_t* item, uint32_t size, BtrfsTreeRef& out);

// A name as UTF-16 (buffer of maxUnits + 1); "_" when nothing converts.
int BtrfsNameToWide(const uint8_t* name, uint32_t bytes, char16_t* buffer, int maxUnits);

}  // namespace zova
