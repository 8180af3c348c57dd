/*
 * Builds small containers in memory and runs the checksum, verdict, superblock search, probe,
 * record comparison and object-map code over them. NxSuperblock and OmapNode make sealed blocks,
 * and MemoryDisk serves them through the same read callback a device would supply. Tests that need
 * damage alter bytes after sealing, so the stored sum no longer matches; those that only want
 * other field values seal again before a check that looks at the sum.
 */
#include "fs/apfs/apfs_object.h"

#include <gtest/gtest.h>

#include <array>
#include <map>
#include <vector>

#include "base/endian.h"
#include "fs/apfs/apfs_btree.h"
#include "fs/apfs/apfs_module.h"
#include "fs/apfs/apfs_records.h"
#include "fs/apfs/apfs_test_volume.h"

namespace zova {
namespace {

constexpr uint32_t kBs = 4096;

// The descriptor ring is blocks 1 to 8 with checkpoints of 2 blocks. The object-map id is 100 +
// xid, so a record's omapOid tells which superblock it was filled from: xid 9 gives 109.
std::vector<uint8_t> NxSuperblock(uint64_t xid, uint32_t type = 0x80000001, uint32_t blockSize = kBs) {
  std::vector<uint8_t> b(kBs, 0);
  StoreLe64(b.data() + kApfsObjOid, 1);
  StoreLe64(b.data() + kApfsObjXid, xid);
  StoreLe32(b.data() + kApfsObjType, type);
  StoreLe32(b.data() + kNxMagic, kNxMagicValue);
  StoreLe32(b.data() + kNxBlockSize, blockSize);
  StoreLe64(b.data() + kNxBlockCount, 64);
  StoreLe32(b.data() + kNxXpDescBlocks, 8);
  StoreLe64(b.data() + kNxXpDescBase, 1);
  StoreLe32(b.data() + kNxXpDescLen, 2);
  StoreLe64(b.data() + kNxOmapOid, 100 + xid);
  // Sealing comes last because the sum covers the fields stored above.
  test::ApfsReseal(b.data(), b.size());
  return b;
}

// A device of memory blocks.
struct MemoryDisk {
  std::map<uint64_t, std::vector<uint8_t>> blocks;
  // The callback holds a pointer to this disk, so the disk must outlive it, while blocks changed
  // later are seen by the next read. Positions are cut down to a block and whole blocks are
  // copied, so buffers must be a multiple of 4096 bytes.
  ApfsDeviceRead Reader() {
    return [this](int64_t at, std::span<uint8_t> out) {
      for (size_t i = 0; i < out.size(); i += kBs) {
        const auto it = blocks.find(uint64_t(at) / kBs + i / kBs);
        // A block missing from the map leaves its part of the buffer as the caller passed it, and
        // the read still succeeds.
        if (it != blocks.end()) std::copy(it->second.begin(), it->second.begin() + kBs, out.begin() + ptrdiff_t(i));
      }
      return DevStatus(kDevOk);
    };
  }
};

TEST(ApfsChecksum, ARightSumVerifiesAndAnyFlippedBitFails) {
  std::vector<uint8_t> b = NxSuperblock(5);
  EXPECT_TRUE(ApfsVerifyChecksum(b.data(), b.size()));
  // Offsets 0 and 7 are the two ends of the stored sum, 8 is the first byte it covers, 0x20 lies
  // in the magic and the last one ends the block.
  for (const size_t at : {size_t(0), size_t(7), size_t(8), size_t(0x20), size_t(kBs - 1)}) {
    std::vector<uint8_t> c = b;
    c[at] ^= 0x10;
    EXPECT_FALSE(ApfsVerifyChecksum(c.data(), c.size())) << at;
  }
}

TEST(ApfsVerdicts, ContainerSuperblocks) {
  struct Case {
    uint32_t type;
    uint32_t blockSize;
    bool reseal;
    CopyState verdict;
  };
  // Both storage bits set, or a bad sum alone, lowers the verdict to corrected. A block size of
  // 2048, under the 4096 minimum, or object type 2 instead of 1 makes the block invalid even with
  // a right sum.
  for (const Case& c : {Case{0x80000001, kBs, true, kCopyValid}, Case{0xC0000001, kBs, true, kCopyCorrected},
                        Case{0x80000001, 2048, true, kCopyInvalid}, Case{0x80000001, kBs, false, kCopyCorrected},
                        Case{0x80000002, kBs, true, kCopyInvalid}}) {
    std::vector<uint8_t> b = NxSuperblock(3, c.type, c.blockSize);
    // NxSuperblock writes nothing at 0x40, so this flip spoils the sum and no field the test sets.
    if (!c.reseal) b[0x40] ^= 1;
    EXPECT_EQ(ApfsNxSuperblockVerdict(b.data(), b.size()), c.verdict) << std::hex << c.type << " " << c.blockSize;
  }
}

// Superblocks of xids 7, 9 and 8 in the ring; a torn (bad sum) xid 10 is
// passed over for the newest that verifies.
TEST(ApfsCheckpoint, NewestChecksumValidSuperblockWins) {
  MemoryDisk disk;
  for (const auto& [block, xid] : std::map<uint64_t, uint64_t>{{2, 7}, {4, 9}, {6, 8}, {8, 10}})
    disk.blocks[block] = NxSuperblock(xid);
  // The xid still reads as 10, so a search going by the number alone would pick this block.
  disk.blocks[8][0x100] ^= 1;
  ApfsContainerParams r;
  // The vector is gone after this statement; the record holds plain values and no pointer into it.
  ApfsContainerParamsFromSuperblock(NxSuperblock(7).data(), r, kCopyValid, 0, 0);
  bool aborted = false;
  ASSERT_TRUE(ApfsContainerFindLatestSuperblock(r, disk.Reader(), aborted));
  EXPECT_EQ(r.xid, 9u);
  EXPECT_EQ(r.superblockPosition, 4 * int64_t(kBs));
  EXPECT_EQ(r.omapOid, 109u);
}

// A damaged ring of 2^31 blocks on a device of 20 blocks: the search ends
// at the device end, keeping the superblocks before it in the read that
// crossed it.
TEST(ApfsCheckpoint, ARingPastTheDeviceEndStopsThere) {
  MemoryDisk disk;
  for (const auto& [block, xid] : std::map<uint64_t, uint64_t>{{2, 7}, {19, 9}}) disk.blocks[block] = NxSuperblock(xid);
  constexpr uint64_t kDeviceBlocks = 20;
  int64_t reads = 0;
  const ApfsDeviceRead inner = disk.Reader();
  const ApfsDeviceRead read = [&](int64_t at, std::span<uint8_t> out) {
    ++reads;
    // A read that crosses the end fails as a whole, even when its first blocks exist. Block 19
    // ends exactly at 20 * 4096 = 81920, so it can still be read by a request that stops there.
    if (uint64_t(at) + out.size() > kDeviceBlocks * kBs) return DevStatus(kDevErrInvalidSector);
    return inner(at, out);
  };
  ApfsContainerParams r;
  ApfsContainerParamsFromSuperblock(NxSuperblock(7).data(), r, kCopyValid, 0, 0);
  // The largest count that leaves the top bit, kNxDescBlocksTreeBit, clear.
  r.descBlocks = 0x7FFFFFFF;
  // Raised from 64 so that the container's own size does not end the search before the device
  // does.
  r.blockCount = uint64_t(1) << 40;
  bool aborted = false;
  ASSERT_TRUE(ApfsContainerFindLatestSuperblock(r, read, aborted));
  EXPECT_FALSE(aborted);
  EXPECT_EQ(r.xid, 9u);
  EXPECT_EQ(r.superblockPosition, 19 * int64_t(kBs));
  // Bounds the work: stepping on through the failing ring would take far more reads than this.
  EXPECT_LT(reads, 100);
}

TEST(ApfsContainerParams, VolumeSlotsAreCutTo100AndCopiesPlaceTheStart) {
  std::vector<uint8_t> b = NxSuperblock(4);
  StoreLe32(b.data() + kNxMaxFileSystems, 120);
  ApfsContainerParams r;
  ApfsContainerParamsFromSuperblock(b.data(), r, kCopyValid, 0, 0);
  // 100 is kApfsMaxVolumes, the length of the record's volumeOids array, so a larger count would
  // index past it.
  EXPECT_EQ(r.volumeCount, 100u);
  // A copy at index 3 of a ring starting at block 1 with checkpoints of 2
  // blocks: the superblock is the checkpoint's second block, 5 blocks in.
  StoreLe32(b.data() + kNxXpDescIndex, 3);
  test::ApfsReseal(b.data(), b.size());
  VolumeProbe probe;
  const int64_t at = 1000 * int64_t(kBs);
  // (3 + 2 - 1) mod 8 = 4, plus base block 1, gives 5; the container start is that many blocks
  // before the copy.
  ASSERT_TRUE(ApfsContainerProbe(b.data(), kBs, &r, probe, false, at));
  EXPECT_EQ(probe.start, at - 5 * int64_t(kBs));
  // In a wrapped ring (index 7 of 8, length 2) it is block 1 + 0.
  StoreLe32(b.data() + kNxXpDescIndex, 7);
  test::ApfsReseal(b.data(), b.size());
  ASSERT_TRUE(ApfsContainerProbe(b.data(), kBs, &r, probe, false, at));
  EXPECT_EQ(probe.start, at - 1 * int64_t(kBs));
  EXPECT_TRUE(r.fromCopy);
}

TEST(ApfsContainerParams, SameContainerIgnoresLocatedDataUnlessBothAreLocated) {
  ApfsContainerParams a, b;
  ApfsContainerParamsFromSuperblock(NxSuperblock(4).data(), a, kCopyValid, 0, 0);
  b = a;
  b.located = 1;
  b.xid = 9;
  // Only b is located, so its xid 9 against 4 does not count; once a is located too, the same
  // difference separates them.
  EXPECT_TRUE(ApfsSameContainer(a, b, true));
  a.located = 1;
  EXPECT_FALSE(ApfsSameContainer(a, b, true));
  ApfsContainerModule module;
  char text[32] = {};
  EXPECT_GT(module.IdText(b, 0, text, sizeof text), 0);
  EXPECT_STREQ(text, "APFS_NX (#9)");
  b.xid = 0;
  EXPECT_EQ(module.IdText(b, 0, text, sizeof text), 0);
}

// An object-map root at block 10: fixed entries {oid, xid} -> child or
// mapping, at the given level.
std::vector<uint8_t> OmapNode(uint64_t block, uint16_t level, const std::vector<std::array<uint64_t, 3>>& entries) {
  std::vector<uint8_t> b(kBs, 0);
  StoreLe64(b.data() + kApfsObjOid, block);
  StoreLe32(b.data() + kApfsObjType, kApfsStoragePhysical | (level == 1 ? kApfsTypeBtreeRoot : kApfsTypeBtreeNode));
  StoreLe32(b.data() + kApfsObjSubtype, kApfsSubtypeOmap);
  StoreLe16(b.data() + kApfsNodeFlags, uint16_t(kApfsNodeFixed | (level == 0 ? kApfsNodeLeaf : 0) |
                                                (level == 1 ? kApfsNodeRoot : 0)));
  StoreLe16(b.data() + kApfsNodeLevel, level);
  StoreLe32(b.data() + kApfsNodeCount, uint32_t(entries.size()));
  StoreLe16(b.data() + kApfsNodeTocLength, 64);
  const uint32_t keys = kApfsNodeHeaderBytes + 64;
  const uint32_t end = kBs - (level == 1 ? kApfsTreeInfoBytes : 0);
  for (size_t i = 0; i < entries.size(); ++i) {
    StoreLe16(b.data() + kApfsNodeHeaderBytes + 4 * i, uint16_t(16 * i));
    StoreLe16(b.data() + kApfsNodeHeaderBytes + 4 * i + 2, uint16_t(16 * (i + 1)));
    StoreLe64(b.data() + keys + 16 * i, entries[i][0]);
    StoreLe64(b.data() + keys + 16 * i + 8, entries[i][1]);
    uint8_t* v = b.data() + end - 16 * (i + 1);
    // A leaf value holds the size at 4 and the block at 8; an index value begins with the child's
    // block number.
    if (level == 0) {
      StoreLe32(v + 4, kBs);
      StoreLe64(v + 8, entries[i][2]);
    } else {
      StoreLe64(v, entries[i][2]);
    }
  }
  test::ApfsReseal(b.data(), b.size());
  return b;
}

TEST(ApfsObjectMap, NewestMappingNotPastTheTransactionAndNoLoops) {
  MemoryDisk disk;
  disk.blocks[10] = OmapNode(10, 1, {{1026, 1, 11}});
  disk.blocks[11] = OmapNode(11, 0, {{1026, 1, 100}, {1026, 3, 101}, {1026, 5, 102}, {1027, 1, 103}});
  const ApfsGeometry g{0, kBs, 0};
  FsStatus status = kFsOk;
  const ApfsNodePtr root = ApfsReadNodeAt(disk.Reader(), g, -1, 10, kBs,
                                          ApfsExpect{kApfsStoragePhysical | kApfsTypeBtreeRoot, 0, 0, 10}, status);
  ASSERT_NE(root, nullptr);
  // The limit is inclusive and 0 means none: limit 4 skips xid 5 and takes xid 3 in block 101,
  // limit 5 takes block 102, and so does 0.
  for (const auto& [limit, block] : std::map<uint64_t, uint64_t>{{1, 100}, {4, 101}, {5, 102}, {0, 102}}) {
    ApfsObjectMap omap(disk.Reader(), g, root, limit);
    ApfsOmapMapping m;
    ASSERT_TRUE(omap.Find(1026, m, status)) << limit;
    EXPECT_EQ(m.block, block) << limit;
  }
  ApfsObjectMap omap(disk.Reader(), g, root);
  ApfsOmapMapping m;
  // 1028 lies past the last key, so the lookup fails, leaves the mapping's block at 0 and reports
  // a bad structure.
  EXPECT_FALSE(omap.Find(1028, m, status));
  EXPECT_EQ(m.block, 0u);
  EXPECT_EQ(status, kApfsBadStructure);
  // An index entry naming its own node: refused as a loop, not followed.
  disk.blocks[10] = OmapNode(10, 1, {{1026, 1, 10}});
  // The node is read again because the disk's block has been replaced since root was loaded.
  const ApfsNodePtr loop = ApfsReadNodeAt(disk.Reader(), g, -1, 10, kBs,
                                          ApfsExpect{kApfsStoragePhysical | kApfsTypeBtreeRoot, 0, 0, 10}, status);
  ASSERT_NE(loop, nullptr);
  ApfsObjectMap looped(disk.Reader(), g, loop);
  EXPECT_FALSE(looped.Find(1026, m, status));
  // The cursor has to refuse the loop as well, since it descends by itself through the map's child
  // reader.
  ApfsTreeCursor walk(loop, looped.OmapChildReader(), 64);
  EXPECT_FALSE(walk.First());
  EXPECT_EQ(walk.status(), kApfsBadStructure);
}

}  // namespace
}  // namespace zova
