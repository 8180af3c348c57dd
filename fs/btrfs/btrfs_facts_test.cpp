// The Btrfs facts as the partition layer reads them through the registered
// module: the classes Btrfs fits, where its superblock lies, and the restore
// of the superblock from a copy.
#include "fs/btrfs/btrfs_facts.h"

#include <gtest/gtest.h>

#include <vector>

#include "fs/btrfs/btrfs_module.h"
#include "fs/btrfs/btrfs_super.h"
#include "partition/edit_boot.h"
#include "partition/part_types.h"
#include "partition/test_disk.h"
#include "partition/test_facts.h"

namespace zova {
namespace {

constexpr size_t kOwnOffsetAt = 48;

TEST(BtrfsFacts, ClassesAndHeader) {
  BtrfsModule btrfs;
  const test::ScopedFsModule registered(kFsBtrfs, &btrfs);
  EXPECT_TRUE(FsTypesCompatible(kFsClassLinux, kFsBtrfs));
  EXPECT_TRUE(FsTypesCompatible(kFsClassGptData, kFsBtrfs));
  EXPECT_FALSE(FsTypesCompatible(kFsClassFat16Mbr, kFsBtrfs));
  EXPECT_EQ(FsHeaderOffsetOf(kFsBtrfs), 65536);
}

// A copy that names another position as its own, its checksum stale, made
// the primary superblock: it names the primary's position again and gets
// its checksum back.
TEST(BtrfsFacts, ARestoredCopyIsThePrimarySuperblock) {
  BtrfsModule btrfs;
  const test::ScopedFsModule registered(kFsBtrfs, &btrfs);
  const std::vector<uint8_t> bytes = test::LoadXzFixture("local/btrfs.img.xz");
  ASSERT_GT(bytes.size(), size_t(kBtrfsSuperblockOffset) + kBtrfsSuperblockBytes);
  const uint32_t n = PartBootRecordBytes(kFsBtrfs);
  ASSERT_EQ(n, kBtrfsSuperblockBytes);
  const auto at = bytes.begin() + kBtrfsSuperblockOffset;
  const std::vector<uint8_t> primary(at, at + n);
  std::vector<uint8_t> copy = primary;
  copy[kOwnOffsetAt + 1] ^= 0x40;
  copy[0] ^= 0xFF;
  PartPatchBootCopy(kFsBtrfs, copy.data(), n, kBtrfsSuperblockOffset);
  EXPECT_EQ(copy, primary);
}

}  // namespace
}  // namespace zova
