/*
 * Reads one tree block, decides whether it is the block asked for and gives access to its items.
 * BtrfsNodeReadVerify fills the header fields, may shorten validBytes, and records the first
 * problem as the status; the item functions then rely on validBytes and level. Counts, offsets and
 * sizes from the disk are checked against validBytes before use, so a damaged block can still be
 * listed item by item. BtrfsNodeMeets repeats the comparisons for a block already in memory.
 */
#include "fs/btrfs/btrfs_node.h"

#include <algorithm>

#include "base/crc.h"
#include "base/endian.h"

namespace zova {
namespace {

using namespace btrfs_node;

constexpr uint32_t kChecksumBytes = 32;
constexpr uint32_t kCrcBytes = 4;

// The caller makes sure that raw holds the whole header.
void SetPrefix(BtrfsNode& n) {
  const uint8_t* h = n.raw.data();
  n.bytenr = LoadLe64(h + kBytenr);
  n.generation = LoadLe64(h + kGeneration);
  n.owner = LoadLe64(h + kOwner);
  n.itemCount = LoadLe32(h + kItemCount);
  n.level = h[kLevel];
}

// Bytes 4..31 of the checksum field are zero for a CRC-32C checksum; other
// kinds fill more of it and are not verified here.
bool HoldsCrc32c(const uint8_t* block) {
  return std::all_of(block + kCrcBytes, block + kChecksumBytes, [](uint8_t b) { return b == 0; });
}

// Looks only at items within ItemLimit, and one unreadable item is enough to fail. Equal keys fail
// too; a block with no items passes.
bool KeysAscend(const BtrfsNode& n) {
  BtrfsItem it;
  BtrfsKey last;
  const uint32_t limit = n.ItemLimit();
  for (uint32_t i = 0; i < limit; ++i) {
    if (!BtrfsNodeItem(n, i, it) || (i > 0 && BtrfsKeyOrder(last, it.key) >= 0)) return false;
    last = it.key;
  }
  return true;
}

}  // namespace

uint32_t BtrfsNode::ItemLimit() const {
  // Also keeps the unsigned subtraction below from wrapping to a huge limit.
  if (validBytes < kHeaderBytes) return 0;
  const uint32_t each = IsLeaf() ? kItemBytes : kKeyPtrBytes;
  // In a 4096-byte block, 3995 bytes follow the header: room for 159 leaf items or 121 key
  // pointers, whatever the count says.
  return std::min(itemCount, (validBytes - kHeaderBytes) / each);
}

BtrfsKeyPtr BtrfsKeyPtrRead(const uint8_t* p) {
  return {BtrfsKeyRead(p), LoadLe64(p + kKeyPtrBlock), LoadLe64(p + kKeyPtrGeneration)};
}

bool BtrfsNodeItem(const BtrfsNode& node, uint32_t index, BtrfsItem& out) {
  // As index >= ItemLimit(), without its division: this runs for every item a search passes.
  const uint64_t each = node.IsLeaf() ? kItemBytes : kKeyPtrBytes;
  // Computed in 64 bits so that a huge index cannot wrap. In a 4096-byte leaf, item header 158
  // ends at 4076 and is given; 159 would end at 4101 and is refused.
  if (index >= node.itemCount || uint64_t(kHeaderBytes) + (uint64_t(index) + 1) * each > node.validBytes) return false;
  const uint8_t* block = node.raw.data();
  if (!node.IsLeaf()) {
    const uint32_t at = kHeaderBytes + index * kKeyPtrBytes;
    out = {BtrfsKeyRead(block + at), block + at, kKeyPtrBytes, at};
    return true;
  }
  const uint8_t* h = block + kHeaderBytes + index * kItemBytes;
  // The stored offset counts from the header's end. The 64-bit sum keeps an offset near 4 GiB from
  // wrapping back into the block.
  const uint64_t start = uint64_t(kHeaderBytes) + LoadLe32(h + kItemDataOffset);
  const uint32_t size = LoadLe32(h + kItemDataSize);
  // An empty item may sit at the very end of the block.
  if (start > node.validBytes || size > node.validBytes - start) return false;
  // The data pointer leads into node.raw and is valid only as long as that buffer.
  out = {BtrfsKeyRead(h), block + start, size, uint32_t(start)};
  return true;
}

bool BtrfsNodeFirstKeyIs(const BtrfsNode& n, const BtrfsKey& key) {
  return n.ItemLimit() >= 1 && BtrfsKeyRead(n.raw.data() + kHeaderBytes) == key;
}

bool BtrfsCheckCrc32c(const uint8_t* block, uint32_t size) {
  if (size < kChecksumBytes) return false;
  return Crc32c(block + kChecksumBytes, size - kChecksumBytes) == LoadLe32(block);
}

FsStatus BtrfsNodeDataStatus(const BtrfsNode& n) {
  // A block shortened to fewer bytes than were read keeps its bad status.
  return n.status == kBtrfsBad && n.validBytes == n.raw.size() ? kFsOk : n.status;
}

BtrfsBlockVerdict BtrfsNodeReadVerify(BtrfsNode& n, BtrfsBlockSource& source, int64_t position,
                                      const BtrfsBlockExpect& e, uint32_t leafSize, uint32_t nodeSize) {
  n.status = kFsOk;
  n.ordered = false;
  n.devicePosition = position;
  n.validBytes = uint32_t(n.raw.size());
  // Later problems do not replace the first: a read error stays one even if the checksum then
  // fails as well.
  const auto flag = [&n](FsStatus s) {
    if (n.status == kFsOk) n.status = s;
  };
  // Any failure but an abort goes on to the checks, which then judge whatever the buffer holds.
  flag(source.Read(position, n.raw.data(), n.validBytes));
  if (n.status == kFsAborted || n.validBytes < kHeaderBytes) return BtrfsBlockVerdict::kWrong;
  SetPrefix(n);
  if (e.owner != 0 && e.owner != n.owner) flag(kBtrfsBad);
  if (e.generation != 0 && e.generation != n.generation) flag(kBtrfsBad);

  bool wrong = n.level > kBtrfsMaxLevel || (e.bytenr != 0 && e.bytenr != n.bytenr);
  if (e.level == kBtrfsAnyLevel) {
    const uint32_t size = n.IsLeaf() ? leafSize : nodeSize;
    // The buffer may be larger than the block, as its kind is known only from the header. This
    // must come before the checksum, which covers exactly validBytes.
    if (size != 0 && size < n.validBytes) n.validBytes = size;
  } else if (e.level != n.level) {
    wrong = true;
  }
  if (wrong) {
    flag(kBtrfsBad);
    return BtrfsBlockVerdict::kWrong;
  }
  // A block the source already knows as good is not summed again.
  if (n.validBytes >= kChecksumBytes && HoldsCrc32c(n.raw.data()) && !source.ChecksumKnownGood(position, n.validBytes)) {
    if (BtrfsCheckCrc32c(n.raw.data(), n.validBytes))
      source.NoteChecksumGood(position, n.validBytes);
    else
      flag(kBtrfsBad);
  }
  // Tested even after a failed checksum: a different first key turns a flawed block into a wrong
  // one.
  if (e.hasFirstKey && !BtrfsNodeFirstKeyIs(n, e.firstKey)) {
    flag(kBtrfsBad);
    return BtrfsBlockVerdict::kWrong;
  }
  // The early returns above leave ordered false, so wrong blocks are not searched by halving.
  n.ordered = KeysAscend(n);
  return n.status == kFsOk ? BtrfsBlockVerdict::kGood : BtrfsBlockVerdict::kFlawed;
}

bool BtrfsNodeMeets(const BtrfsNode& n, const BtrfsBlockExpect& e, uint32_t leafSize, uint32_t nodeSize) {
  // Repeats no checksum, so only a node with a good status and its full buffer in use qualifies.
  if (n.status != kFsOk || n.validBytes < kHeaderBytes || n.validBytes != n.raw.size() || n.level > kBtrfsMaxLevel)
    return false;
  if ((e.owner != 0 && e.owner != n.owner) || (e.generation != 0 && e.generation != n.generation) ||
      (e.bytenr != 0 && e.bytenr != n.bytenr))
    return false;
  if (e.level == kBtrfsAnyLevel) {
    const uint32_t size = n.IsLeaf() ? leafSize : nodeSize;
    // A fresh read would cut this block to the smaller size, so its bytes do not serve as they
    // stand.
    if (size != 0 && size < n.validBytes) return false;
  } else if (e.level != n.level) {
    return false;
  }
  return !e.hasFirstKey || BtrfsNodeFirstKeyIs(n, e.firstKey);
}

}  // namespace zova
