// Sector ranges as the range dialogs show them: block rounding, the
// geometry forms and the check against the device.
#include "device/sector_forms.h"

#include <gtest/gtest.h>

namespace zova {
namespace {

TEST(SectorRangeToBlocks, RoundsOutwardAndKeepsTheLastByteRemainder) {
  // Bytes 32,256 to 33,256 touch sectors 63 and 64.
  BlockRange r = SectorRangeToBlocks(512, 32256, 1000);
  EXPECT_EQ(r.first, 63);
  EXPECT_EQ(r.count, 2);
  EXPECT_EQ(r.last, 64);
  EXPECT_EQ(r.remainder, 999u - 512u);
  r = SectorRangeToBlocks(512, 1024, 1024);
  EXPECT_EQ(r.last, 3);
  EXPECT_EQ(r.remainder, 511u);
  // Negative starts round toward minus infinity.
  r = SectorRangeToBlocks(512, -1, 2);
  EXPECT_EQ(r.first, -1);
  EXPECT_EQ(r.last, 0);
}

DeviceGeometry Chs() {
  DeviceGeometry g;
  g.heads = 255;
  g.sectorsPerTrack = 63;
  g.bytesPerSector = 512;
  g.displayChs = 1;
  return g;
}

TEST(SectorGeometry, ChsFormAndBack) {
  const DeviceGeometry g = Chs();
  SectorGeometryForm f = SectorGeometryOf(g, 0);
  EXPECT_EQ(f.column1, 0);
  EXPECT_EQ(f.column2, 0);
  EXPECT_EQ(f.column3, 1);
  f = SectorGeometryOf(g, 16065);
  EXPECT_EQ(f.column1, 1);
  EXPECT_EQ(f.column2, 0);
  EXPECT_EQ(f.column3, 1);
  EXPECT_EQ(SectorGeometryOf(g, -5).column3, 0);
  EXPECT_EQ(SectorGeometryLba(g, 1, 0, 1), 16065);
  EXPECT_EQ(SectorGeometryLba(g, 2, 3, 4), (2 * 255 + 3) * 63 + 3);
  // A head of 255, a sector of 0 or 64 make the LBA 0.
  EXPECT_EQ(SectorGeometryLba(g, 1, 255, 1), 0);
  EXPECT_EQ(SectorGeometryLba(g, 1, 0, 0), 0);
  EXPECT_EQ(SectorGeometryLba(g, 1, 0, 64), 0);
}

TEST(SectorGeometry, MebibyteFormAndBack) {
  DeviceGeometry g = Chs();
  g.displayChs = 0;
  SectorGeometryForm f = SectorGeometryOf(g, 2049);
  EXPECT_EQ(f.column1, 1);
  EXPECT_EQ(f.column2, 1);
  f = SectorGeometryOf(g, -1);
  EXPECT_EQ(f.column1, -1);
  EXPECT_EQ(f.column2, 2047);
  EXPECT_EQ(SectorGeometryLba(g, 1, 1, 0), 2049);
  EXPECT_EQ(SectorGeometryLba(g, 1, 2048, 0), 0);
  g.bytesPerSector = 4096;
  EXPECT_EQ(SectorGeometryLba(g, 0, 255, 0), 255);
  EXPECT_EQ(SectorGeometryLba(g, 0, 256, 0), 0);
}

TEST(SelectSectorsCheck, RangeAgainstTheDevice) {
  struct Case {
    int64_t first, number, last, total;
    SectorRangeCheck want;
  } cases[] = {
      {100, 0, 99, 1000, SectorRangeCheck::kInvalid},
      {0, 1000, 999, 1000, SectorRangeCheck::kOk},
      {0, 1001, 1000, 1000, SectorRangeCheck::kOutsideDevice},
      {-1, 2, 0, 1000, SectorRangeCheck::kOutsideDevice},
      {5, 0, 4, 1000, SectorRangeCheck::kInvalid},
      {5, 1, 5, 0, SectorRangeCheck::kOk},  // no device size to keep to
  };
  for (const Case& c : cases)
    EXPECT_EQ(SelectSectorsCheck(c.first, c.number, c.last, c.total), c.want) << c.first << "+" << c.number;
}

}  // namespace
}  // namespace zova
