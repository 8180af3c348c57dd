#include "host/dos_absolute.h"

#include <gtest/gtest.h>

#include <cstring>
#include <memory>
#include <string>
#include <vector>

#include "host/emulated_disk.h"
#include "host/emulated_disk_test_files.h"
#include "host/machine.h"

namespace zova {
namespace {

constexpr uint32_t kSector = 512;
constexpr uint32_t kDiskSectors = 4096;
constexpr uint64_t kDriveFirst = 1000;
constexpr uint32_t kDriveSectors = 2000;
constexpr uint8_t kDriveD = 3;
constexpr uint16_t kStubSeg = 0x1800;  // the stub, then its packet
constexpr uint16_t kPacketOff = 8;
constexpr uint16_t kBufferSeg = 0x2000;
constexpr uint32_t kBuffer = LinearOf(kBufferSeg, 0);
constexpr uint16_t kRecordSeg = 0x1900;  // 7302h buffer, paths
// Faults, in disk sectors: 1010-1011 unreadable, 1020 lost, 1030 slow.
constexpr const char* kFaults = "1010 2 unc\n1020 1 idnf\n1030 1 slow=5\n";

// A disk of patterned sectors whose sectors 1000-2999 are drive D:, with
// a fault map, and the folder drive C:.
class DosAbsoluteTest : public ::testing::Test {
 protected:
  void start(bool rw, const std::string& drive = "D=0@1000+2000") {
    image_ = TempDiskFiles::Pattern(size_t(kDiskSectors) * kSector);
    path_ = files_.write("disk.img", image_);
    startWith(path_ + (rw ? ",rw" : "") + ",faults=" + files_.writeText("disk.map", kFaults), drive);
  }
  void startWith(const std::string& disk, const std::string& drive) {
    const std::string folder = "C=" + files_.dir();
    std::vector<const char*> args = {"zova", "--headless", "--disk", disk.c_str(), "--drive", drive.c_str(),
                                     "--drive", folder.c_str()};
    MachineOptions options;
    std::string error;
    ASSERT_TRUE(ParseMachineOptions(int(args.size()), args.data(), options, error)) << error;
    machine_.reset();  // machines end in the reverse order of their start
    machine_ = std::make_unique<Machine>(options, clock_, 0);
    ASSERT_TRUE(machine_->attachDisks(error)) << error;
    machine_->disks()[0].setSleep([](uint32_t) {});
  }

  LowMemory& mem() { return machine_->memory(); }

  // 0300h or 0301h with the record; false when the host refused.
  bool realMode(uint16_t function, uint8_t vector, RealModeRegs& rec) {
    DpmiRegs r;
    r.setAx(function);
    r.setBl(vector);
    r.es = machine_->startupInfo().dataSelector;
    r.edi = reinterpret_cast<uintptr_t>(&rec);
    machine_->int31(r);
    return !r.carry;
  }

  void putPacket(uint32_t start, uint16_t count) {
    const uint32_t at = LinearOf(kStubSeg, kPacketOff);
    mem().write32(at, start);
    mem().write16(at + 4, count);
    mem().write16(at + 6, 0);
    mem().write16(at + 8, kBufferSeg);
  }

  // The program's way: the stub with the packet behind it, far-called with
  // AX = drive. The error word, or 0.
  uint16_t viaStub(bool write, uint8_t drive, uint32_t start, uint16_t count) {
    const uint8_t stub[] = {0x55, 0xCD, uint8_t(write ? 0x26 : 0x25), 0x5A, 0x5D, 0xCB, 0x00, 0x00};
    mem().write(LinearOf(kStubSeg, 0), stub, sizeof stub);
    putPacket(start, count);
    RealModeRegs rec{};
    rec.cs = kStubSeg;
    rec.setAx(drive);
    rec.setCx(0xFFFF);
    rec.ds = kStubSeg;
    rec.setBx(kPacketOff);
    EXPECT_TRUE(realMode(0x0301, 0, rec));
    return rec.carry() ? rec.ax() : 0;
  }

  // int 21h 7305h; the DOS error, or 0.
  uint16_t viaExtended(bool write, uint8_t drive, uint32_t start, uint16_t count) {
    putPacket(start, count);
    RealModeRegs rec{};
    rec.setAx(0x7305);
    rec.setCx(0xFFFF);
    rec.setDl(uint8_t(drive + 1));
    rec.setSi(write ? 0x4001 : 0);
    rec.ds = kStubSeg;
    rec.setBx(kPacketOff);
    EXPECT_TRUE(realMode(0x0300, 0x21, rec));
    return rec.carry() ? rec.ax() : 0;
  }

  RealModeRegs dos(uint16_t ax, uint8_t dl = 0, uint16_t bx = 0, uint16_t cx = 0) {
    RealModeRegs rec{};
    rec.setAx(ax);
    rec.setBx(bx);
    rec.setCx(cx);
    rec.setDl(dl);
    rec.ds = rec.es = kRecordSeg;
    EXPECT_TRUE(realMode(0x0300, 0x21, rec));
    return rec;
  }

  std::vector<uint8_t> buffer(uint32_t sectors) {
    std::vector<uint8_t> v(size_t(sectors) * kSector);
    mem().read(kBuffer, v.data(), uint32_t(v.size()));
    return v;
  }
  void fillBuffer(uint32_t sectors, uint8_t byte) {
    const std::vector<uint8_t> v(size_t(sectors) * kSector, byte);
    mem().write(kBuffer, v.data(), uint32_t(v.size()));
  }
  // Image bytes of `sectors` drive sectors from `start`.
  std::vector<uint8_t> imageAt(uint32_t start, uint32_t sectors) const {
    const auto from = image_.begin() + ptrdiff_t((kDriveFirst + start) * kSector);
    return {from, from + ptrdiff_t(sectors) * kSector};
  }

  TempDiskFiles files_;
  ManualClock clock_;
  std::vector<uint8_t> image_;
  std::string path_;
  std::unique_ptr<Machine> machine_;
};

TEST_F(DosAbsoluteTest, StubAndExtendedReadsGiveTheDrivesSectorsOfTheImage) {
  start(false);
  struct Case {
    uint32_t start;
    uint16_t count;
  };
  const Case cases[] = {{0, 1}, {0, 3}, {40, 128}, {kDriveSectors - 1, 1}};
  for (const bool extended : {false, true}) {
    for (const Case& c : cases) {
      SCOPED_TRACE(std::to_string(c.start) + "+" + std::to_string(c.count) + (extended ? " 7305h" : " stub"));
      fillBuffer(c.count, 0);
      ASSERT_EQ(extended ? viaExtended(false, kDriveD, c.start, c.count) : viaStub(false, kDriveD, c.start, c.count),
                0);
      EXPECT_EQ(buffer(c.count), imageAt(c.start, c.count));
    }
  }
}

TEST_F(DosAbsoluteTest, FaultMapFailsExactlyItsSectorsWithTheWordsDosGives) {
  start(false);
  // Drive sectors 10-11 are unreadable (CRC: BIOS 10h, critical 04h, DOS
  // error 23), 20 is not found (04h, 08h, DOS error 27); 30 is only slow.
  for (uint32_t s = 5; s < 35; ++s) {
    SCOPED_TRACE(s);
    const bool unc = s == 10 || s == 11, idnf = s == 20;
    EXPECT_EQ(viaStub(false, kDriveD, s, 1), unc ? 0x1004 : idnf ? 0x0408 : 0);
    EXPECT_EQ(viaExtended(false, kDriveD, s, 1), unc ? 23 : idnf ? 27 : 0);
  }
  // A run into the bad sector fails, with the good sectors before it in the
  // buffer.
  fillBuffer(8, 0);
  EXPECT_EQ(viaStub(false, kDriveD, 6, 8), 0x1004);
  EXPECT_EQ(std::vector<uint8_t>(buffer(4)), imageAt(6, 4));
}

TEST_F(DosAbsoluteTest, BadRequestsAreRefusedWithoutReachingOutsideTheDrive) {
  start(true);
  fillBuffer(2, 0xEE);
  // Past the drive's end: the sector behind it is on the disk but not the drive's.
  EXPECT_EQ(viaStub(false, kDriveD, kDriveSectors - 1, 2), 0x0408);
  EXPECT_EQ(buffer(2), std::vector<uint8_t>(2 * kSector, 0xEE));
  EXPECT_EQ(viaStub(true, kDriveD, kDriveSectors - 1, 2), 0x0408);
  EXPECT_EQ(viaExtended(true, kDriveD, kDriveSectors, 1), 27);
  EXPECT_EQ(TempDiskFiles::ReadBack(path_), image_);

  EXPECT_EQ(viaStub(false, 2, 0, 1), 0x0101);  // C: is a folder: unknown unit
  EXPECT_EQ(viaStub(false, 4, 0, 1), 0x0101);  // E: does not exist
  EXPECT_EQ(viaExtended(false, 2, 0, 1), 0x0F);
  EXPECT_EQ(viaStub(false, kDriveD, 0, 0), 0);  // nothing to move

  // A buffer that does not fit below 1 MiB + 64 KiB.
  putPacket(0, 200);
  mem().write16(LinearOf(kStubSeg, kPacketOff) + 8, 0xFFFF);
  RealModeRegs rec{};
  rec.setAx(0x7305);
  rec.setCx(0xFFFF);
  rec.setDl(kDriveD + 1);
  rec.ds = kStubSeg;
  rec.setBx(kPacketOff);
  ASSERT_TRUE(realMode(0x0300, 0x21, rec));
  EXPECT_TRUE(rec.carry());
  EXPECT_EQ(rec.ax(), 0x1F);

  // The old register form (CX = count) is not served; int 25h says so.
  rec = {};
  rec.setAx(kDriveD);
  rec.setCx(1);
  ASSERT_TRUE(realMode(0x0300, 0x25, rec));
  EXPECT_TRUE(rec.carry());
  EXPECT_EQ(rec.ax(), 0x0207);
}

TEST_F(DosAbsoluteTest, WritesAreRefusedOnAReadOnlyDiskAndLeaveTheImageAlone) {
  start(false);
  fillBuffer(4, 0xA5);
  EXPECT_EQ(viaStub(true, kDriveD, 0, 4), 0x0300);
  EXPECT_EQ(viaExtended(true, kDriveD, 100, 1), 19);
  EXPECT_EQ(TempDiskFiles::ReadBack(path_), image_);
}

TEST_F(DosAbsoluteTest, WritesOnAWritableDiskLandAtTheDrivesSectors) {
  start(true);
  fillBuffer(3, 0xA5);
  ASSERT_EQ(viaStub(true, kDriveD, 0, 3), 0);
  fillBuffer(1, 0x5A);
  ASSERT_EQ(viaExtended(true, kDriveD, kDriveSectors - 1, 1), 0);
  // A lost sector cannot be written either; the one before it is.
  fillBuffer(2, 0x77);
  EXPECT_EQ(viaStub(true, kDriveD, 19, 2), 0x0408);

  std::vector<uint8_t> expected = image_;
  std::memset(&expected[kDriveFirst * kSector], 0xA5, 3 * kSector);
  std::memset(&expected[(kDriveFirst + kDriveSectors - 1) * kSector], 0x5A, kSector);
  std::memset(&expected[(kDriveFirst + 19) * kSector], 0x77, kSector);
  EXPECT_EQ(TempDiskFiles::ReadBack(path_), expected);
}

TEST_F(DosAbsoluteTest, ParameterBlocksGiveTheDrivesSizeAndSectorSize) {
  start(false);
  RealModeRegs r = dos(0x3200, kDriveD + 1);
  ASSERT_EQ(r.al(), 0);
  const uint32_t dpb = LinearOf(r.ds, r.bx());
  EXPECT_EQ(mem().read8(dpb), kDriveD);
  EXPECT_EQ(mem().read16(dpb + 0x02), kSector);
  EXPECT_EQ(mem().read8(dpb + 0x04), 0);  // highest sector in a cluster
  EXPECT_EQ(mem().read16(dpb + 0x0B), 0);  // first data sector
  EXPECT_EQ(mem().read16(dpb + 0x0D), kDriveSectors + 1);

  const uint32_t edpb = LinearOf(kRecordSeg, 0);
  mem().write16(edpb, 0x3D);
  r = dos(0x7302, kDriveD + 1, 0, 0x3F);
  ASSERT_FALSE(r.carry()) << r.ax();
  EXPECT_EQ(mem().read16(edpb), 0x3D);
  EXPECT_EQ(mem().read16(edpb + 2 + 0x02), kSector);
  EXPECT_EQ(mem().read8(edpb + 2 + 0x04), 0);
  EXPECT_EQ(mem().read32(edpb + 2 + 0x29), 0u);  // 32-bit first data sector
  EXPECT_EQ(mem().read32(edpb + 2 + 0x2D), kDriveSectors + 1);

  r = dos(0x7302, kDriveD + 1, 0, 0x3E);
  EXPECT_TRUE(r.carry());
  EXPECT_EQ(r.ax(), 0x18);
  // The folder drive has no parameter block.
  EXPECT_EQ(dos(0x3200, 3).al(), 0xFF);
  r = dos(0x7302, 3, 0, 0x3F);
  EXPECT_TRUE(r.carry());
  EXPECT_EQ(r.ax(), 0x0F);
}

TEST_F(DosAbsoluteTest, ADriveBeyondSixteenBitClustersHasOnlyTheExtendedBlock) {
  const std::string big = files_.sparse("big.img", 65536ull * kSector);
  startWith(big, "D=0@1+65534");
  EXPECT_EQ(dos(0x3200, kDriveD + 1).al(), 0);
  startWith(big, "D=0@0+65535");
  ASSERT_EQ(dos(0x3200, kDriveD + 1).al(), 0xFF);
  const RealModeRegs r = dos(0x7302, kDriveD + 1, 0, 0x3F);
  ASSERT_FALSE(r.carry());
  EXPECT_EQ(mem().read16(LinearOf(kRecordSeg, 2 + 0x0D)), 0);
  EXPECT_EQ(mem().read32(LinearOf(kRecordSeg, 2 + 0x2D)), 65536u);
  EXPECT_EQ(mem().read16(LinearOf(kRecordSeg, 2 + 0x02)), kSector);
}

TEST_F(DosAbsoluteTest, TheDriveLocksAndIsLocalButItsFilesAreOutOfReach) {
  start(true);
  EXPECT_FALSE(dos(0x440D, 0, 0x0400 | (kDriveD + 1), 0x084A).carry());
  EXPECT_FALSE(dos(0x440D, 0, kDriveD + 1, 0x086A).carry());
  RealModeRegs r = dos(0x440D, 0, kDriveD + 1, 0x0860);  // get device parameters: not served
  EXPECT_TRUE(r.carry());
  EXPECT_EQ(r.ax(), 0x01);
  r = dos(0x4409, 0, kDriveD + 1);
  ASSERT_FALSE(r.carry());
  EXPECT_EQ(r.dx() & 0x1800, 0x0800);  // local, with generic IOCTL
  r = dos(0x440E, 0, kDriveD + 1);
  ASSERT_FALSE(r.carry());
  EXPECT_EQ(r.al(), 0);
  EXPECT_TRUE(dos(0x440D, 0, 3, 0x084A).carry());  // C: is a folder

  mem().write(LinearOf(kRecordSeg, 0x100), "D:\\A.TXT", 9);
  mem().write(LinearOf(kRecordSeg, 0x200), "D:\\*.*", 7);
  struct Case {
    uint16_t ax;
    uint16_t dx;  // a path, or DL = the drive
  };
  const Case calls[] = {{0x3D00, 0x100}, {0x6C00, 0}, {0x4E00, 0x200}, {0x3900, 0x100},
                        {0x4700, kDriveD + 1}, {0x7147, kDriveD + 1}, {0x71A0, 0x200}};
  for (const Case& c : calls) {
    SCOPED_TRACE(c.ax);
    RealModeRegs rec{};
    rec.setAx(c.ax);
    rec.setDx(c.ax == 0x6C00 ? 1 : c.dx);  // 6C00h: open an existing file, path at DS:SI
    rec.setSi(c.ax == 0x6C00 ? 0x100 : 0x300);
    rec.setCx(c.ax == 0x71A0 ? 32 : 0x27);
    rec.ds = rec.es = kRecordSeg;
    rec.setDi(0x300);
    rec.setCarry(c.ax >> 8 == 0x71);
    ASSERT_TRUE(realMode(0x0300, 0x21, rec));
    EXPECT_TRUE(rec.carry());
    EXPECT_EQ(rec.ax(), 0x1F);
  }
  // A writable disk does not make its drive take files: the image is as it was.
  EXPECT_EQ(TempDiskFiles::ReadBack(path_), image_);
}

TEST(DosAbsoluteDrivesTest, DrivesMustLieInsideAnExistingDisk) {
  TempDiskFiles files;
  const std::string disk = files.write("d.img", TempDiskFiles::Pattern(100 * kSector));
  struct Case {
    const char* drive;
    const char* message;  // null: accepted
  };
  const Case cases[] = {
      {"D=0@0+100", nullptr},
      {"D=0@99+1", nullptr},
      {"D=0@99+2", "drive D: runs past the end of disk 0 (100 sectors)"},
      {"D=0@100+1", "drive D: runs past the end of disk 0"},
      {"E=1@0+1", "drive E: lies on disk 1, but there are only 1 disks"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.drive);
    std::vector<const char*> args = {"zova", "--headless", "--disk", disk.c_str(), "--drive", c.drive};
    MachineOptions options;
    std::string error;
    ASSERT_TRUE(ParseMachineOptions(int(args.size()), args.data(), options, error)) << error;
    ManualClock clock;
    Machine m(options, clock, 0);
    EXPECT_EQ(m.attachDisks(error), c.message == nullptr);
    if (c.message) {
      EXPECT_NE(error.find(c.message), std::string::npos) << error;
    }
  }
}

}  // namespace
}  // namespace zova
