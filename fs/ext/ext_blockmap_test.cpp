// Blocks of block pointers: the check that tells them from other data, and
// the walk of single, double and triple indirect blocks.
#include "fs/ext/ext_blockmap.h"

#include <gtest/gtest.h>

#include <functional>
#include <string>

#include "base/endian.h"
#include "fs/ext/ext_block_list.h"
#include "fs/ext/ext_inode.h"
#include "fs/ext/ext_memory_source.h"
#include "fs/ext/ext_test_volume.h"

namespace zova {
namespace {

constexpr uint32_t kBlock = 1024;
constexpr uint32_t kPerBlock = kBlock / 4;
// The block the pointers are said to come from: a first entry of 101 counts as data right after
// it, an entry of 100 as naming itself.
constexpr uint64_t kOwn = 100;
// Entries such as 50000 and 90000 in the cases below lie past this.
constexpr int64_t kLargest = 10000;

// Fills all 256 words from at, which is given the index of the entry.
std::vector<uint8_t> PointerBlock(const std::function<uint32_t(size_t)>& at) {
  std::vector<uint8_t> b(kBlock, 0);
  for (size_t i = 0; i < kPerBlock; ++i) StoreLe32(b.data() + 4 * i, at(i));
  return b;
}

TEST(ExtCheckBlockPointers, Blocks) {
  struct Case {
    const char* what;
    std::function<uint32_t(size_t)> at;
    int level;
    bool accepted;
    bool empty;
  };
  // The limits follow from the index of the last entry in use. With 40 entries that is 39: level 0
  // rejects at the 19th entry out of range (39 / 2), level 1 at the 9th (39 / 4). Ten values used
  // four times each make 60 equal pairs, far over the 9 allowed at level 0. With 8 entries the
  // third one naming the block itself rejects it (7 / 2).
  const Case cases[] = {
      {"data right after it", [](size_t i) { return i < 3 ? uint32_t(kOwn + 1 + i * 7) : 0; }, 0, true, false},
      {"a quarter in sequence", [](size_t i) { return i < 64 ? uint32_t(3000 + i) : 0; }, 0, true, false},
      {"scattered", [](size_t i) { return i < 40 ? uint32_t(3000 + i * 13) : 0; }, 0, true, false},
      {"a sparse file's: runs of four, holes between",
       [](size_t i) { return (i / 4) % 16 == 13 ? uint32_t(2000 + i) : 0; }, 0, true, false},
      {"only the first pointer", [](size_t i) { return i == 0 ? 5000u : 0u; }, 0, true, false},
      {"only the first, past the volume", [](size_t i) { return i == 0 ? 50000u : 0u; }, 0, true, true},
      {"nothing", [](size_t) { return 0u; }, 0, true, true},
      {"half past the volume", [](size_t i) { return i < 40 ? uint32_t(i % 2 ? 90000 + i * 13 : 3000 + i * 13) : 0; },
       0, false, false},
      {"some past the volume", [](size_t i) { return i < 40 ? uint32_t(i == 7 ? 90000 : 3000 + i * 13) : 0; }, 0,
       true, false},
      {"one past the volume, pointing to tables", [](size_t i) { return i < 40 ? uint32_t(i == 7 ? 90000 : 3000 + i * 13) : 0; },
       1, true, false},
      {"a quarter past the volume, pointing to tables",
       [](size_t i) { return i < 40 ? uint32_t(i % 4 == 1 ? 90000 + i : 3000 + i * 13) : 0; }, 1, false, false},
      {"repeated entries", [](size_t i) { return i < 40 ? uint32_t(3000 + (i % 10) * 13) : 0; }, 0, false, false},
      {"naming itself", [](size_t i) { return i < 8 ? uint32_t(i % 2 ? kOwn : 3000 + i * 13) : 0; }, 0, false, false},
      {"text", [](size_t) { return 0x74786574u; }, 0, false, false},
  };
  for (const Case& c : cases) {
    bool empty = false;
    EXPECT_EQ(ExtCheckBlockPointers(kOwn, PointerBlock(c.at), c.level, kLargest, empty), c.accepted) << c.what;
    // The check's answer on empty has a meaning for accepted blocks alone.
    if (c.accepted) {
      EXPECT_EQ(empty, c.empty) << c.what;
    }
  }
}


// A block-mapped file of 1 KiB blocks whose indirect blocks the test fills.
class BlockMap {
 public:
  // The inode has no extents flag, so ExtBuildBlockList takes the block map path. Blocks given to
  // Entry must be below 4096, as it does not check them.
  BlockMap() : bytes_(4096 * kBlock, 0), inode_(256, 0) {
    StoreLe16(inode_.data(), kExtModeRegular | 0644);
    params_.blockSize = kBlock;
  }
  // The size is split into two 32-bit halves; sectors counts 512-byte units and feeds the budget
  // of tree blocks.
  void Size(uint64_t size, uint32_t sectors) {
    StoreLe32(inode_.data() + 4, uint32_t(size));
    StoreLe32(inode_.data() + 108, uint32_t(size >> 32));
    StoreLe32(inode_.data() + 28, sectors);
  }
  void Pointer(int k, uint32_t block) { StoreLe32(inode_.data() + kExtBlockArrayOffset + 4 * k, block); }
  void Entry(uint64_t block, size_t i, uint32_t target) { StoreLe32(bytes_.data() + block * kBlock + 4 * i, target); }
  ExtBlockListResult Build(uint64_t sizeLimit = 0) {
    // A new source for each build, so reads counts that build alone.
    test::ExtMemorySource source(bytes_);
    const ExtBlockListResult r = ExtBuildBlockList(source, params_, inode_, sizeLimit, list_);
    reads_ = source.reads;
    return r;
  }
  std::string Runs() const { return test::RunsText(list_); }
  int reads() const { return reads_; }

 private:
  std::vector<uint8_t> bytes_;
  std::vector<uint8_t> inode_;
  ExtParams params_{};
  ExtentList list_;
  int reads_ = 0;
};

TEST(ExtBlockMapWalk, DirectSingleDoubleTriple) {
  BlockMap m;
  const uint64_t blocks = 12 + kPerBlock + kPerBlock * kPerBlock + 2;
  // The last block is 100 bytes short, yet rounding up still brings it within the limit.
  m.Size(blocks * kBlock - 100, 200);
  for (int k = 0; k < 12; ++k) m.Pointer(k, 1000 + uint32_t(k));
  m.Pointer(12, 2000);  // single: file blocks 12..267
  for (size_t i = 0; i < kPerBlock; ++i) m.Entry(2000, i, 2001 + uint32_t(i));
  m.Pointer(13, 2300);  // double: first entry only, its table with one hole
  // 2301 directly follows its table 2300, which the pointer check accepts at once. The triple tree
  // below relies on the same rule.
  m.Entry(2300, 0, 2301);
  m.Entry(2301, 0, 2400);
  m.Entry(2301, 2, 2402);
  m.Pointer(14, 2500);  // triple: file blocks from 65804
  m.Entry(2500, 0, 2501);
  m.Entry(2501, 0, 2502);
  m.Entry(2502, 0, 3000);
  m.Entry(2502, 1, 3001);
  const ExtBlockListResult r = m.Build();
  EXPECT_FALSE(r.damaged);
  EXPECT_EQ(r.status, kFsOk);
  // Entry 1 of table 2301 is a hole at file block 269. The rest of the double tree is empty, so
  // zeros run from 271 to 65803, which is 65533 blocks.
  EXPECT_EQ(m.Runs(), "0+12@1000 12+256@2001 268+1@2400 269+1@zeros 270+1@2402 271+65533@zeros 65804+2@3000");
  // One table for the single tree, two for the double and three for the triple.
  EXPECT_EQ(m.reads(), 6);
}

TEST(ExtBlockMapWalk, StopsAtTheSizeAsked) {
  BlockMap m;
  m.Size(300 * kBlock, 610);
  for (int k = 0; k < 12; ++k) m.Pointer(k, 1000 + uint32_t(k));
  m.Pointer(12, 2000);
  for (size_t i = 0; i < kPerBlock; ++i) m.Entry(2000, i, 2001 + uint32_t(i));
  m.Pointer(13, 2300);
  // Ten blocks end within the direct pointers, so no indirect block is read.
  m.Build(10 * kBlock);
  EXPECT_EQ(m.Runs(), "0+10@1000");
  EXPECT_EQ(m.reads(), 0);
  m.Build(20 * kBlock);
  // Eight entries of the single table reach block 20; the double tree is then not entered, which
  // keeps the reads at one.
  EXPECT_EQ(m.Runs(), "0+12@1000 12+8@2001");
  EXPECT_EQ(m.reads(), 1);
}

TEST(ExtBlockMapWalk, BadIndirectBlocks) {
  BlockMap m;
  m.Size(40 * kBlock, 82);
  m.Pointer(0, 1000);
  // Blocks 0 and 1 are refused before any read.
  m.Pointer(12, 1);  // the superblock
  ExtBlockListResult r = m.Build();
  EXPECT_TRUE(r.damaged);
  EXPECT_EQ(r.status, kFsNotMapped);
  EXPECT_EQ(m.Runs(), "0+1@1000");

  m.Pointer(12, 2000);  // a text block
  for (size_t i = 0; i < kPerBlock; ++i) m.Entry(2000, i, 0x74786574);
  r = m.Build();
  EXPECT_TRUE(r.damaged);
  EXPECT_EQ(m.Runs(), "0+1@1000");

  for (size_t i = 0; i < kPerBlock; ++i) m.Entry(2000, i, i < 20 ? 3000 + uint32_t(i) * 3 : 0);
  // One such entry among 20 is below the check's limit of 9, so the table is accepted; the walk
  // then skips the entry, marks damage and leaves file block 13 as a hole.
  m.Entry(2000, 1, 2000);  // itself: skipped
  r = m.Build();
  EXPECT_TRUE(r.damaged);
  // The targets lie 3 apart and cannot merge into longer runs; comparing the start is enough to
  // show that the walk went on after the skipped entry.
  EXPECT_EQ(m.Runs().substr(0, 53), "0+1@1000 1+11@zeros 12+1@3000 13+1@zeros 14+1@3006 15");
}

}  // namespace
}  // namespace zova
