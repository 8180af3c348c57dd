/*
 * Turns the raw little-endian bytes of one item into small structs of lengths, keys and names. The
 * name pointers in those structs point into the caller's block, so the block must outlive them. A
 * parser compares the size it is given with the fixed head or minimum first, and the name parsers
 * then hold the stored lengths against what remains. BtrfsDirEntryFind steps through a shared item
 * by parsing one entry after another, and both name parsers convert through BtrfsNameToWide.
 */
#include "fs/btrfs/btrfs_items.h"

#include "base/endian.h"
#include "base/utf.h"

namespace zova {
namespace {

namespace dir_entry {
// A 17-byte location key and an 8-byte transid come first, hence 25; the type at 29 is the last
// byte of the 30-byte head.
constexpr uint32_t kDataLength = 25;
constexpr uint32_t kNameLength = 27;
constexpr uint32_t kFileType = 29;
}  // namespace dir_entry

namespace inode_ref {
constexpr uint32_t kNameLength = 8;
}  // namespace inode_ref

namespace inode_item {
constexpr uint32_t kSize = 16;
constexpr uint32_t kNbytes = 24;
}  // namespace inode_item

namespace root_item {
constexpr uint32_t kGeneration = 160;
constexpr uint32_t kBytenr = 176;
constexpr uint32_t kLevel = 238;
}  // namespace root_item

}  // namespace

// Returns 0 only when there is no buffer to fill, so a caller with a buffer gets at least one
// unit.
int BtrfsNameToWide(const uint8_t* name, uint32_t bytes, char16_t* buffer, int maxUnits) {
  if (!buffer || maxUnits <= 0) return 0;
  int n = Utf8ToWideCore(reinterpret_cast<const char*>(name), buffer, int(bytes), true, maxUnits);
  if (n == 0) {
    buffer[0] = u'_';
    buffer[1] = 0;
    n = 1;
  }
  return n;
}

BtrfsDirEntry BtrfsDirEntryParse(const uint8_t* entry, uint32_t bytesLeft, char16_t* buffer, int maxUnits) {
  BtrfsDirEntry e;
  if (bytesLeft <= kBtrfsDirEntryHead) return e;
  const uint32_t nameBytes = LoadLe16(entry + dir_entry::kNameLength);
  const uint32_t dataBytes = LoadLe16(entry + dir_entry::kDataLength);
  // The data (an xattr's value) follows the name inside the same entry.
  if (nameBytes + dataBytes > bytesLeft - kBtrfsDirEntryHead) return e;
  e.length = kBtrfsDirEntryHead + nameBytes + dataBytes;
  e.location = BtrfsKeyRead(entry);
  e.fileType = entry[dir_entry::kFileType];
  e.nameBytes = uint16_t(nameBytes);
  e.name = entry + kBtrfsDirEntryHead;
  e.nameUnits = BtrfsNameToWide(e.name, nameBytes, buffer, maxUnits);
  return e;
}

// A positive index counts down per entry passed and is 0 on success; a negative one takes the
// value of passed. Reaching index 0 at an entry of another inode ends the search, with bytesLeft
// unchanged.
const uint8_t* BtrfsDirEntryFind(const uint8_t* first, int32_t& index, uint32_t& bytesLeft, uint64_t inode) {
  const uint8_t* p = first;
  uint32_t left = bytesLeft;
  int32_t passed = 0;
  for (BtrfsDirEntry e; (e = BtrfsDirEntryParse(p, left)).length > 0;) {
    const bool matches = inode == 0 || e.location.objectid == inode;
    if (index <= 0 && matches) {
      bytesLeft = e.length;
      if (index < 0) index = passed;
      return p;
    }
    if (index == 0 || e.length >= left) return nullptr;
    p += e.length;
    left -= e.length;
    if (index > 0) --index;
    ++passed;
  }
  return nullptr;
}

BtrfsInodeRef BtrfsInodeRefParse(const uint8_t* item, uint32_t size, char16_t* buffer, int maxUnits) {
  BtrfsInodeRef r;
  if (size <= kBtrfsInodeRefHead) return r;
  const uint32_t nameBytes = LoadLe16(item + inode_ref::kNameLength);
  if (nameBytes > size - kBtrfsInodeRefHead) return r;
  r.fits = true;
  r.index = LoadLe64(item);
  r.nameBytes = uint16_t(nameBytes);
  r.name = item + kBtrfsInodeRefHead;
  r.nameUnits = BtrfsNameToWide(r.name, nameBytes, buffer, maxUnits);
  return r;
}

bool BtrfsInodeItemSizes(const uint8_t* item, uint32_t size, int64_t* fileSize, int64_t* nbytes) {
  if (size < kBtrfsInodeItemBytes) return false;
  if (fileSize) *fileSize = int64_t(LoadLe64(item + inode_item::kSize));
  if (nbytes) *nbytes = int64_t(LoadLe64(item + inode_item::kNbytes));
  return true;
}

bool BtrfsRootItemRef(const uint8_t* item, uint32_t size, BtrfsTreeRef& out) {
  // The level at offset 238 is the last byte read, so the 239-byte minimum covers all three
  // fields.
  if (size < kBtrfsRootItemMinBytes || LoadLe64(item + root_item::kBytenr) == 0) return false;
  out = {LoadLe64(item + root_item::kBytenr), LoadLe64(item + root_item::kGeneration), item[root_item::kLevel]};
  return true;
}

}  // namespace zova
