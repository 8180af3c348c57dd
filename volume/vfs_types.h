#pragma once
// The vocabulary of a volume's virtual file-system tree: item ids, node rows,
// node flags, entry words, the codes the tree itself gives meaning to, the
// node kinds of key 1 and the fixed nodes every volume creates first.
#include <cstdint>

#include "base/command_payload.h"

#include "volume/coarse_date.h"

namespace zova {

// Anything the panels show: a node (entry below 0) or an entry of the node's
// listing. An id whose node is not valid is invalid; there is no "none".
struct VfsItemId {
  int32_t node = 0;
  int32_t entry = -1;
  friend bool operator==(const VfsItemId&, const VfsItemId&) = default;
};
// The item a volume shows in its panel; the tree's current item, filled in.
template <>
struct CommandPayload<kCmdOpenItemInPanel> { using Type = const VfsItemId; };
template <>
struct CommandPayload<kCmdTreeCurrentItem> { using Type = VfsItemId; };
constexpr int32_t kVfsNodeItem = -1;
constexpr int32_t kVfsIterNodeItem = INT32_MIN;  // the node form iteration produces
constexpr bool VfsItemIsNode(VfsItemId id) { return id.entry < 0; }

struct VfsDatePair {
  CoarseDate first = 0;
  CoarseDate last = 0;
};

using VfsNameRef = uint32_t;  // into the tree's name store; 0 = no name

struct VfsNode {
  int32_t key1 = 0;  // the file system's object number, or a kind below
  int32_t key2 = 0;
  VfsNameRef name = 0;
  int32_t parent = -1;  // -1: not attached
};

struct VfsNodeAttr {
  int32_t code = 0;  // low 25 bits: a signed code; the rest the volume's
  int32_t value = 0;
  uint32_t flags = 0;
  VfsDatePair dates;
};

// Node kinds (key 1).
constexpr int32_t kVfsKindRawType = -5;   // key 2: the raw type
constexpr int32_t kVfsKindFragments = -7;  // key 2: its link
constexpr int32_t kVfsKindAlias = -9;      // key 2: the target node

// Node flags.
constexpr uint32_t kVfsSuperseded = 0x1;  // merged into a duplicate or outside the key order
constexpr uint32_t kVfsNotLoaded = 0x2;
constexpr uint32_t kVfsEmpty = 0x4;
constexpr uint32_t kVfsNamedEntries = 0x8;  // entries of the named-entry code own their names
constexpr uint32_t kVfsRemoved = 0x10;
constexpr uint32_t kVfsFound = 0x20;
constexpr uint32_t kVfsDetached = 0x40;  // not part of the tree, named by its extent
constexpr uint32_t kVfsVirtual = 0x80;
constexpr uint32_t kVfsExpanded = 0x100;
constexpr uint32_t kVfsPartlyMarked = 0x200;
constexpr uint32_t kVfsMarked = 0x400;
constexpr uint32_t kVfsMarkBits = kVfsMarked | kVfsPartlyMarked;
constexpr uint32_t kVfsCarried = 0x800;
constexpr uint32_t kVfsGroupNormal = 0x1000;
constexpr uint32_t kVfsGroupRemoved = 0x2000;
constexpr uint32_t kVfsGroupFound = 0x4000;
constexpr uint32_t kVfsGroupFoundRemoved = 0x8000;
constexpr uint32_t kVfsGroups = 0xF000;
constexpr uint32_t kVfsLinked = 0x10000;  // also shown in another folder through an alias
constexpr uint32_t kVfsReferenceAlias = 0x40000;
constexpr uint32_t kVfsNameLinked = 0x80000;  // the stored name links a further name of the object
// Reading the children ended with an error, or the directory failed the
// file system's checks.
constexpr uint32_t kVfsReadError = 0x100000;
constexpr uint32_t kVfsAliasFlags = kVfsDetached | kVfsVirtual;

// Codes: the low 25 bits of a code word or an entry word.
constexpr int32_t kVfsCodeMask = 0x1FFFFFF;
constexpr int32_t kVfsCodeNamedEntry = 0x1FFFFFC;  // -4: the entry carries its own name
constexpr int32_t kVfsCodePlaceholder = 0x1FFFFFD;  // -3: holds a place for a key
constexpr int32_t kVfsCodeAbsorbable = 0x1FFFFFE;  // -2: a duplicate merge may always absorb it
constexpr int32_t VfsCodeOf(int32_t word) { return word & kVfsCodeMask; }
constexpr bool VfsIsPlaceholder(int32_t word) { return VfsCodeOf(word) == kVfsCodePlaceholder; }

// Entry word bits.
constexpr uint32_t kVfsEntryMarked = 0x08000000;
constexpr uint32_t kVfsEntryRemoved = 0x10000000;
constexpr uint32_t kVfsEntryFound = 0x20000000;
constexpr uint32_t kVfsEntryLinked = 0x40000000;  // stands for a linked object; no content group
constexpr uint32_t kVfsEntryInvalid = 0x80000000;
constexpr uint32_t kVfsLinkedEntryWord = 0x41FFFFFC;  // named-entry code with the linked bit

// The content group an entry counts in, from its removed and found bits.
constexpr uint32_t VfsEntryGroup(uint32_t word) {
  const bool removed = word & kVfsEntryRemoved;
  const bool found = word & kVfsEntryFound;
  if (removed && found) return kVfsGroupFoundRemoved;
  if (found) return kVfsGroupFound;
  return removed ? kVfsGroupRemoved : kVfsGroupNormal;
}

// The fixed nodes, created before anything else.
constexpr int32_t kVfsVolumeNode = 0;
constexpr int32_t kVfsOtherResultsNode = 1;
constexpr int32_t kVfsAllFoundNode = 2;
constexpr int32_t kVfsFragmentsNode = 3;
constexpr int32_t kVfsMetaDataNode = 4;
constexpr int32_t kVfsNonameNode = 5;
constexpr int32_t kVfsRawNode = 6;
constexpr int32_t kVfsRawSubNode = 7;
constexpr int32_t kVfsRootNode = 8;
constexpr int32_t kVfsFixedNodes = 9;

}  // namespace zova
