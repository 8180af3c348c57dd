#include "device/cd_toc.h"

#include <gtest/gtest.h>

#include "device/enumerate.h"
#include "device/hardware_test_machine.h"
#include "host/storage_hardware.h"
#include "host/test_temp_folder.h"

namespace zova {
namespace {

TEST(CdToc, NormalisedTrackCounts) {
  struct Case {
    uint16_t length;
    uint8_t first, last;
    bool ok;
    uint8_t lastAfter;
  } cases[] = {
      {8, 1, 1, false, 1},    // no descriptor at all
      {12, 1, 1, true, 1},    // one descriptor: the track is its own lead-out
      {18, 1, 1, true, 1},    // a track and its lead-out
      {18, 1, 5, true, 1},    // tracks claimed beyond the data
      {26, 3, 2, true, 3},    // the last below the first: one track
      {802, 1, 120, true, 99},
  };
  for (const Case& c : cases) {
    TocRecord toc;
    toc.dataLength = c.length;
    toc.firstTrack = c.first;
    toc.lastTrack = c.last;
    toc.tracks[0].startLba = 77;
    EXPECT_EQ(CdTocNormalise(toc), c.ok) << c.length;
    if (!c.ok) continue;
    EXPECT_EQ(toc.lastTrack, c.lastAfter) << c.length << " " << int(c.last);
    if (c.length == 12) {
      EXPECT_EQ(toc.tracks[1].startLba, 77u);
    }
  }
}

TEST(CdToc, ThroughAtapiAndMscdexButNotAnAtaDisk) {
  test::TempFolder folder;
  folder.Write("disk.img", std::string(64 * 512, '\0'));
  folder.Write("cd.iso", std::string(300 * 2048, '\0'));
  test::HardwareMachine m({"--disk", (folder / "disk.img").string(), "--cdrom", (folder / "cd.iso").string()});
  ASSERT_TRUE(m.ok());
  DeviceDescriptor atapi, mscdex, disk;
  ASSERT_TRUE(DevDescribeUnit(atapi, DevInterface::Ata, kAccessChoiceAuto, 1, kDevFlagDefaults));
  ASSERT_TRUE(DevDescribeUnit(mscdex, DevInterface::Dos, kAccessChoiceAuto, CdromDriveNumbers(m.options()).at(0),
                              kDevFlagDefaults));
  ASSERT_TRUE(DevDescribeUnit(disk, DevInterface::Ata, kAccessChoiceAuto, 0, kDevFlagDefaults));
  for (const DeviceDescriptor* d : {&atapi, &mscdex}) {
    TocRecord toc;
    ASSERT_TRUE(CdReadToc(*d, toc)) << int(d->accessMethod);
    EXPECT_EQ(toc.firstTrack, 1);
    EXPECT_EQ(toc.lastTrack, 1);
    EXPECT_EQ(toc.tracks[0].startLba, 0u);
    EXPECT_EQ(toc.tracks[1].startLba, 300u);
  }
  TocRecord toc;
  EXPECT_FALSE(CdReadToc(disk, toc));
  for (DeviceDescriptor* d : {&atapi, &mscdex, &disk}) DescRefRelease(*d);
}

}  // namespace
}  // namespace zova
