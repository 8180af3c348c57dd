#pragma once
// The fields of the APFS scanner's candidates as the APFS volume module asks
// for them (ScanModule::ItemField) when it opens a found container: its
// start and block size, the newest fitting file-system tree root (its
// virtual id) and the object-map root that maps it (its block), -1 when
// there is none, and the transaction id the two stand for; and every found
// node with what its header and first key say, which the volume reads back
// from the device when it assembles found trees.
#include <cstdint>

namespace zova {

enum ApfsFoundField : int32_t {
  kApfsFoundStart = 200,
  kApfsFoundBlockSize,
  kApfsFoundCandidateCount,  // asked with any item
  kApfsFoundOmapRoot,
  kApfsFoundFsRoot,
  kApfsFoundXid,
  kApfsFoundNodeCount,  // asked with any item
  // Of node item (in the scanner's order, not by position):
  kApfsFoundNodeFirst = 300,
  kApfsFoundNodePosition = kApfsFoundNodeFirst,
  kApfsFoundNodeOid,
  kApfsFoundNodeXid,
  kApfsFoundNodeFirstKey,
  kApfsFoundNodeFirstKeySecond,
  kApfsFoundNodeLevel,
  kApfsFoundNodeTypeWord,  // bits 0-4 the object type, bit 5 leaf, 0x400 physical
  kApfsFoundNodeSubtype,
  kApfsFoundNodeBlockShift,  // 0 not known
  kApfsFoundNodeMarked,      // 1 when the user marked it among the found results
  kApfsFoundNodeLast = kApfsFoundNodeMarked,
};

}  // namespace zova
