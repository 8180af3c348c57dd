// The FAT and exFAT facts as the partition layer reads them through the
// registered modules: the MBR types that name FAT and the partition classes
// each fits.
#include "fs/fat/fat_facts.h"

#include <gtest/gtest.h>

#include "fs/fat/fat_module.h"
#include "partition/part_types.h"
#include "partition/test_facts.h"

namespace zova {
namespace {

TEST(FatFacts, MbrTypesAndClasses) {
  FatModule fat;
  ExfatModule exfat;
  const test::ScopedFsModule a(kFsFat, &fat), b(kFsExfat, &exfat);
  for (const uint8_t type : {0x01, 0x04, 0x0B, 0x0C}) EXPECT_EQ(PartTypeFsClass(type), kFsFat) << int(type);
  EXPECT_EQ(PartTypeFsClass(0x0E), kFsClassFat16Mbr);
  struct Case {
    FsTypeCode fsClass, type;
    bool fits;
  } const cases[] = {
      {kFsClassFat16Mbr, kFsFat, true},  {kFsClassGptData, kFsFat, true},   {kFsClassNtfsMbr, kFsFat, false},
      {kFsClassLinux, kFsFat, false},    {kFsClassNtfsMbr, kFsExfat, true}, {kFsClassFat16Mbr, kFsExfat, true},
      {kFsClassGptData, kFsExfat, true}, {kFsClassLinux, kFsExfat, false},
  };
  for (const Case& c : cases) EXPECT_EQ(FsTypesCompatible(c.fsClass, c.type), c.fits) << c.fsClass << " " << c.type;
}

}  // namespace
}  // namespace zova
