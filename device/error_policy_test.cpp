#include "device/error_policy.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "device/conv_buffers.h"
#include "device/test_image_machine.h"
#include "device/test_open_device.h"
#include "device/transfer.h"
#include "device/transfer_size.h"
#include "host/bios_disk.h"

namespace zova {
namespace {

struct DeviceCloser {
  void operator()(DeviceObject* d) const { DevClose(d); }
};

std::unique_ptr<DeviceObject, DeviceCloser> SmallDevice(uint32_t bytesPerSector, bool badFiller) {
  DeviceDescriptor d;
  d.geometry.bytesPerSector = bytesPerSector;
  d.geometry.totalSectors = 1000;
  d.ioParams.badFillerOn = badFiller;
  return std::unique_ptr<DeviceObject, DeviceCloser>(DevOpen(d));
}

TEST(ReadBackTest, ComposesTheBytesTheBestReadingAgreedOn) {
  auto dev = SmallDevice(8, false);
  ASSERT_TRUE(dev);
  const std::vector<std::vector<uint8_t>> readings = {
      {1, 2, 3, 4, 5, 6, 7, 8}, {1, 2, 3, 4, 0, 0, 0, 0}, {1, 2, 3, 4, 5, 6, 0, 0}, {1, 2, 3, 4, 5, 6, 7, 8}};
  for (size_t i = 0; i < 3; ++i) ReadBackAddSample(*dev, 0, 42, readings[i].data(), 8);
  std::vector<uint8_t> out(8, 0xEE);
  EXPECT_TRUE(ReadBackCompose(*dev, 0, 42, out.data(), 8));
  EXPECT_EQ(out, (std::vector<uint8_t>{1, 2, 3, 4, 5, 6, 0, 0}));
  EXPECT_EQ(dev->readBack.sampleCount, 3u);
  // An identical reading is absorbed; another sector starts over.
  ReadBackAddSample(*dev, 0, 42, readings[3].data(), 8);
  EXPECT_EQ(dev->readBack.sampleCount, 3u);
  ReadBackAddSample(*dev, 0, 43, readings[1].data(), 8);
  EXPECT_EQ(dev->readBack.sampleCount, 1u);

  auto filled = SmallDevice(8, true);  // nothing is collected while the bad filler is on
  ReadBackAddSample(*filled, 0, 42, readings[0].data(), 8);
  EXPECT_EQ(filled->readBack.sampleCount, 0u);
}

// A set's member with smaller sectors than the set: the readings and the
// guess are the member sector's size, never the set's block.
TEST(ReadBackTest, SamplesTakeTheSizeOfTheSectorRead) {
  auto dev = SmallDevice(8, false);
  ASSERT_TRUE(dev);
  const std::vector<uint8_t> a = {9, 8, 7, 6}, b = {9, 8, 0, 6};
  ReadBackAddSample(*dev, 2, 42, a.data(), 4);
  ReadBackAddSample(*dev, 2, 42, b.data(), 4);
  std::vector<uint8_t> out(8, 0xEE);
  EXPECT_FALSE(ReadBackCompose(*dev, 1, 42, out.data(), 4));  // another member's sector
  EXPECT_EQ(out, std::vector<uint8_t>(8, 0xEE));
  EXPECT_TRUE(ReadBackCompose(*dev, 2, 42, out.data(), 4));
  EXPECT_EQ(out, (std::vector<uint8_t>{9, 8, 0, 6, 0xEE, 0xEE, 0xEE, 0xEE}));
  // A reading of another size starts over.
  const std::vector<uint8_t> wide(8, 1);
  ReadBackAddSample(*dev, 2, 42, wide.data(), 8);
  EXPECT_EQ(dev->readBack.sampleCount, 1u);
}

TEST(FillerTest, PatternsRepeatAsFourBytes) {
  auto dev = SmallDevice(512, true);
  std::vector<uint8_t> b(10, 0);
  DevFillSkipPattern(*dev, b.data(), b.size());
  EXPECT_EQ(std::string(b.begin(), b.begin() + 8), "SKIPSKIP");
  EXPECT_EQ(b[8], 0);  // whole words only
  DevFillBadPattern(*dev, b.data(), 8);
  EXPECT_EQ(std::string(b.begin(), b.begin() + 8), "BAD BAD ");
  dev->descriptor.ioParams.badFillerOn = 0;
  DevFillBadPattern(*dev, b.data(), 8);
  EXPECT_EQ(std::string(b.begin(), b.begin() + 8), "BAD BAD ");
}

TEST(TransferSizeTest, LimitsByAccessMethodAndChunks) {
  ConvBuffers().primary.size = 32768;
  struct Case {
    DevAccessMethod method;
    uint16_t options;
    int32_t bufferBytes;
    uint32_t sectors;
  };
  const Case cases[] = {
      {DevAccessMethod::AtaDirect, 0, 0, 256},
      {DevAccessMethod::AtaDirect, kDevOptionLba48, 0, 4096},  // 2 MiB when the setting is 0
      {DevAccessMethod::AtaDirect, kDevOptionLba48, 65536, 128},
      {DevAccessMethod::BiosExtended, 0, 2097152, 64},
      {DevAccessMethod::ImageFile, 0, 1048576, 2048},
  };
  for (const Case& c : cases) {
    DeviceDescriptor d;
    d.accessMethod = c.method;
    d.options = c.options;
    d.geometry.bytesPerSector = 512;
    d.geometry.totalSectors = 1 << 20;
    d.ioParams.bufferBytes = c.bufferBytes;
    EXPECT_EQ(DevTransferSectors(nullptr, &d, nullptr), c.sectors) << int(c.method);
  }
  ConvBuffers().primary.size = 0;

  auto dev = SmallDevice(512, true);
  dev->readAhead.capacity = 256;
  EXPECT_EQ(DevTransferChunkBytes(*dev, 512), 255u * 512);
  EXPECT_EQ(DevTransferChunkBytes(*dev, 4096), 31u * 8 * 512);
  dev->descriptor.ioParams.jumpSectors = 100000;
  dev->descriptor.ioParams.jumpReturn = 1;
  EXPECT_EQ(DevTransferChunkBytes(*dev, 512), 100000u * 512);
}

// A bad sector tried on its own is tried until its counter passes its
// limit: tries that bring data back count against the retries, tries that
// bring nothing against the seek retries.
TEST(RetryLimitTest, EachKindOfTryCountsAgainstItsOwnLimit) {
  constexpr int64_t kBad = 40;
  struct Case {
    bool data;  // the failing read hands back part of the sector
    int32_t retries;
    int32_t seekRetries;
    int tries;
  } cases[] = {
      {true, 1, 3, 1}, {true, 3, 1, 3}, {true, 5, 0, 5},
      {false, 1, 3, 3}, {false, 3, 1, 1}, {false, 1, 5, 5},
      {false, 0, 5, 0},  // a retry count of 0 turns retries off, seek retries too
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::string(c.data ? "data" : "nothing") + " R=" + std::to_string(c.retries) +
                 " S=" + std::to_string(c.seekRetries));
    test::TempFolder folder;
    folder.Write("disk.img", std::string(100 * 512, 'x'));
    folder.Write("faults.txt", std::to_string(kBad) + " 1 unc\n");
    test::ImageMachine machine(
        {(folder / "disk.img").string() + ",faults=" + (folder / "faults.txt").string()}, "");
    Machine& m = machine.machine();
    int tries = 0;
    m.setInterruptService(0x13, [&](RealModeRegs& r) {
      const uint32_t dap = LinearOf(r.ds, r.si());
      // The service puts the count it moved back into the packet.
      const bool single = r.ah() == 0x42 && m.memory().read16(dap + 2) == 1 && m.memory().read32(dap + 8) == kBad;
      BiosDiskService(m.disks(), m.memory(), r);
      if (!single) return;
      ++tries;
      if (!c.data) return;
      const uint32_t to = LinearOf(m.memory().read16(dap + 6), m.memory().read16(dap + 4));
      for (uint32_t i = 0; i < 100; ++i) m.memory().write8(to + i, 0x77);
    });
    IoParams params;
    params.retries = c.retries;
    params.seekRetries = c.seekRetries;
    test::DevicePtr dev = test::OpenBiosDisk(0x80, 0, params);
    ASSERT_TRUE(dev);
    std::vector<uint8_t> sector(512);
    EXPECT_EQ(DevReadWriteSectors(*dev, sector.data(), 512, kBad, nullptr, nullptr, kIoNone, 0), 0x10);
    EXPECT_EQ(tries, c.tries);
  }
}

}  // namespace
}  // namespace zova
