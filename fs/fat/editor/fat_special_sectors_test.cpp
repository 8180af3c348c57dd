/*
 * Runs the special sector search over two disk images and checks which sector is hit and how the
 * editor would open it. The tests registered here recognise FAT tables and directories.
 */
#include "fs/fat/editor/fat_special_sectors.h"

#include <gtest/gtest.h>

#include "editor/special_sectors_test_support.h"
#include "fs/fat/fat_facts.h"
#include "fs/fat/fat_module.h"
#include "partition/test_probes.h"

namespace zova {
namespace {

class FatSpecialSectorTest : public test::SpecialSectorWalkTest {
 protected:
  FatSpecialSectorTest() { RegisterFatSpecialSectors(); }

  FatModule fat;
  // Declared after fat, so the registration ends before the module it points to is destroyed.
  test::ScopedFsModule fatRegistered{kFatFacts.type, &fat};
};

TEST_F(FatSpecialSectorTest, TheWipedTableLeavesTheFatBootSector) {
  Fixture("mbr-disk-table-wiped");
  const SectorOpenRequest r = Walk(KindBit(kSpecialFatBoot), 0);
  EXPECT_EQ(r.cursorLba, 2048);
  EXPECT_EQ(r.viewMode, 8) << "FAT16";
  EXPECT_EQ(Walk(KindBit(kSpecialPartitionTable), 1, true).cursorLba, -1) << "sector 0 holds only the signature";
  EXPECT_EQ(Walk(KindBit(kSpecialBootSignature), 1, true).cursorLba, 0);
}

TEST_F(FatSpecialSectorTest, AFat32TableHitOpensTheFatFromItsFirstSector) {
  Fixture("fat32");
  // Sector 37 is the first after 35 whose chains end in it (the
  // recogniser's rule); its values make it the FAT's sixth sector.
  const SectorOpenRequest r = Walk(KindBit(kSpecialFat32Table), 35);
  // The hit at sector 37 has index 5 in its table, so the FAT opens at 37 - 5 = 32.
  EXPECT_EQ(r.cursorLba, 37);
  EXPECT_EQ(r.firstLba, 32) << "FAT 0: 32 - 598";
  EXPECT_EQ(r.viewMode, 16);
  EXPECT_EQ(r.offsetInSector, 0u);
}

}  // namespace
}  // namespace zova
