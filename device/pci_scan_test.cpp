/*
 * Tests the scan in two ways: over the configuration ports of a test machine, with and without a
 * disk, and on hand-made headers passed straight to PciAddIdeChannels, where every BAR value is
 * known.
 */
#include "device/pci_scan.h"

#include <gtest/gtest.h>

#include "base/endian.h"
#include "device/test_image_machine.h"

namespace zova {
namespace {

TEST(PciScan, FindsTheMachinesIdeController) {
  test::TempFolder dir;
  dir.Write("disk.img", std::string(64 * 512, '\0'));
  test::ImageMachine m({(dir / "disk.img").string()}, "");
  ASSERT_TRUE(m.ok());
  PciIdeChannel list[kMaxPciIdeChannels];
  // Starts at -1 to show that the scan sets the count itself.
  int count = -1;
  PciScanIdeControllers(list, count);
  ASSERT_EQ(count, 2);
  EXPECT_EQ(list[0].commandBase, 0x1F0);
  EXPECT_EQ(list[0].controlPort, 0x3F6);
  EXPECT_EQ(list[1].commandBase, 0x170);
  EXPECT_EQ(list[1].controlPort, 0x376);
  EXPECT_TRUE(list[0].legacy);
  EXPECT_NE(list[0].busMasterBase, 0u);
  EXPECT_EQ(list[1].busMasterBase, list[0].busMasterBase + 8);
  // Register 20h is BAR4; its two low bits are no part of the port address.
  const uint32_t bar4 = PciConfigRead(list[0].bus, list[0].device, list[0].function, 0x20);
  EXPECT_EQ(list[0].busMasterBase, bar4 & 0xFFFFFFFC);
}

TEST(PciScan, NoControllerWithoutDisks) {
  test::ImageMachine m({}, "");
  PciIdeChannel list[kMaxPciIdeChannels];
  int count = -1;
  PciScanIdeControllers(list, count);
  EXPECT_EQ(count, 0);
}

struct Header {
  uint8_t bytes[kPciHeaderBytes] = {};
  // Class 01h and header type 0 are fixed, and so are the control BARs C101h and C201h. The cases
  // vary only what decides whether a channel is listed and where its command block lies.
  Header(uint8_t subclass, uint8_t progIf, uint32_t bar0, uint32_t bar2, uint32_t bar4) {
    bytes[0x09] = progIf;
    bytes[0x0A] = subclass;
    bytes[0x0B] = 0x01;
    StoreLe32(bytes + 0x10, bar0);
    StoreLe32(bytes + 0x14, 0xC101);
    StoreLe32(bytes + 0x18, bar2);
    StoreLe32(bytes + 0x1C, 0xC201);
    StoreLe32(bytes + 0x20, bar4);
  }
};

TEST(PciScan, ChannelsOfOneFunction) {
  // firstBase belongs to the first channel listed, not always the primary: without BAR0 the list
  // starts with the secondary at D100h.
  struct Case {
    const char* what;
    Header header;
    int channels;
    uint16_t firstBase;
  } cases[] = {
      {"legacy", Header(0x01, 0x80, 0, 0, 0xE001), 2, 0x1F0},
      {"native both", Header(0x01, 0x85, 0xD001, 0xD101, 0xE001), 2, 0xD000},
      {"native primary without BAR0", Header(0x01, 0x05, 0, 0xD101, 0xE001), 1, 0xD100},
      {"native secondary without BAR2", Header(0x01, 0x05, 0xD001, 0, 0xE001), 1, 0xD000},
      {"no bus-master BAR", Header(0x01, 0x80, 0, 0, 0), 0, 0},
      {"memory BAR4", Header(0x01, 0x80, 0, 0, 0xE000), 0, 0},
      {"AHCI", Header(0x06, 0x01, 0xD001, 0, 0xE001), 0, 0},
  };
  for (const Case& c : cases) {
    PciIdeChannel list[kMaxPciIdeChannels];
    int count = 0;
    PciAddIdeChannels(0, 3, 0, count, list, c.header.bytes);
    ASSERT_EQ(count, c.channels) << c.what;
    // With no channels, list[0] holds only defaults and there is no base to compare.
    if (count) {
      EXPECT_EQ(list[0].commandBase, c.firstBase) << c.what;
    }
  }
  const Header native(0x01, 0x85, 0xD001, 0xD101, 0xE001);
  PciIdeChannel list[kMaxPciIdeChannels];
  int count = 0;
  PciAddIdeChannels(0, 3, 0, count, list, native.bytes);
  // Each control port is its BAR without the flag bits plus 2; the secondary's bus-master block is
  // E000h + 8.
  EXPECT_EQ(list[0].controlPort, 0xC102);
  EXPECT_EQ(list[1].controlPort, 0xC202);
  EXPECT_EQ(list[1].busMasterBase, 0xE008u);
  // One entry is free while the function offers two channels, so the count must stop at the limit
  // and nothing may be written past the list.
  count = kMaxPciIdeChannels - 1;
  PciAddIdeChannels(0, 3, 0, count, list, native.bytes);
  EXPECT_EQ(count, kMaxPciIdeChannels);
}

}  // namespace
}  // namespace zova
