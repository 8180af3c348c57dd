/*
 * Checks the APFS block test and the scan module built on it, from single blocks made in memory up
 * to a fixture container scanned inside a larger disk image. The disk tests share one path: unpack
 * the container, place it at an offset, scan the image, then compare the nodes, the voted
 * container start and the parameters the volume module derives from them. The block tests build a
 * node with MakeNode, run it through TestBlock and look at the descriptor and the addresses. An
 * edit to a finished block must be followed by a new checksum, or a refusal no longer shows which
 * rule caused it. The last tests feed nodes in by hand or from a log section to check voting
 * without a device.
 */
#include "fs/apfs/scan/apfs_scan_module.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "base/command_ids.h"
#include "base/endian.h"
#include "fs/apfs/apfs_btree.h"
#include "fs/apfs/apfs_facts.h"
#include "fs/apfs/apfs_found_fields.h"
#include "fs/apfs/apfs_module.h"
#include "fs/apfs/apfs_object.h"
#include "fs/apfs/apfs_test_volume.h"
#include "fs/apfs/apfs_volume.h"
#include "scan/scan_results_bridge.h"
#include "scan/scanner_test_support.h"

namespace zova {
namespace {

// A physical object's id is its own block address, so a node of this type can vote for a container
// start. Virtual and ephemeral ids are no addresses.
constexpr uint32_t kPhysicalRoot = kApfsStoragePhysical | kApfsTypeBtreeRoot;

// ---- the container of the dfvfs fixture in a disk without partition map ----

TEST(ApfsScanDiskTest, FindsTheContainerAtItsStart) {
  // The start is 2099712, a multiple of 512 but not of 4096 (remainder 2560). The scanner has to
  // get it from node positions and block addresses; rounding to whole blocks would miss it.
  constexpr int64_t kOffset = (2 << 20) + 5 * 512;
  test::TempFolder folder;
  const std::vector<uint8_t> volume = test::ReadBytes(folder.Unpack("external/dfvfs/apfs.raw.xz", "apfs.raw"));
  ASSERT_EQ(volume.size(), 1014u * 4096);
  const auto image = test::PlaceVolume(folder, volume, kOffset, 12 << 20);
  test::ScanDisk disk(image, folder);
  ASSERT_NE(disk.device(), nullptr);
  DeviceScanState* s = nullptr;
  auto* m = test::ScanWith<ApfsScanModule>(disk.device(), MakeApfsScanModule, s, test::kOverlappedScan);
  ASSERT_NE(m, nullptr);

  // Blocks 13 to 109 hold the fixture's 17 tree roots (pstat's trees at
  // their checkpoints): 9 of them physical, which vote.
  EXPECT_EQ(m->NodeCount(), 17);
  ASSERT_EQ(m->candidates.Count(), 1);
  const VoteCandidate& c = m->candidates.items[0];
  EXPECT_EQ(c.start, kOffset);
  // The candidate's layout is the block shift, 12 for 4096-byte blocks. Together with the start it
  // identifies the candidate, which is why the lookup with 8192 further down finds nothing.
  EXPECT_EQ(c.layout, 12);
  EXPECT_EQ(c.nodeCount, 9);
  EXPECT_EQ(m->resultItems[0].start, kOffset);
  EXPECT_EQ(m->resultItems[0].page, 0);
  char16_t name[32] = {};
  m->FormatItemName(0, name, true, 32);
  EXPECT_EQ(std::u16string(name), u"APFS 0");

  ApfsVolumeParams record{};
  record.containerStart = kOffset;
  record.blockSize = 4096;
  EXPECT_EQ(m->FindCandidate(record), 0);
  EXPECT_EQ(m->FindItemByKey(kOffset), 0);
  // The start still matches here, only the block size differs, and that alone must make the lookup
  // fail.
  record.blockSize = 8192;
  EXPECT_EQ(m->FindCandidate(record), -1);
  record.blockSize = 4096;
  for (const ApfsScanNode& n : m->nodes) {
    EXPECT_TRUE(ApfsScanBlockFits(record, n)) << n.position;
    EXPECT_EQ(n.d.blockShift, 12);
  }
  // The object map of the last checkpoint (block 109) maps the volume
  // superblock's id 1026 to block 107.
  const int32_t omap = m->NodeAt(kOffset + 109 * 4096);
  // The index is cast to size_t next, where a negative value would become a huge subscript, so the
  // test has to stop here when no node was found.
  ASSERT_GE(omap, 0);
  const ApfsScanNode& leaf = m->nodes[size_t(omap)];
  EXPECT_EQ(leaf.d.subtype, kApfsSubtypeOmap);
  EXPECT_EQ(leaf.d.firstKey, 1026u);
  EXPECT_EQ(leaf.d.firstKeySecond, 4u);
  EXPECT_EQ(leaf.list, std::vector<uint64_t>{107});
  // The virtual file-system tree lists nothing from a leaf.
  const int32_t tree = m->NodeAt(kOffset + 101 * 4096);
  ASSERT_GE(tree, 0);
  EXPECT_EQ(m->nodes[size_t(tree)].d.subtype, kApfsSubtypeFsTree);
  // Neither storage bit set means a virtual object. Its id 0x404 is no block address, so this root
  // is among the 17 nodes but not among the 9 votes.
  EXPECT_EQ(m->nodes[size_t(tree)].d.typeWord & kApfsScanStorageMask, 0);
  EXPECT_TRUE(m->nodes[size_t(tree)].list.empty());

  // The APFS volume module opens the container through the newest
  // file-system tree root (id 0x404 at block 101) and the object-map root
  // that maps it.
  ApfsVolumeModule volumes;
  ApfsVolumeParams opened{};
  ASSERT_TRUE(volumes.ParamsFromScanResult(*disk.device(), m, false, 0, false, &opened));
  EXPECT_EQ(opened.containerStart, kOffset);
  EXPECT_EQ(opened.blockSize, 4096u);
  EXPECT_EQ(opened.rootTreeOid, 0x404u);
  EXPECT_EQ(opened.omapOid, 0u);
  // furtherOid is a block number counted from the container start, so it needs the block size and
  // the start added before it can be looked up as a device position.
  const int32_t mapping = m->NodeAt(kOffset + int64_t(opened.furtherOid) * 4096);
  ASSERT_GE(mapping, 0);
  // The chosen map must point at block 101, the very tree root taken above. A root paired with a
  // map that leads elsewhere would open the wrong state of the volume.
  EXPECT_EQ(m->nodes[size_t(mapping)].list, std::vector<uint64_t>{101});
  // This is the transaction of the tree root at block 101, not the 4 of the container map's newer
  // entry at block 109.
  EXPECT_EQ(opened.superblockXid, 3u);
  // The scan has a single candidate, item 0, so item 1 must be refused.
  EXPECT_FALSE(volumes.ParamsFromScanResult(*disk.device(), m, false, 1, false, &opened));

  ScanLinkRecord link;
  ASSERT_TRUE(m->GetResultLink(0, kScanNoKey, 0, false, link));
  // Node indices serve as record indices too: omap and tree came from NodeAt and select their rows
  // in the table here.
  EXPECT_EQ(m->table.records[omap].classWord, 0x200 | 0x800);
  EXPECT_EQ(m->table.records[tree].classWord, 0x200 | 0x800);
  EXPECT_EQ(m->ItemField(m->table, omap, kItemFieldSize), 4096);

  // The section round-trips in every log form.
  for (const int level : {0, 1, 2}) {
    // Lives for one pass of the loop, so the section is written and read back under the same
    // level.
    ScanLogCompatOverride compat(level);
    ApfsScanModule* loaded = nullptr;
    auto state = test::SaveAndLoadSection(*m, u"T:\\apfs.log", MakeApfsScanModule, loaded);
    // Equal counts are a precondition of the loop below, which uses one index for both node
    // vectors.
    ASSERT_EQ(loaded->NodeCount(), m->NodeCount());
    for (int32_t n = 0; n < m->NodeCount(); ++n) {
      const ApfsScanNode& a = m->nodes[size_t(n)];
      const ApfsScanNode& b = loaded->nodes[size_t(n)];
      EXPECT_EQ(a.position, b.position);
      EXPECT_EQ(a.d.objectId, b.d.objectId);
      EXPECT_EQ(a.d.transactionId, b.d.transactionId);
      EXPECT_EQ(a.d.firstKey, b.d.firstKey);
      EXPECT_EQ(a.d.firstKeySecond, b.d.firstKeySecond);
      EXPECT_EQ(a.d.typeWord, b.d.typeWord);
      EXPECT_EQ(a.d.subtype, b.d.subtype);
      EXPECT_EQ(a.d.level, b.d.level);
      EXPECT_EQ(a.d.blockShift, b.d.blockShift);
      EXPECT_EQ(a.list, b.list);
    }
    ASSERT_EQ(loaded->candidates.Count(), 1);
    EXPECT_EQ(loaded->candidates.items[0].nodeCount, 9);
    DeviceScanStateFree(*state);
  }
  DeviceScanStateFree(*s);
}

// ---- the block test ----------------------------------------------------------

// A B-tree node of fixed-size (object map) or variable-size entries whose
// values fill the value area from its end; its checksum set.
struct NodeRecipe {
  uint32_t blockSize = 4096;
  uint32_t type = kPhysicalRoot;
  // Also picks the entry format: an object map gets fixed-size entries, any other subtype entries
  // with lengths.
  uint32_t subtype = kApfsSubtypeOmap;
  // Sets the leaf flag and the level together, 0 for a leaf and 1 otherwise.
  bool leaf = true;
  uint32_t count = 2;
  // When false the first eight bytes stay zero and do not match the content.
  bool checksum = true;
};

// Lays out a 56-byte header, the table of contents, the keys, a gap, the values and, in a root, a
// 40-byte trailer. The default recipe gives a table at 56 to 64, keys to 96, a gap of 3928 bytes
// to 4024, values to 4056 and the trailer to 4096. These parts must add up to the block size,
// since the tested code works out the needed size from them.
std::vector<uint8_t> MakeNode(const NodeRecipe& n) {
  std::vector<uint8_t> b(n.blockSize, 0);
  const bool fixed = n.subtype == kApfsSubtypeOmap;
  const bool root = (n.type & kApfsTypeMask) == kApfsTypeBtreeRoot;
  // A fixed entry is two 16-bit offsets, key and value. A variable one adds a 16-bit length after
  // each offset.
  const uint32_t entry = fixed ? 4 : 8, keyBytes = 16;
  // An object-map leaf's value is a 16-byte mapping; the other values made here are a single
  // 64-bit number.
  const uint32_t valueBytes = fixed && n.leaf ? 16 : 8;
  const uint32_t trailer = root ? 40 : 0;
  StoreLe64(b.data() + kApfsObjOid, 0x55);
  StoreLe64(b.data() + kApfsObjXid, 7);
  StoreLe32(b.data() + kApfsObjType, n.type);
  StoreLe32(b.data() + kApfsObjSubtype, n.subtype);
  StoreLe16(b.data() + kApfsNodeFlags,
            uint16_t((root ? kApfsNodeRoot : 0) | (n.leaf ? kApfsNodeLeaf : 0) | (fixed ? kApfsNodeFixed : 0)));
  StoreLe16(b.data() + kApfsNodeLevel, n.leaf ? 0 : 1);
  StoreLe32(b.data() + kApfsNodeCount, n.count);
  const uint32_t tocLength = entry * n.count;
  // Table offsets count from the end of the 56-byte header, so 0 puts the first entry at byte 56.
  StoreLe16(b.data() + kApfsNodeTocOffset, 0);
  StoreLe16(b.data() + kApfsNodeTocLength, uint16_t(tocLength));
  const uint32_t keyStart = 56 + tocLength;
  const uint32_t keysEnd = keyBytes * n.count, values = valueBytes * n.count;
  // The gap's offset counts from the start of the key area, not from the start of the block, so it
  // equals the length of the keys.
  StoreLe16(b.data() + 0x2C, uint16_t(keysEnd));
  StoreLe16(b.data() + 0x2E, uint16_t(n.blockSize - trailer - keyStart - keysEnd - values));
  // 0xFFFF as an offset marks an empty free list, here for the keys and below for the values.
  StoreLe16(b.data() + 0x30, 0xFFFF);
  StoreLe16(b.data() + 0x34, 0xFFFF);
  const uint32_t valueEnd = n.blockSize - trailer;
  for (uint32_t k = 0; k < n.count; ++k) {
    uint8_t* e = b.data() + 56 + entry * k;
    // Value offsets count backwards from the end of the value area. With the default recipe entry
    // 0 has 16 and lies at 4040, entry 1 has 32 and lies at 4024.
    const uint32_t voff = valueBytes * (k + 1);
    StoreLe16(e, uint16_t(keyBytes * k));
    if (fixed) {
      StoreLe16(e + 2, uint16_t(voff));
    } else {
      StoreLe16(e + 2, uint16_t(keyBytes));
      StoreLe16(e + 4, uint16_t(voff));
      StoreLe16(e + 6, uint16_t(valueBytes));
    }
    StoreLe64(b.data() + keyStart + keyBytes * k, 1000 + k);
    // The second key word is the mapping's transaction id in an object map. It is written for
    // file-system trees as well, where the descriptor must not pick it up.
    StoreLe64(b.data() + keyStart + keyBytes * k + 8, 3);
    uint8_t* v = b.data() + valueEnd - voff;
    if (fixed && n.leaf) {
      StoreLe32(v + 4, 4096);
      // The mapped block address follows the flags and size words of the mapping, so entry k maps
      // to block 200 + k.
      StoreLe64(v + 8, 200 + k);
    } else {
      // In an inner node this is a child's address. A file-system leaf gets the same bytes, which
      // must then not be listed as addresses.
      StoreLe64(v, 300 + k);
    }
  }
  // Has to come last, because the checksum covers everything written above.
  if (n.checksum) StoreLe64(b.data(), ApfsComputeChecksum(b.data(), n.blockSize));
  return b;
}

struct Tested {
  bool match = false;
  ApfsNodeDescriptor d;
  std::vector<uint64_t> addresses;
};
// Runs the block test on a block; available 0 stands for the whole block, a smaller number for
// data that ends early. The buffer has the full kApfsScanMaxAddresses entries because the block
// test may fill that many, and only the reported count is kept.
Tested TestBlock(const std::vector<uint8_t>& block, uint32_t available = 0) {
  Tested t;
  std::vector<uint64_t> buffer(kApfsScanMaxAddresses);
  uint32_t count = 0;
  t.match = ApfsScanTestBlock(block.data(), available ? available : uint32_t(block.size()), t.d, count, buffer.data());
  t.addresses.assign(buffer.begin(), buffer.begin() + count);
  return t;
}

// Without the volume's live object-map tree (block 103) no found object map
// maps the newest file-system root: the volume opens through the newest one
// whose tree reaches a found file-system node, the volume's object map of
// transaction 2 (block 86, mapping the tree at 89), not the container's
// newer ones, which map superblocks. The volume reads every found node
// back through the module's fields.
TEST(ApfsScanDiskTest, WithoutTheLiveMapTheNewestReachingMapOpensIt) {
  constexpr int64_t kOffset = 3 << 20;
  test::TempFolder folder;
  std::vector<uint8_t> volume = test::ReadBytes(folder.Unpack("external/dfvfs/apfs.raw.xz", "apfs.raw"));
  // The block is zeroed before the image is made, so the scan finds no node there and the map that
  // leads to block 101 is gone.
  std::fill(volume.begin() + 103 * 4096, volume.begin() + 104 * 4096, 0);
  const auto image = test::PlaceVolume(folder, volume, kOffset, 12 << 20);
  test::ScanDisk disk(image, folder);
  ASSERT_NE(disk.device(), nullptr);
  DeviceScanState* s = nullptr;
  auto* m = test::ScanWith<ApfsScanModule>(disk.device(), MakeApfsScanModule, s, test::kOverlappedScan);
  ASSERT_NE(m, nullptr);
  ApfsVolumeModule volumes;
  ApfsVolumeParams opened{};
  ASSERT_TRUE(volumes.ParamsFromScanResult(*disk.device(), m, false, 0, false, &opened));
  // The map at block 86 leads to the older tree at 89, yet the root opened still has the id 0x404.
  // It is picked because its tree reaches a found file-system node, not because it is the newest.
  EXPECT_EQ(opened.furtherOid, 86u);
  EXPECT_EQ(opened.rootTreeOid, 0x404u);

  ASSERT_EQ(m->ItemField(0, kApfsFoundNodeCount), m->NodeCount());
  const int32_t tree = m->NodeAt(kOffset + 101 * 4096);
  ASSERT_GE(tree, 0);
  EXPECT_EQ(m->ItemField(tree, kApfsFoundNodePosition), kOffset + 101 * 4096);
  EXPECT_EQ(m->ItemField(tree, kApfsFoundNodeOid), 0x404);
  EXPECT_EQ(m->ItemField(tree, kApfsFoundNodeXid), 3);
  EXPECT_EQ(m->ItemField(tree, kApfsFoundNodeSubtype), int64_t(kApfsSubtypeFsTree));
  // Only the type and the leaf bit are set; a storage bit here would make the root look physical
  // or ephemeral.
  EXPECT_EQ(m->ItemField(tree, kApfsFoundNodeTypeWord), int64_t(kApfsTypeBtreeRoot | kApfsScanLeaf));
  EXPECT_EQ(m->ItemField(tree, kApfsFoundNodeBlockShift), 12);
  // The index one past the last node reads as 0 instead of reaching outside the vector.
  EXPECT_EQ(m->ItemField(m->NodeCount(), kApfsFoundNodeOid), 0);
}

std::string ListingText(const std::vector<uint8_t>& bytes) { return std::string(bytes.begin(), bytes.end()); }

// The found-object folders over the scanner's own nodes: without the live
// object map the leaf of the files is a file-system root no object map
// claims, shown under "$FSFragTree" itself, and it lists every file The
// Sleuth Kit lists, with its MD5.
TEST(ApfsScanDiskTest, FoundFoldersOfTheScannedNodes) {
  constexpr int64_t kOffset = (5 << 20) + 3 * 512;
  test::TempFolder folder;
  std::vector<uint8_t> volume = test::ReadBytes(folder.Unpack("external/dfvfs/apfs.raw.xz", "apfs.raw"));
  std::fill(volume.begin() + 103 * 4096, volume.begin() + 104 * 4096, 0);
  const auto image = test::PlaceVolume(folder, volume, kOffset, 12 << 20);
  test::ScanDisk disk(image, folder);
  ASSERT_NE(disk.device(), nullptr);
  DeviceScanState* s = nullptr;
  auto* m = test::ScanWith<ApfsScanModule>(disk.device(), MakeApfsScanModule, s, test::kOverlappedScan);
  ASSERT_NE(m, nullptr);
  InstallDeviceScanResults();
  // An ASSERT leaves the test function at once, so the removal sits in a destructor. Declared
  // ahead of the volume objects, it runs after theirs, and the results stay installed as long as
  // those exist.
  struct Remove {
    ~Remove() { RemoveDeviceScanResults(); }
  } remove;
  ApfsVolumeModule volumes;
  ApfsVolumeParams opened{};
  ASSERT_TRUE(volumes.ParamsFromScanResult(*disk.device(), m, false, 0, false, &opened));
  std::unique_ptr<FsReader> reader = volumes.CreateReader(*disk.device(), &opened);
  ASSERT_NE(reader, nullptr);
  std::unique_ptr<FsVolume> apfs = MakeApfsVolume(*reader);
  ASSERT_NE(apfs, nullptr);
  test::ApfsFoundFolders folders(*apfs);
  const int32_t results = folders.Results();
  ASSERT_GE(results, 0);
  const auto top = folders.Children(results);
  // The folder name is made of block 101, level 0, object id 0x404 and transaction 3. It must
  // exist before top.at() below asks for it, which would throw otherwise.
  ASSERT_TRUE(top.count("101 FsRoot L0 x404 xid 3"));
  EXPECT_TRUE(top.count("$Other"));
  test::ExpectApfsFixtureFiles(*apfs, folders.Children(top.at("101 FsRoot L0 x404 xid 3").node),
                               ListingText(test::ReadBytes(test::FixturePath("external/dfvfs/apfs.md5.txt"))));
  apfs.reset();
}

TEST(ApfsScanBlockTest, WhatANodeLists) {
  // An object-map leaf lists the mapped blocks, an inner node its children,
  // a file-system tree's inner node its children, its leaf nothing.
  Tested omapLeaf = TestBlock(MakeNode({}));
  ASSERT_TRUE(omapLeaf.match);
  EXPECT_EQ(omapLeaf.addresses, (std::vector<uint64_t>{200, 201}));
  EXPECT_EQ(omapLeaf.d.firstKey, 1000u);
  EXPECT_EQ(omapLeaf.d.firstKeySecond, 3u);
  EXPECT_EQ(omapLeaf.d.blockShift, 12);
  // The storage flag moves from bit 30 of the object type to bit 10 of the type word, 0x40000000
  // to 0x400, and the leaf bit 0x20 is added between it and the type.
  EXPECT_EQ(omapLeaf.d.typeWord, kApfsTypeBtreeRoot | kApfsScanLeaf | kApfsScanPhysical);
  Tested omapInner = TestBlock(MakeNode({.type = kApfsStoragePhysical | kApfsTypeBtreeNode, .leaf = false}));
  ASSERT_TRUE(omapInner.match);
  EXPECT_EQ(omapInner.addresses, (std::vector<uint64_t>{300, 301}));
  EXPECT_EQ(omapInner.d.level, 1);
  Tested fsInner = TestBlock(MakeNode({.type = kApfsTypeBtreeNode, .subtype = kApfsSubtypeFsTree, .leaf = false}));
  ASSERT_TRUE(fsInner.match);
  EXPECT_EQ(fsInner.addresses, (std::vector<uint64_t>{300, 301}));
  EXPECT_EQ(fsInner.d.firstKey, 1000u);
  // The key's second word is 3 in the block, but only object maps report it.
  EXPECT_EQ(fsInner.d.firstKeySecond, 0u);
  Tested fsLeaf = TestBlock(MakeNode({.type = kApfsTypeBtreeNode, .subtype = kApfsSubtypeFsTree}));
  ASSERT_TRUE(fsLeaf.match);
  EXPECT_TRUE(fsLeaf.addresses.empty());
  // Larger blocks get their shift.
  EXPECT_EQ(TestBlock(MakeNode({.blockSize = 16384})).d.blockShift, 14);
}

TEST(ApfsScanBlockTest, RefusedAndCutOffBlocks) {
  // Other object types, a bad checksum.
  for (const uint32_t type : {1u, 5u, 0x0Bu, 0x40000000u}) EXPECT_FALSE(TestBlock(MakeNode({.type = type})).match) << type;
  EXPECT_FALSE(TestBlock(MakeNode({.checksum = false})).match);
  // A node cut off by the end of the data: accepted without checksum when
  // its needed size reaches the block size, and lists nothing.
  const Tested cut = TestBlock(MakeNode({.blockSize = 8192, .checksum = false}), 8164);
  EXPECT_TRUE(cut.match);
  EXPECT_EQ(cut.d.blockShift, 13);
  EXPECT_TRUE(cut.addresses.empty());
  // Needing 4097 bytes: shift 13; needing more than 64 KiB: refused.
  std::vector<uint8_t> b = MakeNode({.blockSize = 8192});
  // Shrinks the gap by 4095, from 8024 to 3929 bytes, so that header, table, keys, gap, values and
  // trailer need 4097. One byte over 4096 rounds up to a block of 8192.
  StoreLe16(b.data() + 0x2E, uint16_t(LoadLe16(b.data() + 0x2E) - (8192 - 4097)));
  StoreLe64(b.data(), ApfsComputeChecksum(b.data(), 8192));
  EXPECT_TRUE(TestBlock(b).match);
  EXPECT_EQ(TestBlock(b).d.blockShift, 13);
  std::vector<uint8_t> huge = MakeNode({});
  StoreLe16(huge.data() + 0x34, 0xFFF0);
  // A gap of 65520 bytes behind the first 96 would end at 65616, past the largest block size of
  // 65536.
  StoreLe16(huge.data() + 0x2E, 0xFFF0);
  EXPECT_FALSE(TestBlock(huge).match);
  // A table of contents too small for its keys.
  std::vector<uint8_t> toc = MakeNode({});
  // Three fixed entries need 12 bytes of table, but its length still says 8. The new checksum
  // leaves this as the only reason to refuse.
  StoreLe32(toc.data() + kApfsNodeCount, 3);
  StoreLe64(toc.data(), ApfsComputeChecksum(toc.data(), 4096));
  EXPECT_FALSE(TestBlock(toc).match);
}

TEST(ApfsScanBlockTest, AddressesAndValueOffsetsAreBounded) {
  // A 64 KiB object-map node of 16-byte fixed entries claiming more entries
  // than the buffer holds: the first 8192 are kept.
  std::vector<uint8_t> b(65536, 0);
  constexpr uint32_t kCount = 10000;
  StoreLe32(b.data() + kApfsObjType, kApfsStoragePhysical | kApfsTypeBtreeNode);
  StoreLe32(b.data() + kApfsObjSubtype, kApfsSubtypeOmap);
  StoreLe16(b.data() + kApfsNodeFlags, kApfsNodeFixed);
  StoreLe32(b.data() + kApfsNodeCount, kCount);
  // 40000 bytes of table still fit the 16-bit length field, while 10000 entries exceed the 8192
  // addresses kept.
  StoreLe16(b.data() + kApfsNodeTocLength, uint16_t(4 * kCount));
  StoreLe16(b.data() + 0x2C, 0);
  StoreLe16(b.data() + 0x2E, uint16_t(65536 - 56 - 4 * kCount - 8));
  StoreLe16(b.data() + 0x34, 0xFFFF);
  // Every entry points at the same last eight bytes of the block, which hold 42. A node without
  // the root type has no trailer, so the value area ends with the block.
  for (uint32_t k = 0; k < kCount; ++k) StoreLe16(b.data() + 56 + 4 * k + 2, 8);
  StoreLe64(b.data() + 65536 - 8, 42);
  StoreLe64(b.data(), ApfsComputeChecksum(b.data(), 65536));
  Tested many = TestBlock(b);
  ASSERT_TRUE(many.match);
  EXPECT_EQ(many.addresses.size(), kApfsScanMaxAddresses);
  EXPECT_EQ(many.addresses.front(), 42u);
  // A value offset that holds less than a mapping is passed over.
  std::vector<uint8_t> odd = MakeNode({});
  // Entry 0's value now starts four bytes before the end of the value area, too close for a
  // 16-byte mapping. Only this entry drops out; the node still matches and entry 1 gives 201.
  StoreLe16(odd.data() + 56 + 2, 4);
  StoreLe64(odd.data(), ApfsComputeChecksum(odd.data(), 4096));
  Tested t = TestBlock(odd);
  ASSERT_TRUE(t.match);
  EXPECT_EQ(t.addresses, std::vector<uint64_t>{201});
}

TEST(ApfsScanBlockTest, FitsAndVotes) {
  std::unique_ptr<DeviceScanState> s(DeviceScanStateCreate(nullptr));
  auto* m = static_cast<ApfsScanModule*>(MakeApfsScanModule(*s));
  m->InitResults();
  constexpr int64_t kStart = 1 << 20;
  ApfsScanNode physical;
  // MakeNode writes the object id 0x55, so a physical node 0x55 blocks behind kStart implies
  // exactly kStart.
  physical.position = kStart + 0x55 * 4096;
  physical.d = TestBlock(MakeNode({})).d;
  ApfsScanNode virtualNode;
  virtualNode.position = kStart + 3 * 4096;
  virtualNode.d = TestBlock(MakeNode({.type = kApfsTypeBtreeNode, .subtype = kApfsSubtypeFsTree})).d;
  ApfsScanNode ephemeral = virtualNode;
  ephemeral.d.typeWord |= kApfsScanEphemeral;
  EXPECT_TRUE(ApfsScanBlockFits(kStart, 4096, physical));
  // From this start the node would lie in block 84, which contradicts its id of 85.
  EXPECT_FALSE(ApfsScanBlockFits(kStart + 4096, 4096, physical));
  // A virtual id says nothing about the place, so a whole number of blocks behind the start is
  // enough. From kStart + 512 the distance is 11776, no multiple of 4096.
  EXPECT_TRUE(ApfsScanBlockFits(kStart, 4096, virtualNode));
  EXPECT_FALSE(ApfsScanBlockFits(kStart + 512, 4096, virtualNode));
  EXPECT_FALSE(ApfsScanBlockFits(virtualNode.position, 4096, virtualNode));  // at the start itself
  // Without a known block size the node cannot be matched to any container.
  ApfsScanNode unsized = virtualNode;
  unsized.d.blockShift = 0;
  EXPECT_FALSE(ApfsScanBlockFits(kStart, 4096, unsized));
  // Only the physical node votes.
  EXPECT_EQ(m->AddNode(physical.position, physical.d, nullptr, 0), 0);
  EXPECT_EQ(m->AddNode(virtualNode.position, virtualNode.d, nullptr, 0), 1);
  // The copy shares virtualNode's position, so it is moved one block on to count as a node of its
  // own.
  EXPECT_EQ(m->AddNode(ephemeral.position + 4096, ephemeral.d, nullptr, 0), 2);
  ASSERT_EQ(m->candidates.Count(), 1);
  EXPECT_EQ(m->candidates.items[0].start, kStart);
  EXPECT_EQ(m->candidates.items[0].nodeCount, 1);
  DeviceScanStateFree(*s);
}

TEST(ApfsScanLogTest, FirstKeyTopBitsTravelInTheirOwnField) {
  WrittenLog nodes;
  const ScanLogRecordSource source = [](int64_t* v, int32_t, int32_t) {
    // The fields start with position, object id and transaction id, then the first key in two
    // parts: the low bits 0x123 and the top four bits 0xF. A file-system key has its record type
    // in those top bits, which would make a signed 64-bit field negative.
    const int64_t fields[] = {1 << 20, 0x55, 7, 0x123, 0xF, 3, kApfsTypeBtreeRoot | kApfsScanPhysical, 11, 0, 12};
    std::copy(std::begin(fields), std::end(fields), v);
    return true;
  };
  ASSERT_TRUE(ScanLogWriteRecords(nodes.Out(), "nodes=", nullptr, source, 10, false, 1, nullptr));
  test::LoadedSection<ApfsScanModule> loaded("[apfsscan]\r\n" + nodes.text, MakeApfsScanModule);
  ASSERT_TRUE(loaded.found);
  ASSERT_EQ(loaded.module->NodeCount(), 1);
  EXPECT_EQ(loaded.module->nodes[0].d.firstKey, 0xF000000000000123ull);
  // The section holds nodes and no candidates, so loading must count the votes again: 1048576 - 85
  // * 4096 = 700416.
  EXPECT_EQ(loaded.module->candidates.items[0].start, (1 << 20) - 0x55 * 4096);
  // The same records under another section's header must not be taken up.
  test::LoadedSection<ApfsScanModule> none("[refsscan]\r\n" + nodes.text, MakeApfsScanModule);
  EXPECT_FALSE(none.found);
}

TEST(ApfsScanModuleTest, MakerSectionAndStatus) {
  std::unique_ptr<DeviceScanState> s(DeviceScanStateCreate(nullptr));
  auto* m = static_cast<ApfsScanModule*>(MakeApfsScanModule(*s));
  ASSERT_NE(m, nullptr);
  EXPECT_EQ(m->kind, kApfsScanKind);
  EXPECT_EQ(m->fsType, 8);
  EXPECT_EQ(m->sectionVersion, 0x10000u);
  EXPECT_TRUE(IsApfsScanSection("[apfsscan]"));
  EXPECT_FALSE(IsApfsScanSection("[apfsscan"));
  char16_t text[32];
  // Item -1 asks for the module's overall status, which gives the number of results, 0 before any
  // scan.
  m->FormatProgress(-1, 0, text, 32);
  EXPECT_EQ(std::u16string(text), u"APFS:0");
  m->GetName(text, 32);
  EXPECT_EQ(std::u16string(text), u"APFS");
  // An empty block and a command the module does not handle are both answered with false.
  EXPECT_FALSE(m->ProcessBlock(ScanBufferBlock(*s, 100, 0, 0, 0)));
  EXPECT_FALSE(m->HandleCommand(0, kCmdScanRecalcVolume, true));
  DeviceScanStateFree(*s);
}

}  // namespace
}  // namespace zova
