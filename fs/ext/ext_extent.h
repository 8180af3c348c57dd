#pragma once
// Extent trees: the node header, and the walk that turns a tree into runs.
#include <cstddef>
#include <cstdint>
#include <span>

#include "fs/ext/ext_tree_walk.h"

namespace zova {

constexpr uint16_t kExtExtentMagic = 0xF30A;
constexpr size_t kExtExtentEntryBytes = 12;  // the header and every entry
// The deepest tree the kernel builds.
constexpr int kExtMaxExtentDepth = 5;
// File blocks are 32-bit: the range of the root.
constexpr uint64_t kExtFileBlockRange = uint64_t(1) << 32;

struct ExtExtentHeader {
  uint16_t entries = 0;
  uint16_t maxEntries = 0;
  uint16_t depth = 0;
};

// False without the magic (node holds at least 12 bytes).
bool ExtParseExtentHeader(std::span<const uint8_t> node, ExtExtentHeader& out);

// Adds the runs of node, whose keys must lie within file blocks [first,
// end) of its parent's entry. depth -1 takes the depth from the root's
// header (at most kExtMaxExtentDepth); a child must be one level below its
// parent. False for a node that is no node or holds no entries.
bool ExtWalkExtentNode(ExtTreeWalk& walk, std::span<const uint8_t> node, int depth, uint64_t first, uint64_t end);

}  // namespace zova
