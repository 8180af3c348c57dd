/*
 * Turns an extent tree into block runs by recursion: ExtWalkExtentNode checks a node and hands its
 * entries to WalkIndex, which reads child nodes and calls back, or to WalkLeaf, which adds runs to
 * the list in the shared walk state. On the way down, the range of file blocks narrows to what the
 * parent's entry covers, and entries outside it are refused. Bad entries mark the walk as damaged
 * and are skipped, so that sound ones beside them still count.
 */
#include "fs/ext/ext_extent.h"

#include <vector>

#include "base/bits.h"
#include "base/endian.h"
#include "fs/ext/ext_runs.h"

namespace zova {
namespace {

constexpr size_t kMinNodeBytes = 2 * kExtExtentEntryBytes;  // the header and one entry

struct IndexEntry {
  uint64_t firstBlock;
  uint64_t child;
};

IndexEntry IndexAt(const uint8_t* e) { return {LoadLe32(e), MakeQword(LoadLe16(e + 8), LoadLe32(e + 4))}; }

struct LeafEntry {
  uint64_t firstBlock;
  uint16_t length;  // above 32768: uninitialised
  uint64_t start;
};

LeafEntry LeafAt(const uint8_t* e) { return {LoadLe32(e), LoadLe16(e + 4), MakeQword(LoadLe16(e + 6), LoadLe32(e + 8))}; }

constexpr uint16_t kInitialisedLengthMax = 32768;

// 32768 itself is still an initialised length; 32769 means 1 uninitialised block.
uint64_t BlocksOf(uint16_t length) { return length > kInitialisedLengthMax ? length - kInitialisedLengthMax : length; }

// The entry's range ends where the next one begins, when that one is sound.
uint64_t EntryEnd(const uint8_t* entries, uint32_t index, uint32_t count, uint64_t key, uint64_t end) {
  if (index + 1 >= count) return end;
  const uint64_t next = LoadLe32(entries + (index + 1) * kExtExtentEntryBytes);
  // With key 100 and end 1000, a next key of 200 gives 200; a next key of 50 is out of order and
  // leaves 1000.
  return next > key && next < end ? next : end;
}

void WalkIndex(ExtTreeWalk& walk, const uint8_t* entries, uint32_t count, int depth, uint64_t first,
               uint64_t end) {
  // Separate from the parent's buffer, which entries still points into; every level of the
  // recursion has its own.
  std::vector<uint8_t> child;
  bool any = false;
  uint64_t previous = 0;
  for (uint32_t i = 0; i < count; ++i) {
    const IndexEntry e = IndexAt(entries + i * kExtExtentEntryBytes);
    // Keys ascend, so the rest lies past the limit too; this is not marked as damage.
    if (walk.blockLimit > 0 && e.firstBlock >= uint64_t(walk.blockLimit)) break;
    if (e.firstBlock < first || e.firstBlock >= end || (any && e.firstBlock <= previous)) {
      walk.MarkDamaged();
      continue;
    }
    any = true;
    previous = e.firstBlock;
    if (!walk.ReadTreeBlock(e.child, child)) return;
    // The result is ignored, so a bad child does not stop its siblings.
    ExtWalkExtentNode(walk, child, depth - 1, e.firstBlock, EntryEnd(entries, i, count, e.firstBlock, end));
  }
}

// Extents ascend and do not overlap: each starts at or after the end of the
// one before.
void WalkLeaf(ExtTreeWalk& walk, const uint8_t* entries, uint32_t count, uint64_t first, uint64_t end) {
  uint64_t next = first;
  for (uint32_t i = 0; i < count; ++i) {
    const LeafEntry e = LeafAt(entries + i * kExtExtentEntryBytes);
    const uint64_t blocks = BlocksOf(e.length);
    // The range checks use the plain block count, but the run gets the raw length, which still
    // tells an uninitialised extent.
    if (blocks == 0 || e.firstBlock < next || e.firstBlock + blocks > end ||
        !ExtAddBlockRun(walk.list, kFsOk, true, int64_t(e.firstBlock), int64_t(e.start), e.length)) {
      walk.MarkDamaged();
      continue;
    }
    next = e.firstBlock + blocks;
  }
}

}  // namespace

bool ExtParseExtentHeader(std::span<const uint8_t> node, ExtExtentHeader& out) {
  if (node.size() < kExtExtentEntryBytes || LoadLe16(node.data()) != kExtExtentMagic) return false;
  out.entries = LoadLe16(node.data() + 2);
  out.maxEntries = LoadLe16(node.data() + 4);
  out.depth = LoadLe16(node.data() + 6);
  return true;
}

bool ExtWalkExtentNode(ExtTreeWalk& walk, std::span<const uint8_t> node, int depth, uint64_t first, uint64_t end) {
  ExtExtentHeader h;
  if (node.size() < kMinNodeBytes || !ExtParseExtentHeader(node, h) ||
      (depth < 0 ? h.depth > kExtMaxExtentDepth : h.depth != depth)) {
    walk.MarkDamaged();
    return false;
  }
  uint32_t count = h.entries;
  const size_t room = (node.size() - kExtExtentEntryBytes) / kExtExtentEntryBytes;
  // The entries that fit are still walked: a 60-byte node has room for (60 - 12) / 12 = 4.
  if (count > room) {
    count = uint32_t(room);
    walk.MarkDamaged();
  }
  if (count == 0) return false;
  const uint8_t* entries = node.data() + kExtExtentEntryBytes;
  if (h.depth > 0)
    WalkIndex(walk, entries, count, h.depth, first, end);
  else
    WalkLeaf(walk, entries, count, first, end);
  return true;
}

}  // namespace zova
