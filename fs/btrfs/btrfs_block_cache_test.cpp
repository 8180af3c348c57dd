#include "fs/btrfs/btrfs_block_cache.h"

#include <gtest/gtest.h>

#include <vector>

#include "fs/btrfs/btrfs_test_volume.h"

namespace zova {
namespace {

constexpr uint32_t kNode = 4096;
constexpr uint32_t kLeaf = 8192;

class CacheTest : public testing::Test {
 protected:
  CacheTest() : bytes_(64 * 1024), memory_(bytes_), counting_(memory_) {
    for (size_t i = 0; i < bytes_.size(); ++i) bytes_[i] = uint8_t(i * 7);
  }
  // The bytes read at the position, and whether the reads reached the device.
  bool ReadMatches(BtrfsCachedSource& cache, int64_t position, uint32_t count) {
    std::vector<uint8_t> out(count);
    if (cache.Read(position, out.data(), count) != kFsOk) return false;
    return std::equal(out.begin(), out.end(), bytes_.begin() + position);
  }

  std::vector<uint8_t> bytes_;
  BtrfsMemorySource memory_;
  test::CountingSource counting_;
};

TEST_F(CacheTest, WholeBlocksOnceOtherReadsAlways) {
  BtrfsCachedSource cache(counting_, kNode, kLeaf, 1 << 20);
  EXPECT_TRUE(ReadMatches(cache, 4096, kNode));
  EXPECT_TRUE(ReadMatches(cache, 4096, kNode));
  EXPECT_TRUE(ReadMatches(cache, 8192, kLeaf));
  EXPECT_TRUE(ReadMatches(cache, 8192, kLeaf));
  EXPECT_EQ(counting_.reads, 2);
  // File data and headers of other sizes are never kept.
  EXPECT_TRUE(ReadMatches(cache, 100, 512));
  EXPECT_TRUE(ReadMatches(cache, 100, 512));
  EXPECT_EQ(counting_.reads, 4);
}

TEST_F(CacheTest, FailedReadsAreNotKept) {
  BtrfsCachedSource cache(counting_, kNode, kLeaf, 1 << 20);
  std::vector<uint8_t> out(kNode);
  const int64_t past = int64_t(bytes_.size()) - 100;  // runs past the end: an I/O error
  EXPECT_EQ(cache.Read(past, out.data(), kNode), kFsIoError);
  EXPECT_EQ(cache.Read(past, out.data(), kNode), kFsIoError);
  EXPECT_EQ(counting_.reads, 2);
}

TEST_F(CacheTest, TheLeastRecentlyUsedBlockGoesFirst) {
  BtrfsCachedSource cache(counting_, kNode, kLeaf, 2 * kNode);
  EXPECT_TRUE(ReadMatches(cache, 0, kNode));
  EXPECT_TRUE(ReadMatches(cache, 4096, kNode));
  EXPECT_TRUE(ReadMatches(cache, 0, kNode));     // block 0 used again
  EXPECT_TRUE(ReadMatches(cache, 12288, kNode));  // drops block 4096
  EXPECT_EQ(counting_.reads, 3);
  EXPECT_TRUE(ReadMatches(cache, 0, kNode));
  EXPECT_EQ(counting_.reads, 3);
  EXPECT_TRUE(ReadMatches(cache, 4096, kNode));
  EXPECT_EQ(counting_.reads, 4);
}

TEST_F(CacheTest, AChecksumIsKnownGoodOnlyForTheKeptBytes) {
  BtrfsCachedSource cache(counting_, kNode, kLeaf, 1 << 20);
  EXPECT_TRUE(ReadMatches(cache, 0, kNode));
  EXPECT_FALSE(cache.ChecksumKnownGood(0, kNode));
  cache.NoteChecksumGood(0, kNode);
  EXPECT_TRUE(cache.ChecksumKnownGood(0, kNode));
  EXPECT_FALSE(cache.ChecksumKnownGood(0, kNode / 2)) << "checked over other bytes";
  cache.NoteChecksumGood(4096, kNode);  // not kept: nothing to remember
  EXPECT_FALSE(cache.ChecksumKnownGood(4096, kNode));
  // The same position read as a leaf replaces the block and what was known of it.
  EXPECT_TRUE(ReadMatches(cache, 0, kLeaf));
  EXPECT_FALSE(cache.ChecksumKnownGood(0, kNode));
}

}  // namespace
}  // namespace zova
