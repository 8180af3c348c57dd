/*
 * Checks which copy of a tree block is returned, and with what status, when copies are damaged,
 * unreadable, shared through a cache or badly mapped. The fixture puts the same leaf in both
 * copies; Byte damages one copy in place, and Read asks for the leaf through whatever source a
 * test has wrapped round the volume's memory.
 */
#include "fs/btrfs/btrfs_block_read.h"

#include <gtest/gtest.h>

#include <vector>

#include "base/endian.h"
#include "fs/btrfs/btrfs_block_cache.h"
#include "fs/btrfs/btrfs_test_volume.h"

namespace zova {
namespace {

using test::BtrfsTestVolume;
using test::CountingSource;
using V = BtrfsTestVolume;

// Reads inside one range fail with a status.
class FailingSource : public BtrfsBlockSource {
 public:
  // Only the start of a read is compared with the range from..to, whose end is excluded; equal
  // bounds fail nothing.
  FailingSource(BtrfsBlockSource& inner, int64_t from, int64_t to, FsStatus status)
      : inner_(inner), from_(from), to_(to), status_(status) {}
  FsStatus Read(int64_t position, uint8_t* buffer, uint32_t count) override {
    // The inner read is made even when a failure will be reported, so the buffer holds the real
    // bytes. That is why an unreadable copy 0 can still parse below, and why a counting source
    // underneath sees the read.
    const FsStatus s = inner_.Read(position, buffer, count);
    return position >= from_ && position < to_ ? status_ : s;
  }

 private:
  BtrfsBlockSource& inner_;
  int64_t from_, to_;
  FsStatus status_;
};

BtrfsBlockExpect LeafAt(int n, const BtrfsKey& first) { return {V::Logical(n), V::kGeneration, 0, 0, true, first}; }

class BtrfsBlockReadTest : public testing::Test {
 protected:
  void SetUp() override { v.PutLeaf(0, V::Items(256, 0, 3)); }
  uint8_t& Byte(int copy, uint32_t at) { return v.bytes[V::Physical(copy, V::Logical(0)) + at]; }
  BtrfsNodeRef Read(BtrfsBlockSource& source, FsStatus& status, BtrfsBlockWhere where = {}) {
    return BtrfsReadTreeBlock(source, v.params, nullptr, LeafAt(0, first), status, where);
  }

  V v;
  // Has to agree with the items SetUp puts, which start at object 256.
  const BtrfsKey first{256, kBtrfsInodeItem, 0};
};

TEST_F(BtrfsBlockReadTest, TakesTheFirstIntactCopy) {
  struct Case {
    const char* what;
    int damageCopy0;  // 0 none, 1 a data byte (checksum), 2 the bytenr, 3 unreadable
    int damageCopy1;
    int64_t position;  // of the node given; -1 none
    FsStatus status;
  };
  const Case cases[] = {
      {"both intact", 0, 0, V::kCopy0, kFsOk},
      {"copy 0 fails its checksum", 1, 0, V::kCopy1, kFsOk},
      {"copy 0 is another block", 2, 0, V::kCopy1, kFsOk},
      {"copy 0 cannot be read", 3, 0, V::kCopy1, kFsOk},
      {"both fail their checksums: the first, flagged", 1, 1, V::kCopy0, kBtrfsBad},
      {"copy 0 unreadable, copy 1 bad checksum: the first", 3, 1, V::kCopy0, kFsIoError},
      {"neither is the block", 2, 2, -1, kBtrfsBad},
  };
  for (const Case& c : cases) {
    // Written afresh for each case: flipping a byte damaged by the case before would restore it.
    v.PutLeaf(0, V::Items(256, 0, 3));
    // The last byte of the block spoils the checksum but leaves the item count readable, so this
    // copy can still serve as a fallback.
    if (c.damageCopy0 == 1) Byte(0, V::kBlock - 1) ^= 0xFF;
    if (c.damageCopy1 == 1) Byte(1, V::kBlock - 1) ^= 0xFF;
    // With another bytenr the copy is not the block asked for, so it is never a fallback; with
    // both copies like this there is no node at all.
    if (c.damageCopy0 == 2) Byte(0, btrfs_node::kBytenr + 1) ^= 0xFF;
    if (c.damageCopy1 == 2) Byte(1, btrfs_node::kBytenr + 1) ^= 0xFF;
    const int64_t copy0 = int64_t(V::kCopy0);
    // A range of one byte is enough, as the read starts exactly at copy 0. In the other cases the
    // range is empty.
    FailingSource source(v.source, copy0, c.damageCopy0 == 3 ? copy0 + 1 : copy0, kFsIoError);
    FsStatus status = 0xFFFF;
    const BtrfsNodeRef n = Read(source, status);
    EXPECT_EQ(status, c.status) << c.what;
    if (c.position < 0) {
      EXPECT_EQ(n, nullptr) << c.what;
      continue;
    }
    ASSERT_NE(n, nullptr) << c.what;
    EXPECT_EQ(n->devicePosition, c.position) << c.what;
    EXPECT_EQ(n->status, c.status) << c.what;
    EXPECT_EQ(n->ItemLimit(), 3u) << c.what;  // a flawed block still parses
  }
}

TEST_F(BtrfsBlockReadTest, OneCopyAskedForIsTheOnlyOneRead) {
  // Copy 0 stays intact, so a reader that went on to it would return kFsOk and be caught.
  Byte(1, V::kBlock - 1) ^= 0xFF;
  FsStatus status = kFsOk;
  const BtrfsNodeRef n = Read(v.source, status, {-1, 1});
  ASSERT_NE(n, nullptr);
  EXPECT_EQ(n->devicePosition, int64_t(V::kCopy1));
  EXPECT_EQ(status, kBtrfsBad);
  // The chunk has copies 0 and 1 only, so copy 2 gives no block.
  EXPECT_EQ(Read(v.source, status, {-1, 2}), nullptr);
  // At a device position nothing is mapped.
  const BtrfsNodeRef at = Read(v.source, status, {int64_t(V::kCopy1), -1});
  ASSERT_NE(at, nullptr);
  EXPECT_EQ(status, kBtrfsBad);
}

TEST_F(BtrfsBlockReadTest, AbortStopsAtOnce) {
  CountingSource counting(v.source);
  // The range covers each position the reader can ask for, so the very first read aborts.
  FailingSource aborting(counting, 0, INT64_MAX, kFsAborted);
  FsStatus status = kFsOk;
  EXPECT_EQ(Read(aborting, status), nullptr);
  EXPECT_EQ(status, kFsAborted);
  // A second read would mean that the abort was taken for a damaged copy and copy 1 was tried.
  EXPECT_EQ(counting.reads, 1);
}

// A sound block read through the cache is one node for every reader; what
// one reader's expectation or mapping finds wrong never reaches the others.
TEST_F(BtrfsBlockReadTest, SoundBlocksAreSharedAndNeverChanged) {
  // The counter sits below the cache, so it counts only the reads the cache could not answer.
  CountingSource counting(v.source);
  BtrfsCachedSource cache(counting, V::kBlock, V::kBlock, 1 << 20);
  FsStatus status = kFsOk;
  const BtrfsNodeRef shared = Read(cache, status);
  ASSERT_NE(shared, nullptr);
  // The pointers are compared: the second reader gets the same node, not an equal one.
  EXPECT_EQ(Read(cache, status), shared);
  EXPECT_EQ(counting.reads, 1);

  // The kept node fails this expectation, so ReadAt parses the block again into a node of its own
  // and leaves the shared one alone.
  BtrfsBlockExpect otherGeneration = LeafAt(0, first);
  ++otherGeneration.generation;
  const BtrfsNodeRef flawed = BtrfsReadTreeBlock(cache, v.params, nullptr, otherGeneration, status);
  ASSERT_NE(flawed, nullptr);
  EXPECT_NE(flawed, shared);
  EXPECT_EQ(status, kBtrfsBad);

  // The kept node itself still meets the expectation here. The failure comes from the mapping, and
  // Flagged puts it on a copy, hence the different pointer and the shared node's unchanged status.
  v.params.totalBytes = int64_t(V::kCopy0);  // the block now lies past the volume's end
  const BtrfsNodeRef past = Read(cache, status);
  ASSERT_NE(past, nullptr);
  EXPECT_EQ(status, kFsPastRegion);
  EXPECT_NE(past, shared);
  EXPECT_EQ(shared->status, kFsOk);

  v.params.totalBytes = int64_t(v.bytes.size());
  const int reads = counting.reads;  // the flawed reads went on to copy 1
  EXPECT_EQ(Read(cache, status), shared);
  EXPECT_EQ(status, kFsOk);
  EXPECT_EQ(counting.reads, reads);
  // The kept node now holds the bytes: plain reads still get them.
  std::vector<uint8_t> bytes(V::kBlock);
  ASSERT_EQ(cache.Read(shared->devicePosition, bytes.data(), V::kBlock), kFsOk);
  EXPECT_EQ(bytes, shared->raw);
}

TEST_F(BtrfsBlockReadTest, StripedChunksAreNotSupported) {
  // No mapper is passed, so the chunk is looked up in the parameters' system chunk array; its type
  // is rewritten there, just after the key.
  StoreLe64(v.params.sysChunkArray + kBtrfsKeyBytes + btrfs_chunk::kType, kBtrfsChunkMetadata | kBtrfsChunkRaid0);
  FsStatus status = kFsOk;
  EXPECT_EQ(Read(v.source, status), nullptr);
  // The mapping's own status comes through instead of a general kBtrfsBad.
  EXPECT_EQ(status, kFsNotSupported);
}

TEST_F(BtrfsBlockReadTest, BlockPastItsChunkOrTheVolumeIsFlagged) {
  // The block starts half a block before the chunk's end, so the mapping has only kBlock / 2 bytes
  // left for it.
  const uint64_t tail = V::kLogical + V::kChunkLength - V::kBlock / 2;
  v.PutBoth(tail, test::BtrfsMakeLeaf(V::kBlock, tail, 5, V::kGeneration, V::Items(300, 0, 1)));
  FsStatus status = kFsOk;
  BtrfsNodeRef n = BtrfsReadTreeBlock(v.source, v.params, nullptr, {tail, 0, 0, 0, false, {}}, status);
  ASSERT_NE(n, nullptr);
  // This status shows only because the node passed its own checks; a failure of its own would have
  // won.
  EXPECT_EQ(status, kBtrfsNoPosition);

  // The volume now ends exactly where copy 0 begins, so the block is found but lies outside.
  v.params.totalBytes = int64_t(V::kCopy0);
  n = Read(v.source, status);
  ASSERT_NE(n, nullptr);
  EXPECT_EQ(status, kFsPastRegion);
}

TEST_F(BtrfsBlockReadTest, SizesOfTheRecordAreCheckedFirst) {
  // LeafAt expects level 0, so the leaf size is the one used. 3000 is not a power of two.
  v.params.leafSize = 3000;
  FsStatus status = kFsOk;
  EXPECT_EQ(Read(v.source, status), nullptr);
  EXPECT_EQ(status, kBtrfsBad);
  // This one is a power of two but far above the limit of 65536, and is refused before a buffer of
  // that size is allocated.
  v.params.leafSize = 1u << 30;
  EXPECT_EQ(Read(v.source, status), nullptr);
}

}  // namespace
}  // namespace zova
