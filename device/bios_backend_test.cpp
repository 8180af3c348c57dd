#include "device/bios_backend.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <string>
#include <vector>

#include "device/conv_buffers.h"
#include "device/device.h"
#include "device/test_image_machine.h"
#include "device/transfer.h"
#include "host/emulated_disk.h"
#include "host/low_memory.h"

namespace zova {
namespace {

using test::ImageMachine;
using test::TempFolder;

constexpr uint8_t kDrive = 0x80;

TEST(BiosChsTest, PackAndUnpackSplitTheCylinderAcrossChAndCl) {
  struct Case {
    uint16_t cylinder;
    uint8_t sector;
    uint16_t cx;
  };
  const Case cases[] = {{0, 1, 0x0001}, {255, 63, 0xFF3F}, {256, 1, 0x0041}, {1023, 63, 0xFFFF}, {513, 17, 0x0191}};
  for (const Case& c : cases) {
    EXPECT_EQ(BiosChsPack(c.cylinder, c.sector), c.cx) << c.cylinder;
    uint16_t cylinder = 0;
    uint8_t sector = 0;
    BiosChsUnpack(c.cx, cylinder, sector);
    EXPECT_EQ(cylinder, c.cylinder);
    EXPECT_EQ(sector, c.sector);
  }
}

TEST(BiosChsTest, LbaToChsOnlyWithinTheFirst1024Cylinders) {
  DeviceDescriptor d;
  d.accessMethod = DevAccessMethod::BiosChs;
  d.identification.biosParams = {1024, 255, 63};
  struct Case {
    uint64_t sector;
    bool ok;
    uint16_t cx;
    uint8_t head;
  };
  const Case cases[] = {
      {0, true, 0x0001, 0},
      {62, true, 0x003F, 0},
      {63, true, 0x0001, 1},
      {16065, true, 0x0101, 0},         // cylinder 1
      {16450559, true, 0xFFFF, 254},    // the last CHS sector
      {16450560, false, 0, 0},          // cylinder 1024
      {uint64_t(1) << 32, false, 0, 0},
  };
  for (const Case& c : cases) {
    uint16_t cx = 0xBEEF;
    uint8_t head = 0xEE;
    EXPECT_EQ(BiosLbaToChs(d, cx, head, c.sector), c.ok) << c.sector;
    EXPECT_EQ(cx, c.cx) << c.sector;
    if (c.ok) {
      EXPECT_EQ(head, c.head) << c.sector;
    }
  }
  uint16_t cx = 1;
  uint8_t head = 0;
  d.accessMethod = DevAccessMethod::BiosExtended;
  EXPECT_FALSE(BiosLbaToChs(d, cx, head, 0));
  EXPECT_EQ(cx, 0);
  // Drive parameters never read must not divide by zero.
  d.accessMethod = DevAccessMethod::BiosChs;
  d.identification.biosParams = {};
  EXPECT_FALSE(BiosLbaToChs(d, cx, head, 5));
  EXPECT_EQ(BiosRwChs(kDevOpRead, d, 1, &head, 5), kDevErrInvalidSector);
}

TEST(BiosChsTest, DisplayedPositionIsChsOrMegabytes) {
  struct Case {
    uint8_t displayChs;
    uint16_t heads, sectors;
    uint32_t bytes;
    int64_t sector;
    int64_t cylinder;
    uint32_t head;
    uint16_t number;
  };
  const Case cases[] = {
      {1, 255, 63, 512, 16065 + 63 + 5, 1, 1, 6},
      {1, 255, 63, 512, -1, 0, 0, 0},
      {0, 0, 0, 4096, 300, 1, 44, 0},   // 256 sectors per megabyte
      {0, 0, 0, 512, 2049, 1, 1, 0},
      {0, 0, 0, 512, -1, -1, 2047, 0},  // floor below zero
  };
  for (const Case& c : cases) {
    DeviceGeometry g;
    g.displayChs = c.displayChs;
    g.heads = c.heads;
    g.sectorsPerTrack = c.sectors;
    g.bytesPerSector = c.bytes;
    int64_t cylinder = 99;
    uint32_t head = 99;
    uint16_t number = 99;
    GeometryLbaToChs(g, cylinder, head, number, c.sector);
    EXPECT_EQ(cylinder, c.cylinder) << c.sector;
    EXPECT_EQ(head, c.head) << c.sector;
    EXPECT_EQ(number, c.number) << c.sector;
  }
}

class BiosDiskTest : public ::testing::Test {
 protected:
  void Start(const std::string& faults = "") {
    image = folder.Unpack("local/fat16.img.xz", "disk.img");
    ASSERT_FALSE(image.empty());
    bytes = test::ReadBytes(image);
    ASSERT_EQ(bytes.size() % 512, 0u);
    std::string spec = image.string();
    if (!faults.empty()) {
      folder.Write("faults.txt", faults);
      spec += ",faults=" + (folder / "faults.txt").string();
    }
    machine = std::make_unique<ImageMachine>(std::vector<std::string>{spec}, "");
    ASSERT_TRUE(machine->ok());
    machine->HookDisk([this](RealModeRegs& r) {
      functions.push_back(r.ah());
      return hook && hook(r);
    });
  }

  DeviceDescriptor ChsDescriptor() {
    DeviceDescriptor d;
    d.interface = DevInterface::Bios;
    d.accessMethod = DevAccessMethod::BiosChs;
    d.backendUnit = kDrive;
    d.geometry.bytesPerSector = 512;
    EXPECT_TRUE(BiosGetDriveParams(kDrive, d.identification.biosParams));
    return d;
  }

  size_t Count(uint8_t function) const { return size_t(std::count(functions.begin(), functions.end(), function)); }

  TempFolder folder;
  std::filesystem::path image;
  std::vector<uint8_t> bytes;
  std::unique_ptr<ImageMachine> machine;
  std::vector<uint8_t> functions;
  std::function<bool(RealModeRegs&)> hook;
};

TEST_F(BiosDiskTest, ParametersDescribeTheImage) {
  Start();
  const uint64_t total = bytes.size() / 512;
  const DiskGeometry g = LbaAssistGeometry(total);
  BiosDriveParams p;
  ASSERT_TRUE(BiosGetDriveParams(kDrive, p));
  EXPECT_EQ(p.cylinders, std::min<uint64_t>(g.cylinders, 1024));
  EXPECT_EQ(p.heads, g.heads);
  EXPECT_EQ(p.sectorsPerTrack, g.sectorsPerTrack);
  EXPECT_TRUE(BiosExtCheck(kDrive) & 1);
  EXPECT_EQ(BiosExtCheck(0x00), 0);
  DeviceIdentity id;
  ASSERT_TRUE(BiosGetExtParams(kDrive, id));
  EXPECT_EQ(id.totalSectors, int64_t(total));
  EXPECT_EQ(id.bytesPerSector, 512u);
  EXPECT_EQ(id.heads, g.heads);
  // A drive that is not there.
  EXPECT_FALSE(BiosGetDriveParams(0x81, p));
  EXPECT_EQ(BiosLastStatus, kBiosBadCommand);
}

TEST_F(BiosDiskTest, ExtendedAndChsReadsReturnTheImageBytes) {
  Start();
  const uint32_t total = uint32_t(bytes.size() / 512);
  std::vector<uint8_t> ext(bytes.size()), chs(bytes.size());
  constexpr uint32_t kPiece = 100;  // not a multiple of the track
  for (uint32_t s = 0; s < total; s += kPiece) {
    const uint16_t n = uint16_t(std::min(kPiece, total - s));
    ASSERT_EQ(BiosRwExt(kDevOpRead, kDrive, n, n * 512u, ext.data() + size_t(s) * 512, s), kDevOk) << s;
  }
  EXPECT_TRUE(ext == bytes);
  // CHS reaches whole cylinders only.
  const DeviceDescriptor d = ChsDescriptor();
  const BiosDriveParams& p = d.identification.biosParams;
  const uint32_t reach = uint32_t(p.cylinders) * p.heads * p.sectorsPerTrack;
  ASSERT_GT(reach, total / 2);
  for (uint32_t s = 0; s < reach; s += kPiece) {
    const uint16_t n = uint16_t(std::min(kPiece, reach - s));
    ASSERT_EQ(BiosRwChs(kDevOpRead, d, n, chs.data() + size_t(s) * 512, s), kDevOk) << s;
  }
  EXPECT_TRUE(std::equal(chs.begin(), chs.begin() + size_t(reach) * 512, bytes.begin()));
  EXPECT_EQ(Count(0x00), 0u);
}

// Whole windows go from low memory straight into the caller's buffer, with
// plain stores or with stores that pass the cache (data that workers read
// next): the bytes are the image's either way, in any placement, and the
// device says this thread again once the workers' reads are over.
TEST_F(BiosDiskTest, DeviceReadsIntoTheCallersBufferBringTheImageForEitherReader) {
  Start();
  DeviceDescriptor d;
  ASSERT_TRUE(BiosGetExtParams(kDrive, d.identification));
  d.interface = DevInterface::Bios;
  d.accessMethod = DevAccessMethod::BiosExtended;
  d.backendUnit = kDrive;
  d.geometry.bytesPerSector = 512;
  d.geometry.totalSectors = d.identification.totalSectors;
  DeviceObject* device = DevOpen(d);
  ASSERT_NE(device, nullptr);
  constexpr uint32_t kRequest = 1u << 20;
  PageBytes buffer(kRequest + 64);
  const auto readAll = [&](size_t placement) {
    std::vector<uint8_t> got;
    for (int64_t s = 0; s < d.geometry.totalSectors; s += kRequest / 512) {
      uint32_t done = 0;
      EXPECT_EQ(DevReadWriteSectors(*device, buffer.data() + placement, kRequest, s, &done, nullptr, kIoNone, 0),
                kDevOk);
      got.insert(got.end(), buffer.begin() + ptrdiff_t(placement), buffer.begin() + ptrdiff_t(placement + done));
    }
    got.resize(bytes.size());
    return got;
  };
  for (const size_t placement : {size_t(0), size_t(16), size_t(61)}) {
    SCOPED_TRACE(placement);
    EXPECT_TRUE(readAll(placement) == bytes);
    {
      DevDataReaderScope toWorkers(device);
      EXPECT_EQ(device->dataReader, MoveReader::kOtherThreads);
      EXPECT_TRUE(readAll(placement) == bytes);
    }
    EXPECT_EQ(device->dataReader, MoveReader::kThisThread);
  }
  DevClose(device);
}

TEST_F(BiosDiskTest, ErrorsResetOnlyOnChsAndOnlyForStatusesAResetCanCure) {
  Start("100 1 unc\n");
  std::vector<uint8_t> buffer(8 * 512, 0xAA);
  EXPECT_EQ(BiosRwExt(kDevOpRead, kDrive, 8, 8 * 512, buffer.data(), 96), 0x10);
  // The sectors before the bad one arrived; the caller's bytes behind them
  // stand as they were.
  EXPECT_TRUE(std::equal(buffer.begin(), buffer.begin() + 4 * 512, bytes.begin() + 96 * 512));
  EXPECT_TRUE(std::all_of(buffer.begin() + 4 * 512, buffer.end(), [](uint8_t b) { return b == 0xAA; }));
  EXPECT_EQ(BiosRwExt(kDevOpWrite, kDrive, 1, 512, buffer.data(), 5), kBiosWriteProtect);
  EXPECT_EQ(Count(0x00), 0u);

  const DeviceDescriptor d = ChsDescriptor();
  EXPECT_EQ(BiosRwChs(kDevOpRead, d, 1, buffer.data(), 100), 0x10);
  EXPECT_EQ(Count(0x00), 1u);
  // A bad parameter is returned as it is.
  hook = [](RealModeRegs& r) {
    if (r.ah() != 0x02) return false;
    r.setAh(0x01);
    r.setCarry(true);
    return true;
  };
  EXPECT_EQ(BiosRwChs(kDevOpRead, d, 1, buffer.data(), 3), 0x01);
  EXPECT_EQ(Count(0x00), 1u);
}

// A failed read brings no stale bytes of an earlier transfer: what the BIOS
// did not say it moved is the caller's (or zeros, when asked for), and a
// lone sector brings the part of it that arrived.
TEST_F(BiosDiskTest, AFailedReadBringsOnlyWhatTheBiosMoved) {
  Start();
  std::vector<uint8_t> buffer(8 * 512);
  ASSERT_EQ(BiosRwExt(kDevOpRead, kDrive, 8, 8 * 512, buffer.data(), 0), kDevOk);  // the buffer below 1 MB holds these
  Machine& m = machine->machine();
  int32_t moved = -1;  // the count the failing service reports; -1 leaves the packet as it was
  uint32_t partial = 0;  // bytes of the bad sector it hands back
  hook = [&](RealModeRegs& r) {
    if (r.ah() != 0x42) return false;
    const uint32_t dap = LinearOf(r.ds, r.si());
    const uint32_t to = LinearOf(m.memory().read16(dap + 6), m.memory().read16(dap + 4));
    const uint32_t good = moved < 0 ? 0 : uint32_t(moved);
    for (uint32_t i = 0; i < good * 512 + partial; ++i) m.memory().write8(to + i, 0x77);
    if (moved >= 0) m.memory().write16(dap + 2, uint16_t(moved));
    r.setAh(0x10);
    r.setCarry(true);
    return true;
  };
  const auto filled = [&buffer](size_t from, size_t to, uint8_t b) {
    return std::all_of(buffer.begin() + from, buffer.begin() + to, [b](uint8_t v) { return v == b; });
  };
  struct Case {
    int32_t moved;
    uint32_t partial;
    uint16_t count;
    size_t arrived;  // bytes of 0x77 at the front
    bool zeroUnread = false;
  } cases[] = {
      {3, 100, 8, 3 * 512},  // the part of the bad sector is left out
      {0, 0, 8, 0},
      {-1, 0, 8, 0},         // says nothing: nothing is taken
      {0, 100, 1, 100},      // a lone sector: its part arrives
      {3, 100, 8, 3 * 512, true},
      {-1, 0, 8, 0, true},
      {0, 100, 1, 100, true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::to_string(c.moved) + " " + std::to_string(c.count) + (c.zeroUnread ? " zeros" : ""));
    moved = c.moved;
    partial = c.partial;
    std::fill(buffer.begin(), buffer.end(), 0xAA);
    EXPECT_EQ(BiosRwExt(kDevOpRead, kDrive, c.count, c.count * 512u, buffer.data(), 40, c.zeroUnread), 0x10);
    EXPECT_TRUE(filled(0, c.arrived, 0x77));
    const size_t end = c.count * 512u;
    EXPECT_TRUE(filled(c.arrived, end, c.zeroUnread ? 0x00 : 0xAA));
    EXPECT_TRUE(filled(end, buffer.size(), 0xAA)) << "past the request";
  }
}

// Data that could not be taken out of the buffer below 1 MB was not read,
// however the BIOS call ended.
TEST_F(BiosDiskTest, AReadWhoseDataStaysBelow1MbFails) {
  Start();
  ConvBuffer& primary = ConvBuffers().primary;
  const ConvBuffer kept = primary;
  primary.linear = LowMemory::kSize - 512;  // the copy would pass the end of the machine's memory
  for (const bool zeroUnread : {false, true}) {
    std::vector<uint8_t> buffer(8 * 512, 0xAA);
    EXPECT_EQ(BiosRwExt(kDevOpRead, kDrive, 8, 8 * 512, buffer.data(), 0, zeroUnread), kDevErrInternal);
    EXPECT_TRUE(std::all_of(buffer.begin(), buffer.end(), [&](uint8_t b) { return b == (zeroUnread ? 0 : 0xAA); }));
  }
  primary = kept;
  std::vector<uint8_t> buffer(8 * 512);
  EXPECT_EQ(BiosRwExt(kDevOpRead, kDrive, 8, 8 * 512, buffer.data(), 0, true), kDevOk);
  EXPECT_TRUE(std::equal(buffer.begin(), buffer.end(), bytes.begin()));
}

TEST_F(BiosDiskTest, MediaChangedResetsAndRepeatsOnce) {
  Start();
  const DeviceDescriptor d = ChsDescriptor();
  int changes = 1;
  hook = [&changes](RealModeRegs& r) {
    if (r.ah() != 0x02 || changes == 0) return false;
    if (changes > 0) --changes;
    r.setAh(0x06);
    r.setCarry(true);
    return true;
  };
  std::vector<uint8_t> buffer(3 * 512);
  functions.clear();
  EXPECT_EQ(BiosRwChs(kDevOpRead, d, 3, buffer.data(), 70), kDevOk);
  EXPECT_TRUE(std::equal(buffer.begin(), buffer.end(), bytes.begin() + 70 * 512));
  EXPECT_EQ(functions, (std::vector<uint8_t>{0x02, 0x00, 0x02}));

  changes = -1;  // every read reports a change
  functions.clear();
  EXPECT_EQ(BiosRwChs(kDevOpRead, d, 1, buffer.data(), 70), kBiosMediaChanged);
  EXPECT_EQ(functions, (std::vector<uint8_t>{0x02, 0x00, 0x02}));
}

TEST_F(BiosDiskTest, OddDriveParameterAnswers) {
  Start();
  struct Case {
    uint8_t drive;
    uint16_t cx;
    uint8_t dh;
    bool ok;
    uint16_t cylinders;
    uint8_t heads;
  };
  const Case cases[] = {
      {0x80, 0xFFFF, 0xFE, true, 1024, 255},
      {0x80, 0xFFFF, 0xFF, true, 1024, 255},  // a BIOS counting 256 heads
      {0x00, 0x0001, 0x00, false, 0, 0},      // a floppy slot that answers nothing useful
      {0x80, 0x0001, 0x00, true, 1, 1},       // a hard disk may be that small
      {0x80, 0x0100, 0x0F, false, 2, 16},     // no sectors per track
  };
  for (const Case& c : cases) {
    hook = [&c](RealModeRegs& r) {
      if (r.ah() != 0x08) return false;
      r.setCx(c.cx);
      r.setDh(c.dh);
      r.setCarry(false);
      r.setAh(0);
      return true;
    };
    BiosDriveParams p;
    EXPECT_EQ(BiosGetDriveParams(c.drive, p), c.ok) << std::hex << c.cx;
    if (c.ok) {
      EXPECT_EQ(p.cylinders, c.cylinders);
      EXPECT_EQ(p.heads, c.heads);
    }
  }
  // Extensions present but without the fixed-disk subset.
  hook = [](RealModeRegs& r) {
    if (r.ah() != 0x41) return false;
    r.setBx(0xAA55);
    r.setCx(0x0004);
    r.setCarry(false);
    return true;
  };
  DeviceIdentity id;
  id.totalSectors = 7;
  EXPECT_FALSE(BiosGetExtParams(kDrive, id));
  EXPECT_EQ(id.totalSectors, 0);
  EXPECT_EQ(Count(0x48), 0u);
}

}  // namespace
}  // namespace zova
