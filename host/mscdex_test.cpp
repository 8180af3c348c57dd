/*
 * Runs the CD-ROM calls through int 2Fh on a machine with one hard disk and two CD images, and
 * compares the results with the bytes of the image file. The fixture's helpers place request
 * header, control block and buffer in low memory as a program would. Two tests stand apart from
 * the fixture: one for the choice of drive letters, one for passing foreign calls down the chain.
 */
#include "host/mscdex.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "host/byte_order.h"
#include "host/storage_hardware.h"
#include "host/storage_test_harness.h"

namespace zova {
namespace {

using storagetest::Disk;
using storagetest::FixtureIso;
using storagetest::PatternedDisk;
using storagetest::StorageMachine;

constexpr uint8_t kMultiplex = 0x2F;
constexpr uint16_t kDriveC = 2, kDriveD = 3, kDriveE = 4;
constexpr uint16_t kSeg = 0x3000;
// Offsets within kSeg, spaced so that the areas do not overlap: a 26-byte header at 0, the control
// block at 100h and the read buffer at 1000h.
constexpr uint16_t kHeader = 0x0000, kControl = 0x0100, kBuffer = 0x1000;
constexpr uint32_t kFixtureBlocks = 260;

std::vector<uint8_t> Slice(const std::vector<uint8_t>& v, size_t first, size_t n) {
  return std::vector<uint8_t>(v.begin() + first, v.begin() + first + n);
}

class MscdexTest : public ::testing::Test {
 protected:
  MscdexTest() : iso_(FixtureIso(files_)), image_(TempDiskFiles::ReadBack(iso_)), m_(Options()) {}

  MachineOptions Options() {
    MachineOptions o;
    o.disks = {Disk(PatternedDisk(files_, "disk.img", 16))};
    // The second image has 20 blocks against 260 in the first, so an answer from the wrong disc
    // shows up in the volume size.
    o.cdroms = {iso_, PatternedDisk(files_, "second.iso", 20, 2048)};
    return o;
  }

  RealModeRegs call(uint16_t ax, uint16_t cx, uint16_t dx = 0) {
    RealModeRegs r{};
    r.setAx(ax);
    r.setCx(cx);
    r.setDx(dx);
    r.es = kSeg;
    r.setBx(kBuffer);
    EXPECT_TRUE(m_.interrupt(kMultiplex, r));
    return r;
  }

  std::vector<uint8_t> buffer(size_t n) {
    std::vector<uint8_t> v(n);
    m_.mem().read(LinearOf(kSeg, kBuffer), v.data(), uint32_t(n));
    return v;
  }

  // IOCTL input through a request header laid out as the program lays it.
  uint16_t ioctlInput(uint16_t drive, std::vector<uint8_t> control) {
    LowMemory& mem = m_.mem();
    std::vector<uint8_t> header(26, 0);
    header[2] = 3;
    WriteLe16(&header[0x0E], kControl);
    WriteLe16(&header[0x10], kSeg);
    // The count is the size of the bytes passed in, so each test also chooses the length that the
    // driver sees.
    WriteLe16(&header[0x12], uint16_t(control.size()));
    mem.write(LinearOf(kSeg, kHeader), header.data(), 26);
    mem.write(LinearOf(kSeg, kControl), control.data(), uint32_t(control.size()));
    RealModeRegs r{};
    r.setAx(0x1510);
    r.setCx(drive);
    r.es = kSeg;
    r.setBx(kHeader);
    EXPECT_TRUE(m_.interrupt(kMultiplex, r));
    // Carry stays clear even for requests the driver rejects; their error is in the status word
    // returned here.
    EXPECT_FALSE(r.carry());
    return mem.read16(LinearOf(kSeg, kHeader) + 3);
  }
  std::vector<uint8_t> control(size_t n) {
    std::vector<uint8_t> v(n);
    m_.mem().read(LinearOf(kSeg, kControl), v.data(), uint32_t(n));
    return v;
  }

  // Members are built in this order, whatever the initializer list says. The image paths come from
  // files_, image_ reads iso_ back, and Options() uses both files_ and iso_, so m_ has to come
  // last.
  TempDiskFiles files_;
  std::string iso_;
  std::vector<uint8_t> image_;
  StorageMachine m_;
};

TEST_F(MscdexTest, CdDrivesFollowTheLastDosDrive) {
  struct Case {
    uint16_t drive;
    bool cd;
  } cases[] = {{kDriveC, false}, {kDriveD, true}, {kDriveE, true}, {5, false}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.drive);
    const RealModeRegs r = call(0x150B, c.drive);
    EXPECT_EQ(r.bx(), 0xADAD);
    EXPECT_EQ(r.ax() != 0, c.cd);
  }
  // DOS lists them as redirected drives.
  RealModeRegs r{};
  r.setAx(0x4409);
  // This DOS call counts drives from 1 = A:, while MSCDEX counts from 0, hence the + 1. Bit 12 of
  // DX marks a remote drive.
  r.setBl(kDriveD + 1);
  ASSERT_TRUE(m_.interrupt(0x21, r));
  EXPECT_FALSE(r.carry());
  EXPECT_EQ(r.dx(), 0x1000);
}

TEST(MscdexLettersTest, LettersSkipEveryDriveDosHas) {
  struct Case {
    std::vector<int> mapped;
    size_t cds;
    std::vector<int> want;
  } cases[] = {
      {{2}, 2, {3, 4}}, {{2, 7}, 1, {8}}, {{0, 2}, 1, {3}}, {{2, 24}, 2, {25, -1}}, {{25}, 1, {-1}},
  };
  // Letters continue after the highest mapped drive and do not fill gaps: with C: and H: mapped (2
  // and 7) the CD gets 8. Drive 25, Z:, is the last, so a second CD after drive 24 gets -1,
  // meaning no letter.
  for (const Case& c : cases) {
    MachineOptions o;
    for (int d : c.mapped) o.drives[d] = "/";
    o.cdroms.assign(c.cds, "cd.iso");
    EXPECT_EQ(CdromDriveNumbers(o), c.want);
  }
}

TEST_F(MscdexTest, VolumeDescriptorsAreIndexedFromBlock16) {
  struct Case {
    uint16_t index;
    uint16_t type;
  } cases[] = {{0, 1}, {1, 0}, {2, 0xFF}};  // primary, Joliet supplementary, terminator
  for (const Case& c : cases) {
    SCOPED_TRACE(c.index);
    const RealModeRegs r = call(0x1505, kDriveD, c.index);
    EXPECT_FALSE(r.carry());
    EXPECT_EQ(r.ax(), c.type);
    EXPECT_EQ(buffer(2048), Slice(image_, (16 + c.index) * 2048, 2048));
  }
  // The index is added to 16, so this asks for block 276 of an image with 260.
  const RealModeRegs past = call(0x1505, kDriveD, kFixtureBlocks);
  EXPECT_TRUE(past.carry());
  EXPECT_EQ(past.ax(), 27);
}

TEST_F(MscdexTest, AbsoluteReadsCopyBlocksOrSayWhyNot) {
  RealModeRegs r{};
  r.setAx(0x1508);
  r.setCx(kDriveD);
  r.setDx(3);
  r.setSi(0);
  r.setDi(17);
  r.es = kSeg;
  r.setBx(kBuffer);
  ASSERT_TRUE(m_.interrupt(kMultiplex, r));
  EXPECT_FALSE(r.carry());
  EXPECT_EQ(buffer(3 * 2048), Slice(image_, 17 * 2048, 3 * 2048));
  // The first case starts on the last block, 259, and asks for two, so a read that only begins
  // inside the disc fails as a whole. The second puts 1 in SI, which means block 65536 and shows
  // that the high word counts.
  struct Case {
    const char* what;
    uint16_t drive;
    uint16_t si, di, count;
    uint16_t error;
  } cases[] = {
      {"past the end", kDriveD, 0, uint16_t(kFixtureBlocks - 1), 2, 27},
      {"far past the end", kDriveD, 1, 0, 1, 27},
      {"not a CD drive", kDriveC, 0, 0, 1, 15},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    r = {};
    r.setAx(0x1508);
    r.setCx(c.drive);
    r.setDx(c.count);
    r.setSi(c.si);
    r.setDi(c.di);
    r.es = kSeg;
    r.setBx(kBuffer);
    ASSERT_TRUE(m_.interrupt(kMultiplex, r));
    EXPECT_TRUE(r.carry());
    EXPECT_EQ(r.al(), c.error);
  }
}

TEST_F(MscdexTest, IoctlInputDescribesTheDisc) {
  // Volume size: the blocks of the image, as its primary descriptor says too.
  EXPECT_EQ(ioctlInput(kDriveD, {8, 0, 0, 0, 0}), 0x0100);
  EXPECT_EQ(ReadLe32(control(5).data() + 1), kFixtureBlocks);
  // Offset 80 of the primary descriptor holds the volume's size in blocks, low byte first.
  EXPECT_EQ(ReadLe32(&image_[16 * 2048 + 80]), kFixtureBlocks);
  // Disc information: track 1 only, lead-out at 260 + 150 frames = 00:05:35.
  EXPECT_EQ(ioctlInput(kDriveD, {0x0A, 0, 0, 0, 0, 0, 0}), 0x0100);
  EXPECT_EQ(control(7), (std::vector<uint8_t>{0x0A, 1, 1, 35, 5, 0, 0}));
  // Track 1 starts at 00:02:00, a data track.
  EXPECT_EQ(ioctlInput(kDriveD, {0x0B, 1, 0, 0, 0, 0, 0}), 0x0100);
  EXPECT_EQ(control(7), (std::vector<uint8_t>{0x0B, 1, 0, 2, 0, 0, 0x41}));
  // Only the error bit is compared, so the test does not fix which driver error a missing track
  // gives.
  EXPECT_EQ(ioctlInput(kDriveD, {0x0B, 2, 0, 0, 0, 0, 0}) & 0x8000, 0x8000) << "no track 2";
  EXPECT_EQ(ioctlInput(kDriveD, {0x09, 0, 0, 0, 0}), 0x8103) << "a code the driver does not know";
  EXPECT_EQ(ioctlInput(kDriveE, {8, 0, 0, 0, 0}), 0x0100);
  EXPECT_EQ(ReadLe32(control(5).data() + 1), 20u);
}

TEST(MscdexChainTest, OtherMultiplexCallsGoToTheHandlerBefore) {
  TempDiskFiles files;
  MachineOptions o;
  o.disks = {Disk(PatternedDisk(files, "disk.img", 16))};
  o.cdroms = {PatternedDisk(files, "cd.iso", 20, 2048)};
  int earlier = 0;
  // The callback installs a counting handler for the same interrupt. The count shows which calls
  // reach it: 1600h is not an AH = 15h call and passes through, while 150Bh is answered before it.
  StorageMachine m(std::move(o), [&earlier](Machine& machine) {
    machine.setInterruptService(kMultiplex, [&earlier](RealModeRegs& r) {
      ++earlier;
      r.setBx(0xBEEF);
    });
  });
  RealModeRegs r{};
  r.setAx(0x1600);
  ASSERT_TRUE(m.interrupt(kMultiplex, r));
  EXPECT_EQ(earlier, 1);
  EXPECT_EQ(r.bx(), 0xBEEF);
  r = {};
  r.setAx(0x150B);
  r.setCx(kDriveD);
  ASSERT_TRUE(m.interrupt(kMultiplex, r));
  EXPECT_EQ(earlier, 1) << "MSCDEX calls stop at MSCDEX";
  EXPECT_EQ(r.bx(), 0xADAD);
}

}  // namespace
}  // namespace zova
