#include "fs/ntfs/editor/ntfs_special_sectors.h"

#include <gtest/gtest.h>

#include "editor/special_sectors_test_support.h"
#include "fs/ntfs/ntfs_facts.h"
#include "fs/ntfs/ntfs_module.h"
#include "partition/test_probes.h"

namespace zova {
namespace {

class NtfsSpecialSectorTest : public test::SpecialSectorWalkTest {
 protected:
  NtfsSpecialSectorTest() { RegisterNtfsSpecialSectors(); }

  NtfsModule ntfs;
  test::ScopedFsModule ntfsRegistered{kNtfsFacts.type, &ntfs};
};

// mmls: NTFS / exFAT (0x07) from 36864; its MFT begins 32 sectors on.
TEST_F(NtfsSpecialSectorTest, OnTheMbrDiskTheNtfsBootSectorAndThenItsFirstRecord) {
  Fixture("mbr-disk");
  const SectorOpenRequest boot = Walk(KindBit(kSpecialNtfsBoot), 0);
  EXPECT_EQ(boot.cursorLba, 36864);
  EXPECT_EQ(boot.viewMode, 11) << "the NTFS boot-sector view";
  EXPECT_EQ(boot.firstLba, 0);
  EXPECT_GT(boot.sectorCount, 36864) << "the whole device";
  const SectorOpenRequest record = Walk(KindBit(kSpecialMftRecord), 36864);
  EXPECT_EQ(record.cursorLba, 36896);
  EXPECT_EQ(record.viewMode, 17);
  const SectorOpenRequest table = Walk(KindBit(kSpecialPartitionTable) | KindBit(kSpecialBootSignature), 1, true);
  EXPECT_EQ(table.cursorLba, 0);
  EXPECT_EQ(table.viewMode, 7) << "a table before a bare signature";
}

}  // namespace
}  // namespace zova
