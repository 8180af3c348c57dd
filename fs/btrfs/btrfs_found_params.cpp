// A Btrfs parameter record from a start candidate of the Btrfs scanner and
// the tree blocks it found of the same file system, asked for through the
// volume core's view of the scanner: the newest chunk-tree, root-tree and
// file-system-tree blocks become the roots, and one system chunk is made
// that maps the chunk-tree block where it was found.
#include <algorithm>
#include <cstring>

#include "base/endian.h"
#include "fs/btrfs/btrfs_chunk.h"
#include "fs/btrfs/btrfs_found_fields.h"
#include "fs/btrfs/btrfs_key.h"
#include "fs/btrfs/btrfs_module.h"
#include "volume/scan_results.h"

namespace zova {
namespace {

// The made system chunk starts at the chunk-tree block's logical address rounded down to 1 MiB and
// is 8 MiB long, so neighbouring chunk-tree blocks are mapped with it.
constexpr uint64_t kChunkAlign = 0x100000;
constexpr uint64_t kChunkLength = 0x800000;
constexpr uint32_t kSectorSize = 4096;
constexpr uint8_t kMinShift = 10, kMaxShift = 16;

struct FoundNode {
  int32_t number = -1;
  int64_t position = 0;
  uint64_t logical = 0, generation = 0;
  uint8_t level = 0;
  // True when the distance from the volume start equals the logical address, as for a block whose
  // chunk is mapped one to one.
  bool identity = false;
};

BtrfsTreeRef RefOf(const FoundNode& n) { return {n.logical, n.generation, n.level}; }

}  // namespace

bool BtrfsModule::ParamsFromScanResult(DeviceObject&, ScanModule* scan, bool, int32_t item, bool, BtrfsParams* out) {
  if (!scan || !out || item < 0 || item >= scan->ItemField(item, kBtrfsFoundCandidateCount)) return false;
  BtrfsParams p{};
  p.volumeStart = scan->ItemField(item, kBtrfsFoundStart);
  const int64_t group = scan->ItemField(item, kBtrfsFoundGroup);
  StoreLe64(p.fsid, uint64_t(scan->ItemField(item, kBtrfsFoundFsidLow)));
  StoreLe64(p.fsid + 8, uint64_t(scan->ItemField(item, kBtrfsFoundFsidHigh)));
  StoreLe64(p.chunkTreeUuid, uint64_t(scan->ItemField(item, kBtrfsFoundChunkTreeIdLow)));
  StoreLe64(p.chunkTreeUuid + 8, uint64_t(scan->ItemField(item, kBtrfsFoundChunkTreeIdHigh)));
  FoundNode chunk, root, fs;
  uint8_t leafShift = 0, innerShift = 0;
  const int64_t count = scan->ItemField(0, kBtrfsFoundNodeCount);
  for (int32_t i = 0; i < count; ++i) {
    const auto field = [&](BtrfsFoundField f) { return scan->ItemField(i, f); };
    if (field(kBtrfsFoundNodeGroup) != group) continue;
    FoundNode n;
    n.number = i;
    n.position = field(kBtrfsFoundNodePosition);
    // A block at or before the volume start cannot belong to this candidate, and skipping it keeps
    // the differences below positive.
    if (n.position <= p.volumeStart) continue;
    n.logical = uint64_t(field(kBtrfsFoundNodeLogical));
    n.generation = uint64_t(field(kBtrfsFoundNodeGeneration));
    n.level = uint8_t(field(kBtrfsFoundNodeLevel));
    n.identity = uint64_t(n.position - p.volumeStart) == n.logical;
    // A block placed elsewhere than its logical address must still lie a whole number of 512-byte
    // sectors from the volume start.
    if (!n.identity && (n.position - p.volumeStart) % 512 != 0) continue;
    const uint64_t tree = uint64_t(field(kBtrfsFoundNodeTree));
    if (tree != kBtrfsChunkTreeId && tree != kBtrfsRootTreeId && tree != kBtrfsFsTreeId) continue;
    const uint8_t shift = uint8_t(field(kBtrfsFoundNodeShift));
    // Leaves and internal nodes keep separate sizes, and the largest shift seen wins; one outside
    // 10 to 16 (1 KiB to 64 KiB) is ignored, but its block may still become a root.
    if (shift >= kMinShift && shift <= kMaxShift)
      (n.level == 0 ? leafShift : innerShift) = std::max(n.level == 0 ? leafShift : innerShift, shift);
    if (tree == kBtrfsChunkTreeId) {
      // Of equally new chunk-tree blocks, one lying at its logical address replaces one that does
      // not; otherwise the first found stays.
      if (chunk.number < 0 || n.generation > chunk.generation ||
          (n.generation == chunk.generation && n.identity && !chunk.identity))
        chunk = n;
    } else if (tree == kBtrfsRootTreeId) {
      if (root.number < 0 || n.generation > root.generation) root = n;
    } else if (fs.number < 0 || n.generation > fs.generation ||
               (n.generation == fs.generation &&
                (n.level > fs.level || (n.level == fs.level && n.number > fs.number)))) {
      // Of equally new blocks the higher level is nearer the root, and at one level the later
      // found wins.
      fs = n;
    }
  }
  p.leafSize = leafShift ? uint32_t(1) << leafShift : kBtrfsDefaultNodeSize;
  p.nodeSize = innerShift ? uint32_t(1) << innerShift : p.leafSize;
  if (chunk.number >= 0) {
    p.chunkRoot = RefOf(chunk);
    const uint64_t base = chunk.logical / kChunkAlign * kChunkAlign;
    // Moves the block's position back by its offset in the chunk. Logical 0x1504000 found
    // 0x1904000 past the volume start gives base 0x1500000 and copy 0x1900000.
    const uint64_t copy = uint64_t(chunk.position - p.volumeStart) - (chunk.logical - base);
    p.sysChunkArraySize = BtrfsBuildChunkEntry(p.sysChunkArray, base, kChunkLength, copy, 0);
  }
  p.stripeSize = std::min({kSectorSize, p.leafSize, p.nodeSize});
  // A tree without a found block keeps its zeroed reference, and the record is still returned as a
  // success.
  if (root.number >= 0) p.rootTree = RefOf(root);
  if (fs.number >= 0) p.fsTree = RefOf(fs);
  *out = p;
  return true;
}

}  // namespace zova
