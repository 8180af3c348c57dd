#include "device/geometry.h"

#include <gtest/gtest.h>

#include "device/device_settings.h"
#include "device/device_units.h"

namespace zova {
namespace {

struct GeometryCase {
  const char* name;
  uint16_t heads, sectors;
  uint32_t givenUnit;
  bool useGivenChs;
  uint32_t sectorSize;
  int64_t cylinders, total, sizeBytes;
  // expected
  int64_t cylindersOut;
  uint16_t headsOut, sectorsOut;
  uint32_t bytesOut;
  int64_t totalOut;
  uint32_t lastOut;
};

const GeometryCase kGeometryCases[] = {
    {"total only", 0, 0, 512, false, 512, 0, 1000000, 0, 992, 16, 63, 512, 1000000, 0},
    {"size with partial sector", 0, 0, 2048, false, 2048, 0, 0, 10000, 0, 16, 63, 2048, 5, 1808},
    {"bad sector size 100", 0, 0, 0, false, 100, 0, 1000, 0, 0, 16, 63, 512, 1000, 0},
    {"bad sector size 128K", 0, 0, 0, false, 131072, 0, 1000, 0, 0, 16, 63, 512, 1000, 0},
    {"CHS claims more than the total", 16, 63, 512, false, 512, 1024, 1000000, 0, 1024, 16, 63, 512, 1032192, 0},
    {"given CHS kept with the flag", 15, 50, 512, true, 512, 0, 1000000, 0, 1333, 15, 50, 512, 1000000, 0},
    {"given CHS replaced without it", 15, 50, 512, false, 512, 0, 1000000, 0, 992, 16, 63, 512, 1000000, 0},
    {"invalid given heads ignored", 0, 50, 512, true, 512, 0, 1000000, 0, 992, 16, 63, 512, 1000000, 0},
    {"small CHS without total", 0, 0, 512, false, 512, 10, 0, 0, 10, 255, 63, 512, 0, 0},
    {"heads double up to 128, then 240", 0, 0, 512, false, 512, 0, 10000000, 0, 661, 240, 63, 512, 10000000, 0},
    {"then 255", 0, 0, 512, false, 512, 0, 100000000, 0, 6224, 255, 63, 512, 100000000, 0},
    {"heads never above 255", 0, 0, 512, false, 512, 0, 5000000000, 0, 311235, 255, 63, 512, 5000000000, 0},
    {"total capped", 0, 0, 512, false, 512, 0, INT64_MAX, 0, 622471210706, 255, 63, 512, kMaxGeometrySectors, 0},
    // 1000 sectors of 2048 bytes are 2,048,000 bytes: 4000 sectors of 512.
    {"other unit gives a byte size", 16, 63, 2048, true, 512, 0, 1000, 0, 3, 16, 63, 512, 4000, 0},
    {"size not above the total", 0, 0, 512, false, 512, 0, 100, 1000, 0, 16, 63, 512, 100, 0},
    {"huge CHS saturates", 255, 63, 512, false, 512, INT64_MAX, 0, 0, 622471210706, 255, 63, 512, kMaxGeometrySectors, 0},
};

class GeometryFromSizeTest : public ::testing::TestWithParam<GeometryCase> {};

TEST_P(GeometryFromSizeTest, DerivesTheGeometry) {
  const GeometryCase& c = GetParam();
  DeviceGeometry g;
  GeometryFromSize(c.heads, c.sectors, c.givenUnit, c.useGivenChs, g, c.sectorSize, c.cylinders, c.total, c.sizeBytes);
  EXPECT_EQ(g.cylinders, c.cylindersOut);
  EXPECT_EQ(g.heads, c.headsOut);
  EXPECT_EQ(g.sectorsPerTrack, c.sectorsOut);
  EXPECT_EQ(g.bytesPerSector, c.bytesOut);
  EXPECT_EQ(g.totalSectors, c.totalOut);
  EXPECT_EQ(g.lastSectorBytes, c.lastOut);
}

INSTANTIATE_TEST_SUITE_P(Cases, GeometryFromSizeTest, ::testing::ValuesIn(kGeometryCases),
                         [](const auto& info) {
                           std::string n = info.param.name;
                           for (char& ch : n)
                             if (!isalnum(uint8_t(ch))) ch = '_';
                           return n;
                         });

TEST(GeometryTest, DisplayFlagFollowsTheSettingAndOddSectorSizes) {
  DeviceGeometry g;
  EXPECT_EQ(GeometryFromSizeSameUnit(0, 0, 512, false, g, 0, 1000, 0).displayChs, 0);
  EXPECT_EQ(GeometryFromSizeSameUnit(0, 0, 520, false, g, 0, 1000, 0).displayChs, 1);
  DevSettings().displayChs = true;
  EXPECT_EQ(GeometryFromSizeSameUnit(0, 0, 4096, false, g, 0, 1000, 0).displayChs, 1);
  DevSettings().displayChs = false;
}

TEST(DeviceUnitsTest, CdAddressesAndTimeouts) {
  EXPECT_EQ(MsfToLba(0x000200), 0);
  EXPECT_EQ(MsfToLba(0x000100), 0);  // before the lead-in ends: not negative
  EXPECT_EQ(MsfToLba(0x010203), 4500 + 150 + 3 - 150);
  EXPECT_EQ(MsToTimeoutUnits(4), 1);
  EXPECT_EQ(MsToTimeoutUnits(2004), 200);
  EXPECT_EQ(MsToTimeoutUnits(2005), 201);
  EXPECT_EQ(TimeoutUnitsToMs(200), 2000);
  EXPECT_EQ(TimeoutUnitsToMs(1), 10);
}

TEST(DeviceSettingsTest, CacheAndChangeLimits) {
  EXPECT_EQ(DiskCacheSizeFromSetting(0), 0u);
  EXPECT_EQ(DiskCacheSizeFromSetting(1), 2048u);
  EXPECT_EQ(DiskCacheSizeFromSetting(1048576), 1048576u);
  EXPECT_EQ(DiskCacheSizeFromSetting(1048577), 2097152u);
  EXPECT_EQ(DiskCacheSizeFromSetting(UINT32_MAX), 1073741824u);
  EXPECT_EQ(MaxModSizeFromSetting(kDefaultMaxModBytes, 4096), 4096u);
  EXPECT_EQ(MaxModSizeFromSetting(4096, 1 << 30), 4096u);  // only ever lowered
  EXPECT_EQ(MaxModSizeFromSetting(kDefaultMaxModBytes, 100), 2048u);
}

}  // namespace
}  // namespace zova
