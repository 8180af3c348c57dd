// Extent trees made up block by block: entries, depths, the ranges of the
// keys, and trees that loop, share or fan out beyond what the inode owns.
#include "fs/ext/ext_extent.h"

#include <gtest/gtest.h>

#include <string>

#include "base/endian.h"
#include "fs/ext/ext_block_list.h"
#include "fs/ext/ext_inode.h"
#include "fs/ext/ext_memory_source.h"
#include "fs/ext/ext_test_volume.h"

namespace zova {
namespace {

// Lays out extent trees byte by byte in a zeroed volume and inode, runs ExtBuildBlockList over
// them and checks the runs, the damage flag, the status and the number of reads. A test sets the
// sizes, writes headers and entries into the root and the child nodes, then calls Build. Build
// keeps the block list and the read count that Runs and reads return, so it has to come before
// either.
constexpr uint32_t kBlock = 1024;


// A volume of 1 KiB blocks and an inode whose extent root it builds.
class ExtentTree {
 public:
  // The volume has 2048 blocks, yet leaves may start at block 5000: the walk maps file data
  // without reading it.
  ExtentTree() : bytes_(2048 * kBlock, 0), inode_(256, 0) {
    StoreLe16(inode_.data(), kExtModeRegular | 0644);
    StoreLe32(inode_.data() + 32, kExtFlagExtents);
    params_.blockSize = kBlock;
  }
  // The root lies in the inode's own block array, so reaching it costs no read from the source.
  uint8_t* Root() { return inode_.data() + kExtBlockArrayOffset; }
  uint8_t* Node(uint64_t block) { return bytes_.data() + block * kBlock; }
  // Header and entry are 12 bytes each. The root's 60 bytes leave room for 4 entries, a child
  // node's 1024 for (1024 - 12) / 12 = 84, the max passed for nodes in the volume.
  static void Header(uint8_t* node, uint16_t entries, uint16_t depth, uint16_t max = 4) {
    StoreLe16(node, kExtExtentMagic);
    StoreLe16(node + 2, entries);
    StoreLe16(node + 4, max);
    StoreLe16(node + 6, depth);
  }
  static void Index(uint8_t* node, int i, uint32_t first, uint64_t child) {
    uint8_t* e = node + 12 * (i + 1);
    StoreLe32(e, first);
    StoreLe32(e + 4, uint32_t(child));
    StoreLe16(e + 8, uint16_t(child >> 32));
  }
  // The high 16 bits of the start come before the low 32, the reverse of an index entry.
  static void Leaf(uint8_t* node, int i, uint32_t first, uint16_t length, uint64_t start) {
    uint8_t* e = node + 12 * (i + 1);
    StoreLe32(e, first);
    StoreLe16(e + 4, length);
    StoreLe16(e + 6, uint16_t(start >> 32));
    StoreLe32(e + 8, uint32_t(start));
  }
  // Size in bytes and i_blocks in sectors.
  void Sizes(uint64_t size, uint32_t sectors) {
    StoreLe32(inode_.data() + 4, uint32_t(size));
    StoreLe32(inode_.data() + 108, uint32_t(size >> 32));
    StoreLe32(inode_.data() + 28, sectors);
  }
  // A sizeLimit of 0 asks for the whole tree. The source is new on each call, so reads of an
  // earlier Build are not added in.
  ExtBlockListResult Build(uint64_t sizeLimit = 0) {
    test::ExtMemorySource source(bytes_);
    result_ = ExtBuildBlockList(source, params_, inode_, sizeLimit, list_);
    reads_ = source.reads;
    return result_;
  }
  std::string Runs() const { return test::RunsText(list_); }
  int reads() const { return reads_; }

 private:
  std::vector<uint8_t> bytes_;
  std::vector<uint8_t> inode_;
  ExtParams params_{};
  ExtentList list_;
  ExtBlockListResult result_;
  int reads_ = 0;
};

TEST(ExtExtentWalk, LeafEntries) {
  struct Case {
    const char* what;
    uint16_t length;
    uint64_t start;
    const char* runs;
    bool damaged;
  };
  // 32768 is still an initialised length; 32769 is an uninitialised extent of 32769 - 32768 = 1
  // block.
  const Case cases[] = {
      {"initialised", 8, 5000, "0+8@5000", false},
      {"longest initialised", 32768, 5000, "0+32768@5000", false},
      {"uninitialised: start kept negated", 32769, 5000, "0+1@-5000", false},
      {"uninitialised at a metadata block", 32769, 2, "0+1@none", false},
      {"64-bit start", 4, (uint64_t(3) << 32) + 7, "0+4@12884901895", false},
      {"length 0", 0, 5000, "", true},
  };
  for (const Case& c : cases) {
    ExtentTree t;
    // The size is 8 blocks, yet the run of 32768 comes back whole: without a limit the file size
    // does not clip the list.
    t.Sizes(8 * kBlock, 16);
    ExtentTree::Header(t.Root(), 1, 0);
    ExtentTree::Leaf(t.Root(), 0, 0, c.length, c.start);
    const ExtBlockListResult r = t.Build();
    EXPECT_EQ(t.Runs(), c.runs) << c.what;
    EXPECT_EQ(r.damaged, c.damaged) << c.what;
    // Damage is told by its own flag: even the entry of length 0 leaves the status at kFsOk.
    EXPECT_EQ(r.status, kFsOk) << c.what;
  }
}

TEST(ExtExtentWalk, DepthFromTheRootAndOneLessPerLevel) {
  struct Case {
    const char* what;
    uint16_t rootDepth;
    uint16_t childDepth;
    bool damaged;
  };
  const Case cases[] = {{"sound", 1, 0, false}, {"child at its parent's depth", 1, 1, true},
                        {"child two below", 2, 0, true}, {"root deeper than any tree", 6, 5, true}};
  for (const Case& c : cases) {
    ExtentTree t;
    t.Sizes(4 * kBlock, 10);
    ExtentTree::Header(t.Root(), 1, c.rootDepth);
    ExtentTree::Index(t.Root(), 0, 0, 100);
    ExtentTree::Header(t.Node(100), 1, c.childDepth, 84);
    if (c.childDepth == 0) {
      ExtentTree::Leaf(t.Node(100), 0, 0, 4, 500);
    } else {
      // For depths 1 and 1, a walk that accepted node 100 would go on to a valid leaf and give
      // 0+4@600; the empty list shows it stopped at the wrong depth.
      ExtentTree::Index(t.Node(100), 0, 0, 101);
      ExtentTree::Header(t.Node(101), 1, c.childDepth - 1, 84);
      ExtentTree::Leaf(t.Node(101), 0, 0, 4, 600);
    }
    const ExtBlockListResult r = t.Build();
    EXPECT_EQ(r.damaged, c.damaged) << c.what;
    EXPECT_EQ(t.Runs(), c.damaged ? "" : "0+4@500") << c.what;
  }
}

// Bad entries are dropped whole and their sound neighbours kept. Blocks 95 to 104 would cross into
// the range starting at 100, so that leaf is not clipped but left out.
TEST(ExtExtentWalk, KeysAscendWithinTheParentsRange) {
  ExtentTree t;
  t.Sizes(300 * kBlock, 40);
  ExtentTree::Header(t.Root(), 3, 1);
  ExtentTree::Index(t.Root(), 0, 0, 100);
  ExtentTree::Index(t.Root(), 1, 100, 101);
  ExtentTree::Index(t.Root(), 2, 50, 102);  // below its predecessor: not followed
  ExtentTree::Header(t.Node(100), 3, 0, 84);
  ExtentTree::Leaf(t.Node(100), 0, 0, 10, 1000);
  ExtentTree::Leaf(t.Node(100), 1, 5, 10, 2000);   // overlaps the one before
  ExtentTree::Leaf(t.Node(100), 2, 95, 10, 3000);  // runs into the next entry's range
  ExtentTree::Header(t.Node(101), 2, 0, 84);
  ExtentTree::Leaf(t.Node(101), 0, 100, 10, 4000);
  // Continues 4000+10 on the disk, but blocks 110 to 119 are a hole, so the two stay separate
  // runs.
  ExtentTree::Leaf(t.Node(101), 1, 120, 10, 4010);
  ExtentTree::Header(t.Node(102), 1, 0, 84);
  ExtentTree::Leaf(t.Node(102), 0, 50, 10, 5000);
  const ExtBlockListResult r = t.Build();
  EXPECT_TRUE(r.damaged);
  EXPECT_EQ(t.Runs(), "0+10@1000 100+10@4000 120+10@4010");
  EXPECT_EQ(t.reads(), 2);
}

TEST(ExtExtentWalk, ReadsOnlyAsFarAsTheSizeAsked) {
  ExtentTree t;
  t.Sizes(300 * kBlock, 604);
  ExtentTree::Header(t.Root(), 3, 1);
  for (int i = 0; i < 3; ++i) {
    ExtentTree::Index(t.Root(), i, uint32_t(100 * i), 100 + uint64_t(i));
    ExtentTree::Header(t.Node(100 + uint64_t(i)), 1, 0, 84);
    ExtentTree::Leaf(t.Node(100 + uint64_t(i)), 0, uint32_t(100 * i), 100, 1000 + uint64_t(200 * i));
  }
  // Blocks 0 to 149 are asked for, so the node keyed 200 is not read. The run that holds block 149
  // is still returned to its full length.
  t.Build(150 * kBlock);
  EXPECT_EQ(t.Runs(), "0+100@1000 100+100@1200");
  EXPECT_EQ(t.reads(), 2);
  t.Build();  // the whole tree, also past the size
  EXPECT_EQ(t.reads(), 3);
}

// Four index nodes of 84 entries each, every entry naming the same leaf:
// 340 reads for a file that owns 16 blocks.
TEST(ExtExtentWalk, FanOutEndsWithTheBlocksTheInodeOwns) {
  ExtentTree t;
  t.Sizes(8 * kBlock, 16);
  ExtentTree::Header(t.Root(), 4, 2);
  for (int i = 0; i < 4; ++i) {
    // Root keys lie 2^20 blocks apart and a node's 84 keys span 84 × 1024 = 86016, so all ranges
    // ascend properly and the depths are right too. Only a cap on reads can stop the 4 + 4 × 84 =
    // 340.
    const uint32_t base = uint32_t(i) << 20;
    ExtentTree::Index(t.Root(), i, base, 100 + uint64_t(i));
    uint8_t* node = t.Node(100 + uint64_t(i));
    ExtentTree::Header(node, 84, 1, 84);
    for (int j = 0; j < 84; ++j) ExtentTree::Index(node, j, base + uint32_t(j) * 1024, 200);
  }
  ExtentTree::Header(t.Node(200), 1, 0, 84);
  // Key 0 fits only the first parent entry's range, so the shared leaf yields one run however
  // often it is reached.
  ExtentTree::Leaf(t.Node(200), 0, 0, 1, 1000);
  const ExtBlockListResult r = t.Build();
  EXPECT_TRUE(r.damaged);
  EXPECT_EQ(t.reads(), 16);
  EXPECT_EQ(t.Runs(), "0+1@1000");
}

TEST(ExtExtentWalk, NodeThatNamesItself) {
  ExtentTree t;
  // The sizes are large so that the cap on reads does not end the walk first. Node 100 is right at
  // depth 1 below the root, but on its second read depth 0 is due, which ends the loop after 2
  // reads.
  t.Sizes(1024 * kBlock, 2050);
  ExtentTree::Header(t.Root(), 1, 2);
  ExtentTree::Index(t.Root(), 0, 0, 100);
  ExtentTree::Header(t.Node(100), 1, 1, 84);
  ExtentTree::Index(t.Node(100), 0, 0, 100);
  const ExtBlockListResult r = t.Build();
  EXPECT_TRUE(r.damaged);
  EXPECT_EQ(t.reads(), 2);
  EXPECT_EQ(t.Runs(), "");
}

TEST(ExtExtentWalk, EmptyTreeAndReadErrors) {
  ExtentTree t;
  ExtentTree::Header(t.Root(), 0, 0);
  ExtBlockListResult r = t.Build();
  EXPECT_FALSE(r.mapped);
  EXPECT_FALSE(r.damaged);

  t.Sizes(4 * kBlock, 10);
  ExtentTree::Header(t.Root(), 1, 1);
  // Block 1048576 of a 2048-block volume fails to read, which sets the error status as well as the
  // damage flag.
  ExtentTree::Index(t.Root(), 0, 0, 1u << 20);  // past the volume
  r = t.Build();
  EXPECT_TRUE(r.mapped);
  EXPECT_TRUE(r.damaged);
  EXPECT_EQ(r.status, kFsIoError);
  EXPECT_EQ(t.Runs(), "");
}

}  // namespace
}  // namespace zova
