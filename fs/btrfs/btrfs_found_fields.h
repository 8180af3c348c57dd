#pragma once
// The fields of the Btrfs scanner's candidates and nodes as the Btrfs
// module asks for them (ScanModule::ItemField) when it opens a found file
// system: a candidate's start and group, the group's ids as two 64-bit
// little-endian words each, the groups themselves, and the collected tree
// blocks with their first keys.
#include <cstdint>

namespace zova {

enum BtrfsFoundField : int32_t {
  kBtrfsFoundStart = 200,
  kBtrfsFoundGroup,
  kBtrfsFoundVotes,
  kBtrfsFoundFsidLow,
  kBtrfsFoundFsidHigh,
  kBtrfsFoundChunkTreeIdLow,
  kBtrfsFoundChunkTreeIdHigh,
  kBtrfsFoundCandidateCount,  // asked with any item
  kBtrfsFoundNodeCount,       // asked with any item
  kBtrfsFoundGroupCount,      // asked with any item
  // Of node item:
  kBtrfsFoundNodeFirst = 300,
  kBtrfsFoundNodePosition = kBtrfsFoundNodeFirst,
  kBtrfsFoundNodeLogical,
  kBtrfsFoundNodeGeneration,
  kBtrfsFoundNodeTree,
  kBtrfsFoundNodeItems,
  kBtrfsFoundNodeLevel,
  kBtrfsFoundNodeShift,
  kBtrfsFoundNodeGroup,
  kBtrfsFoundNodeKeyObjectId,
  kBtrfsFoundNodeKeyType,
  kBtrfsFoundNodeKeyOffset,
  // Of group item:
  kBtrfsFoundGroupFirst = 400,
  kBtrfsFoundGroupFsidLow = kBtrfsFoundGroupFirst,
  kBtrfsFoundGroupFsidHigh,
  kBtrfsFoundGroupChunkTreeIdLow,
  kBtrfsFoundGroupChunkTreeIdHigh,
};

}  // namespace zova
