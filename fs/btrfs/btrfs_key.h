#pragma once
// Btrfs keys (objectid, type, offset) as items and key pointers carry them,
// the item types and tree ids read here, and the order of a search key
// against an item's key.
#include <cstdint>

#include "base/endian.h"
#include "volume/fs_status.h"

namespace zova {

// The engine's statuses: a structure that fails a check or is missing is
// 0x8005, as an unmapped address is; a cursor with no position, or a block
// that runs past its chunk's end, is 0x8006.
constexpr FsStatus kBtrfsBad = kFsNotMapped;
constexpr FsStatus kBtrfsNoPosition = kFsDamaged;

constexpr uint32_t kBtrfsKeyBytes = 17;

struct BtrfsKey {
  uint64_t objectid = 0;
  uint8_t type = 0;
  uint64_t offset = 0;

  friend bool operator==(const BtrfsKey&, const BtrfsKey&) = default;
};

constexpr BtrfsKey BtrfsKeyRead(const uint8_t* p) { return {LoadLe64(p), p[8], LoadLe64(p + 9)}; }
constexpr void BtrfsKeyWrite(uint8_t* p, const BtrfsKey& k) {
  StoreLe64(p, k.objectid);
  p[8] = k.type;
  StoreLe64(p + 9, k.offset);
}

// Item types.
constexpr uint8_t kBtrfsInodeItem = 0x01;
constexpr uint8_t kBtrfsInodeRef = 0x0C;
constexpr uint8_t kBtrfsXattrItem = 0x18;
constexpr uint8_t kBtrfsDirItem = 0x54;
constexpr uint8_t kBtrfsDirIndex = 0x60;
constexpr uint8_t kBtrfsExtentData = 0x6C;
constexpr uint8_t kBtrfsRootItem = 0x84;
constexpr uint8_t kBtrfsDevExtent = 0xCC;
constexpr uint8_t kBtrfsChunkItem = 0xE4;

// Tree ids, and the objectid of every CHUNK_ITEM.
constexpr uint64_t kBtrfsRootTreeId = 1;
constexpr uint64_t kBtrfsChunkTreeId = 3;
constexpr uint64_t kBtrfsDevTreeId = 4;
constexpr uint64_t kBtrfsFsTreeId = 5;
constexpr uint64_t kBtrfsFirstChunkTree = 256;

// Plain key order: -1, 0 or 1.
constexpr int BtrfsKeyOrder(const BtrfsKey& a, const BtrfsKey& b) {
  if (a.objectid != b.objectid) return a.objectid < b.objectid ? -1 : 1;
  if (a.type != b.type) return a.type < b.type ? -1 : 1;
  if (a.offset != b.offset) return a.offset < b.offset ? -1 : 1;
  return 0;
}

struct BtrfsSearchKey {
  bool any = false;           // every item sorts before the key (walk all)
  bool exact = false;         // the key names one item: an equal key pointer leads straight to it
  bool atOrBefore = false;    // missing: stand on the last item before it
  bool atOrAfter = false;     // missing: stand on the first item after it
  bool ignoreOffset = false;  // keys equal in objectid and type compare equal
  uint64_t objectid = 0;
  uint8_t type = 0;  // 0: any type
  uint64_t offset = 0;

  // No field of the key is left open, so equal means this very item.
  constexpr bool Precise() const { return !any && type != 0 && !ignoreOffset; }
};

// The search key against an item key: -1 the search key sorts before the
// item, 1 after it, 0 equal under the key's open fields.
constexpr int BtrfsKeyCompare(const BtrfsSearchKey& s, const BtrfsKey& k) {
  if (s.any) return 1;
  if (s.objectid != k.objectid) return s.objectid < k.objectid ? -1 : 1;
  if (s.type == 0) return 0;
  if (s.type != k.type) return s.type < k.type ? -1 : 1;
  if (s.ignoreOffset || s.offset == k.offset) return 0;
  return s.offset < k.offset ? -1 : 1;
}

}  // namespace zova
