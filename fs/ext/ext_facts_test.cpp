// The ext facts as the partition layer reads them through the registered
// module: the classes ext fits, where its superblock lies, and the restore
// of the superblock from a backup copy.
#include "fs/ext/ext_facts.h"

#include <gtest/gtest.h>

#include <vector>

#include "fs/ext/ext_module.h"
#include "fs/ext/ext_superblock.h"
#include "partition/edit_boot.h"
#include "partition/part_types.h"
#include "partition/test_disk.h"
#include "partition/test_facts.h"

namespace zova {
namespace {

constexpr size_t kOwnGroupAt = 90;
constexpr size_t kChecksumAt = 1020;

TEST(ExtFacts, ClassesAndHeader) {
  ExtModule ext;
  const test::ScopedFsModule registered(kFsExt, &ext);
  EXPECT_TRUE(FsTypesCompatible(kFsClassLinux, kFsExt));
  EXPECT_TRUE(FsTypesCompatible(kFsClassGptData, kFsExt));
  EXPECT_FALSE(FsTypesCompatible(kFsClassNtfsMbr, kFsExt));
  EXPECT_EQ(FsHeaderOffsetOf(kFsExt), 1024);
  // A Linux partition holds its superblock 1024 bytes in, never a boot sector at 0.
  EXPECT_EQ(FsNextHeaderOffset(kFsClassLinux, -1), 1024);
}

// A backup superblock (of group 16384, its checksum stale) made the primary
// one: its group is set back and its checksum recomputed, which gives the
// primary's bytes again.
TEST(ExtFacts, ARestoredCopyIsThePrimarySuperblock) {
  ExtModule ext;
  const test::ScopedFsModule registered(kFsExt, &ext);
  const std::vector<uint8_t> bytes = test::LoadXzFixture("local/ext4.img.xz");
  ASSERT_GT(bytes.size(), size_t(kExtSuperblockOffset) + kExtSuperblockBytes);
  const uint32_t n = PartBootRecordBytes(kFsExt);
  ASSERT_EQ(n, kExtSuperblockBytes);
  const auto at = bytes.begin() + kExtSuperblockOffset;
  const std::vector<uint8_t> primary(at, at + n);
  std::vector<uint8_t> copy = primary;
  copy[kOwnGroupAt + 1] ^= 0x40;
  copy[kChecksumAt] ^= 0xFF;
  PartPatchBootCopy(kFsExt, copy.data(), n, kExtSuperblockOffset);
  EXPECT_EQ(copy, primary);
}

}  // namespace
}  // namespace zova
