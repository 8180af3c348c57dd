#include "device/ata_units.h"

#include <gtest/gtest.h>

#include <string>

#include "device/hardware_test_machine.h"
#include "host/test_temp_folder.h"

namespace zova {
namespace {

// The units' names, long and short, with their PCI index.
std::string Units() {
  std::string t;
  const int n = AtaChannelCount();
  for (int i = 0; i < n; ++i) {
    char longName[64], shortName[16];
    AtaUnitName(i, longName, sizeof longName, true);
    AtaUnitName(i, shortName, sizeof shortName, false);
    t += std::string(longName) + "/" + shortName + "@" + std::to_string(AtaUnitAt(i)->pciIndex) + " ";
  }
  return t;
}

class AtaUnits : public ::testing::Test {
 protected:
  void TearDown() override {
    AtaChannelConfigClear();
    AtaSettingsInForce() = AtaSettings();
  }
  test::TempFolder folder;
};

TEST_F(AtaUnits, ConfigLinesParseIntoSlots) {
  EXPECT_EQ(AtaChannelConfigParse(3, "0,1F0,3F6,0,0,3,\"Disk A\",\"Disk B\",\"hda\""), 3);
  EXPECT_EQ(AtaChannelConfigParse(12, "0,1F0,3F6,0,0,3,\"a\",\"b\",\"c\""), -1);
  EXPECT_EQ(AtaChannelConfigParse(0, "0,1F0,3F6"), -1);
  EXPECT_EQ(AtaChannelConfigParse(0, "1,1F0,3F6,0,0,3,\"a\",\"b\",\"c\""), -1);  // the literal 0
  AtaSettingsInForce().pciScan = 0;
  // Slots 0-2 are empty (mask 0) but count: the highest filled slot decides.
  EXPECT_EQ(Units(), "Disk A/hda@-1 Disk B/hda@-1 ");
  const AtaUnitEntry* u = AtaUnitAt(1);
  ASSERT_NE(u, nullptr);
  EXPECT_EQ(u->configIndex, 3);
  EXPECT_EQ(u->channel.device, 1u);
  EXPECT_EQ(u->channel.commandBase, 0x1F0);
  EXPECT_EQ(u->channel.controlPort, 0x3F6);
}

TEST_F(AtaUnits, PciChannelsAttachToConfiguredOnesOrAddUnits) {
  folder.Write("disk.img", std::string(64 * 512, '\0'));
  test::HardwareMachine m({"--disk", (folder / "disk.img").string()});
  ASSERT_TRUE(m.ok());
  EXPECT_EQ(Units(), "IDE 0:0/ata0@0 IDE 0:1/ata1@0 IDE 1:0/ata2@1 IDE 1:1/ata3@1 ");
  EXPECT_NE(AtaUnitAt(0)->channel.busMasterBase, 0);
  EXPECT_EQ(AtaUnitAt(2)->channel.busMasterBase, AtaUnitAt(0)->channel.busMasterBase + 8);

  // The primary channel configured with the same ports keeps its names and
  // takes the PCI channel's bus master; a configured bus master that differs
  // does not match.
  ASSERT_EQ(AtaChannelConfigParse(0, "0,1F0,3F6,0,0,1,\"Boot disk\",\"\",\"hd0\""), 0);
  ASSERT_EQ(AtaChannelConfigParse(1, "0,170,376,9990,0,2,\"\",\"Other\",\"hd1\""), 1);
  EXPECT_EQ(Units(), "Boot disk/hd0@0 Other/hd1@-1 IDE 0:1/ata2@0 IDE 1:0/ata3@1 IDE 1:1/ata4@1 ");
  EXPECT_EQ(AtaUnitAt(0)->channel.busMasterBase, AtaUnitAt(2)->channel.busMasterBase);
  // PCI units are offered without a command; with any of them, configured
  // units the scan did not match are not.
  EXPECT_TRUE(AtaUnitPresent(0));
  EXPECT_FALSE(AtaUnitPresent(1));
  EXPECT_TRUE(AtaUnitPresent(3));
  char16_t wide[16];
  EXPECT_EQ(AtaUnitNameWide(0, wide, 16, true), 9);
  EXPECT_EQ(std::u16string(wide), u"Boot disk");
  EXPECT_EQ(AtaUnitNameWide(0, wide, 4, true), 3);  // cut to the room
  EXPECT_EQ(AtaUnitNameWide(99, wide, 16, true), 0);

  AtaSettingsInForce().pciDevsMask = 1;
  EXPECT_EQ(Units(), "Boot disk/hd0@0 Other/hd1@-1 IDE 1:0/ata2@1 ");
  AtaSettingsInForce().pciScan = 0;
  EXPECT_EQ(Units(), "Boot disk/hd0@-1 Other/hd1@-1 ");
  // Without the scan a configured unit is offered when it answers IDENTIFY.
  EXPECT_TRUE(AtaUnitPresent(0));
  EXPECT_FALSE(AtaUnitPresent(1));
  DeviceIdentity id;
  ASSERT_TRUE(AtaIdentifyUnit(0, id, 10, 10));
  EXPECT_EQ(id.totalSectors, 64);
  EXPECT_EQ(id.channel.commandBase, 0x1F0);
}

TEST_F(AtaUnits, TheUnitListStopsAt256) {
  AtaSettingsInForce().pciScan = 0;
  for (int slot = 0; slot < kAtaConfigSlots; ++slot)
    ASSERT_EQ(AtaChannelConfigParse(slot, "0,1F0,3F6,0,0,3,\"a\",\"b\",\"c\""), slot);
  EXPECT_EQ(AtaChannelCount(), 2 * kAtaConfigSlots);
  EXPECT_EQ(AtaUnitAt(2 * kAtaConfigSlots), nullptr);
  EXPECT_EQ(AtaUnitAt(-1), nullptr);
}

}  // namespace
}  // namespace zova
